/*
 * Holds the table of external devices and the rules for switching them under shared IO lines.
 * Devices() builds the table, and DeviceOf finds an entry by tag. ChangeDevice checks an entry's
 * conflicts against the device mask and its lines against the KeyPinOwner array before it changes
 * either. SwitchDevice and ApplyDeviceMask run that rule on a Selection, and ApplyDeviceMask does
 * so tag by tag. LineText and SignalPins read one DeviceLine of an entry, for the live level
 * labels and for the schematic pins.
 */
#include "model/resources/devices.h"

#include "model/resources/selection.h"

#include <cstdio>

// Codes 25..32 index the key names by code - 25, and 33..36 index the device names by code - 33.
// For example, 34 gives "PDAC"; any other code gives "".
const char* OwnerNames(uint8_t code)
{
    static const char* const keys[] = {"KEY0", "KEY1", "KEY2", "KEY3",
                                       "KEY4", "KEY5", "KEY6", "KEY7"};
    static const char* const devices[] = {"PADC", "PDAC", "SDAC", "VGA"};
    if (code >= 25 && code <= 32)
        return keys[code - 25];
    if (code >= 33 && code <= 36)
        return devices[code - 33];
    return "";
}

const std::vector<DeviceInfo>& Devices()
{
    using K = LineKind;
    // The table is built once, on the first call. Each entry lists tag, caption, picture tag,
    // picture, chip, lines, conflicts, message, owner, first and last. A Byte line's a is a state
    // byte index, while a Level line's a is an IO number. An owner of 0 means the ownership loops
    // never run.
    static const std::vector<DeviceInfo> table = {
        {devMEM, "存储器", 11, "RAM.JPG", "32K RAM/ROM",
         {{"A[14..8](IO06..IO00):", K::Byte7, 0, 0, "A[14..8]"},
          {"A[ 7..0](IO63..IO56):", K::Byte, 7, 0, "A[7..0]"},
          {"D[ 7..0](IO15..IO08):", K::Byte, 1, 0, "D[7..0]"},
          {"WR(IO17):", K::Level, 17, 0, "WR"},
          {"RD(IO16):", K::Level, 16, 0, "RD"}},
         {dev8x8}, 5, 0, 0, -1},
        {devPAD, "并行AD变换(ADC0809)", 2, "PAD.JPG", "ADC0809",
         {{"D[7..0](IO55..IO48): ", K::Byte, 6, 0, "D[7..0]"},
          {"START(IO37):", K::Level, 37, 0, "START"},
          {"CLOCK(IO39):", K::Level, 39, 0, "CLOCK"},
          {"EOC(IO38):", K::Level, 38, 0, "EOC"},
          {"OE (IO34):", K::Level, 34, 0, "OE"}},
         {devSAD, dev93C, dev24C}, 1, ownPADC, 48, 55},
        {dev8x8, "8x8 显示点阵", 10, "LED.JPG", "8x8 LED",
         {{"COL  (IO63-IO56):", K::Byte, 7, 0, "COL[7..0]"},
          {"ROW  (IO15-IO08):", K::Byte, 1, 0, "ROW[7..0]"}},
         {devMEM}, 5, 0, 0, -1},
        {devSPK, "喇叭", 1, "SPK.JPG", "SPEAKER",
         {{"AUDIO(IO07):", K::Level, 7, 0, "AUDIO"}},
         {}, 0, 0, 0, -1},
        {devSAD, "串行AD变换(TLC549)", 3, "SAD.JPG", "TLC549",
         {{"DATA(IO37):", K::Level, 37, 0, "DATA"},
          {"CLK (IO38):", K::Level, 38, 0, "CLK"},
          {"CS  (IO39):", K::Level, 39, 0, "CS"}},
         {devPAD, dev93C, dev24C}, 1, 0, 0, -1},
        {devPDA, "并行DA变换(DAC0832)", 4, "PDA.JPG", "DAC0832",
         {{"D[7..0](IO47-IO40):", K::Byte, 5, 0, "D[7..0]"},
          {"WR(IO33):", K::Level, 33, 0, "WR"},
          {"CS(IO32):", K::Level, 32, 0, "CS"}},
         {devSDA, devVGA, devPS2}, 2, ownPDAC, 40, 47},
        {devSDA, "串行DA变换(TLC5620)", 5, "SDA.JPG", "TLC5620",
         {{"DATA(IO42):", K::Level, 42, 0, "DATA"},
          {"CLK (IO41):", K::Level, 41, 0, "CLK"},
          {"LOAD(IO40):", K::Level, 40, 0, "LOAD"},
          {"LDAC(IO43):", K::Level, 43, 0, "LDAC"}},
         {devPDA, devVGA}, 2, ownSDAC, 40, 43},
        {devVGA, "VGA显示控制", 6, "VGA.JPG", "VGA",
         {{"R(IO40,41):", K::LevelPair, 40, 41, "R"},
          {"G(IO42,43):", K::LevelPair, 42, 43, "G"},
          {"B(IO44,45):", K::LevelPair, 44, 45, "B"},
          {"HS(IO46):", K::Level, 46, 0, "HS"},
          {"VS(IO47):", K::Level, 47, 0, "VS"}},
         {devPDA, devSDA}, 3, ownVGA, 40, 47},
        {devPS2, "PS2接口", 7, "PS2.JPG", "PS2",
         {{"DATA(IO32):", K::Level, 32, 0, "DATA"},
          {"CLK (IO33):", K::Level, 33, 0, "CLK"}},
         {devPDA}, 4, 0, 0, -1},
        {dev93C, "三线 E2PROM(93C46)", 8, "93X.JPG", "93C46",
         {{"CS (IO39):", K::Level, 39, 0, "CS"},
          {"DIO(IO38):", K::Level, 38, 0, "DIO"},
          {"SK (IO37):", K::Level, 37, 0, "SK"}},
         {devPAD, devSAD, dev24C}, 1, 0, 0, -1},
        {dev24C, "I2C E2PROM(24C02)", 9, "24X.JPG", "24C02",
         {{"A0 (IO39):", K::Level, 39, 0, "A0"},
          {"SDA(IO38):", K::Level, 38, 0, "SDA"},
          {"SCL(IO37):", K::Level, 37, 0, "SCL"}},
         {devPAD, dev93C, devSAD}, 1, 0, 0, -1},
    };
    return table;
}

const DeviceInfo* DeviceOf(int tag)
{
    // Tags outside 2..12 are refused before the table is searched.
    if (tag < FirstDeviceTag || tag > LastDeviceTag)
        return nullptr;
    for (const DeviceInfo& d : Devices())
        if (d.tag == tag)
            return &d;
    return nullptr;
}

const char* DevicePictures(int pictureTag)
{
    static const char* const names[] = {"SPK.JPG", "PAD.JPG", "SAD.JPG", "PDA.JPG",
                                        "SDA.JPG", "VGA.JPG", "PS2.JPG", "93X.JPG",
                                        "24X.JPG", "LED.JPG", "RAM.JPG"};
    // Picture tag t names names[t - 1], so 11 gives "RAM.JPG".
    if (pictureTag < 1 || pictureTag > 11)
        return "";
    return names[pictureTag - 1];
}

std::string SharedLinesMessage(int n)
{
    static const char* const groups[] = {
        "并行AD, 串行AD, 93C, 24C 使用相同的IO脚。",
        "并行DA, 串行DA, VGA, PS2 使用相同的IO脚。",
        "并行DA, 串行DA, VGA 使用相同的IO脚。",
        "并行DA, PS2 使用相同的IO脚。",
        "8x8发光管点阵, 存储器使用相同的IO脚。",
    };
    // Message n uses groups[n - 1], and the advice follows after CR LF.
    if (n < 1 || n > 5)
        return {};
    return std::string(groups[n - 1]) + "\r\n你不能同时使用它们, 请先关闭不用的器件";
}

std::string LineTakenMessage(int io, uint8_t owner)
{
    // The owner is named from the owner table: for a key that reads KEY0..KEY7; a line held by
    // another device names that device rather than a key that does not exist.
    return "IO" + std::to_string(io) + "被" + OwnerNames(owner) + "占用";
}

DeviceChange ChangeDevice(int32_t& mask, uint8_t (&owner)[64], int tag, bool on)
{
    const DeviceInfo* d = DeviceOf(tag);
    if (!d)
        return {};
    // Switching off frees only lines still holding this device's code, so a line that a key owns
    // keeps its owner.
    if (!on) {
        mask &= ~DeviceBit(tag);
        if (d->owner)
            for (int io = d->first; io <= d->last; ++io)
                if (owner[io] == d->owner)
                    owner[io] = 0;
        return {};
    }
    // Every test runs before anything is written, so a refusal leaves mask and owner untouched.
    // For example, with the parallel DA (bit 6) on, switching VGA on returns message 3.
    for (int other : d->conflicts)
        if (mask & DeviceBit(other))
            return {false, SharedLinesMessage(d->message)};
    if (d->owner) {
        // A line that already holds this device's own code does not refuse it.
        for (int io = d->first; io <= d->last; ++io)
            if (owner[io] != 0 && owner[io] != d->owner)
                return {false, LineTakenMessage(io, owner[io])};
        for (int io = d->first; io <= d->last; ++io)
            owner[io] = d->owner;
    }
    mask |= DeviceBit(tag);
    return {};
}

DeviceChange SwitchDevice(Selection& selection, uint8_t (&owner)[64], int tag, bool on)
{
    DeviceChange change = ChangeDevice(selection.deviceMask, owner, tag, on);
    // devicesOn copies the bit that ChangeDevice left in the mask, so a refused switch-on reads as
    // off.
    if (DeviceOf(tag))
        selection.devicesOn = (selection.devicesOn & ~DeviceBit(tag)) | (selection.deviceMask & DeviceBit(tag));
    return change;
}

std::vector<DeviceSwitch> ApplyDeviceMask(Selection& selection, uint8_t (&owner)[64])
{
    // The wanted mask is saved first. deviceMask is then rebuilt from the wanted non-box bits plus
    // the devices really on, so each SwitchDevice tests the actual state. For example, with both
    // parallel AD (tag 3) and serial AD (tag 6) wanted, tag 3 goes on first and tag 6 is refused.
    const int32_t wanted = selection.deviceMask;
    selection.devicesOn &= DeviceBoxBits;
    selection.deviceMask = (wanted & ~DeviceBoxBits) | selection.devicesOn;
    std::vector<DeviceSwitch> switched;
    for (int tag = FirstDeviceTag; tag <= LastDeviceTag; ++tag) {
        const bool want = (wanted & DeviceBit(tag)) != 0;
        if (((selection.devicesOn & DeviceBit(tag)) != 0) != want)
            switched.push_back({tag, want, SwitchDevice(selection, owner, tag, want)});
    }
    return switched;
}

namespace {
char Level(const uint8_t* state, int io)
{
    // Line io is bit io % 8 of state byte io / 8, so IO17 is byte 2, bit 1.
    return (state[io / 8] >> (io % 8)) & 1 ? '1' : '0';
}

std::string Hex(uint8_t v)
{
    char s[4];
    // Two hex digits and the terminator fit the four-byte buffer, because a byte prints at most
    // "FF".
    std::snprintf(s, sizeof s, "%02X", v);
    return std::string(s) + "H";
}
} // namespace

std::string LineText(const DeviceLine& line, const uint8_t* state)
{
    switch (line.kind) {
    case LineKind::Level: return std::string(1, Level(state, line.a));
    case LineKind::Byte: return Hex(state[line.a]);
    case LineKind::Byte7: return Hex(uint8_t(state[line.a] & 0x7F));
    case LineKind::LevelPair: return {Level(state, line.a), Level(state, line.b)};
    }
    return {};
}

std::vector<SignalPin> SignalPins(const DeviceLine& line)
{
    const std::string signal = line.signal;
    std::vector<SignalPin> pins;
    switch (line.kind) {
    case LineKind::Level:
        pins.push_back({signal, line.a});
        break;
    case LineKind::LevelPair:
        pins.push_back({signal + "0", line.a});
        pins.push_back({signal + "1", line.b});
        break;
    case LineKind::Byte:
    case LineKind::Byte7: {
        // "A[14..8]": prefix A, bits 14 down to 8 on the byte's lines, highest line first.
        const size_t open = signal.find('[');
        const std::string prefix = signal.substr(0, open);
        int hi = 7;
        // Without "[" the whole signal is the prefix and the top bit is 7; std::stoi stops at
        // "..", so "A[14..8]" gives 14.
        if (open != std::string::npos)
            hi = std::stoi(signal.substr(open + 1));
        const int width = line.kind == LineKind::Byte ? 8 : 7;
        // Bits run from hi downward while the IO lines run from the byte's top line. For example,
        // "A[14..8]" as Byte7 with a = 0 gives A14 on IO6 down to A8 on IO0, and "D[7..0]" as Byte
        // with a = 1 gives D7 on IO15 down to D0 on IO8.
        for (int i = 0; i < width; ++i)
            pins.push_back({prefix + std::to_string(hi - i), 8 * line.a + width - 1 - i});
        break;
    }
    }
    return pins;
}
