/*
 * Checks the device table and the rules for switching devices on and off. ChangeDevice works on a
 * device mask and a 64-entry array of line owners. It refuses a device when a device sharing its
 * lines is on or when one of its lines is held; otherwise it sets the device's bit and gives it
 * its lines. SwitchDevice and ApplyDeviceMask do the same through a Selection, keeping devicesOn
 * and deviceMask in step. ImageByte1 shows which bits reach the configuration image, and LineText
 * and SignalPins turn a device's lines into level texts and schematic pins.
 */
#include "model/resources/devices.h"
#include "model/resources/selection.h"

#include "model/board/config_image.h"
#include "model/board/slots.h"

#include <gtest/gtest.h>

#include <string_view>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// These are the refusal messages ChangeDevice must return byte for byte: one for each group of
// devices that share lines, each ending with the same advice line.
const std::string Advice = "\r\n你不能同时使用它们, 请先关闭不用的器件";
const std::string M1 = "并行AD, 串行AD, 93C, 24C 使用相同的IO脚。" + Advice;
const std::string M2 = "并行DA, 串行DA, VGA, PS2 使用相同的IO脚。" + Advice;
const std::string M3 = "并行DA, 串行DA, VGA 使用相同的IO脚。" + Advice;
const std::string M4 = "并行DA, PS2 使用相同的IO脚。" + Advice;
const std::string M5 = "8x8发光管点阵, 存储器使用相同的IO脚。" + Advice;

// The shared-line table as the box's documentation gives it: the device checked, the devices
// that refuse it, and the message.
struct Rule {
    // A Rule also gives the owner code the device writes on lines first..last when it is switched
    // on. An owner of 0 with last -1 is an empty range, for devices that take no line here.
    int tag;
    std::set<int> refusedBy;
    const std::string* message;
    uint8_t owner;
    int first, last;
};
const Rule Rules[] = {
    {devPAD, {devSAD, dev93C, dev24C}, &M1, 33, 48, 55},
    {devSAD, {devPAD, dev93C, dev24C}, &M1, 0, 0, -1},
    {devPDA, {devSDA, devVGA, devPS2}, &M2, 34, 40, 47},
    {devSDA, {devPDA, devVGA}, &M2, 35, 40, 43},
    {devVGA, {devPDA, devSDA}, &M3, 36, 40, 47},
    {devPS2, {devPDA}, &M4, 0, 0, -1},
    {dev93C, {devPAD, devSAD, dev24C}, &M1, 0, 0, -1},
    {dev24C, {devPAD, dev93C, devSAD}, &M1, 0, 0, -1},
    {dev8x8, {devMEM}, &M5, 0, 0, -1},
    {devMEM, {dev8x8}, &M5, 0, 0, -1},
    {devSPK, {}, nullptr, 0, 0, -1},
};

struct Fixture {
    int32_t mask = 0;
    // An owner[io] of 0 means the line is free; the tests use 25 + n for KEYn and device codes
    // such as ownVGA.
    uint8_t owner[64] = {};
};

// Builds a configuration image from the initial slots with the given mask and returns its byte 1,
// where the device bits land.
uint8_t ImageByte1(int32_t mask)
{
    SlotTable slots;
    InitSlots(slots);
    uint8_t image[ConfigImageSize];
    BuildConfigImage(slots, mask, 2, 2, image);
    return image[1];
}

} // namespace

TEST(Devices, TableMatchesTheBoxsDevices)
{
    EXPECT_EQ(int(Devices().size()), DeviceCount);
    // Tags 2..12 in the order the view brings its boxes in line; bit = tag - 1.
    const char* chips[] = {"32K RAM/ROM", "ADC0809", "8x8 LED", "SPEAKER", "TLC549", "DAC0832",
                           "TLC5620", "VGA", "PS2", "93C46", "24C02"};
    for (int i = 0; i < DeviceCount; ++i) {
        // Tags run consecutively from FirstDeviceTag, and DeviceOf returns a pointer into that
        // same table.
        EXPECT_EQ(Devices()[i].tag, FirstDeviceTag + i);
        EXPECT_STREQ(Devices()[i].chip, chips[i]);
        EXPECT_EQ(DeviceOf(FirstDeviceTag + i), &Devices()[i]);
        EXPECT_STREQ(DevicePictures(Devices()[i].pictureTag), Devices()[i].picture);
    }
    // DeviceBit is 1 << (tag - 1): devMEM, tag 2, gives 2, and dev24C, tag 12, gives 2048.
    EXPECT_EQ(DeviceBit(devMEM), 2);
    EXPECT_EQ(DeviceBit(dev24C), 2048);
    // Tags outside 2..12 have no entry, and picture tags 0 and 12 give an empty name.
    EXPECT_EQ(DeviceOf(1), nullptr);
    EXPECT_EQ(DeviceOf(13), nullptr);
    EXPECT_STREQ(DevicePictures(0), "");
    EXPECT_STREQ(DevicePictures(1), "SPK.JPG");
    EXPECT_STREQ(DevicePictures(11), "RAM.JPG");
    EXPECT_STREQ(DevicePictures(12), "");
}

TEST(Devices, EveryPairAcceptedOrRefusedAsTheTableSays)
{
    // Each rule's device is switched on while exactly one other device is on, for every other
    // device in the table.
    for (const Rule& checked : Rules)
        for (const DeviceInfo& other : Devices()) {
            if (other.tag == checked.tag)
                continue;
            SCOPED_TRACE(std::string(DeviceOf(checked.tag)->chip) + " while " + other.chip);
            Fixture f;
            ASSERT_TRUE(ChangeDevice(f.mask, f.owner, other.tag, true).accepted);
            // RomBit and 0x10000 are set after the first switch, so the second switch can be seen
            // to pass them through unchanged.
            f.mask |= RomBit | 0x10000; // bits the change must never touch
            const Fixture before = f;

            const DeviceChange r = ChangeDevice(f.mask, f.owner, checked.tag, true);
            // The pair is refused only when the other device is in the rule's refusedBy set.
            const bool refused = checked.refusedBy.count(other.tag) != 0;
            EXPECT_EQ(r.accepted, !refused);
            if (refused) {
                EXPECT_EQ(r.message, *checked.message);
                // A refusal leaves everything as it was.
                EXPECT_EQ(f.mask, before.mask);
                EXPECT_EQ(0, std::memcmp(f.owner, before.owner, 64));
                EXPECT_EQ(ImageByte1(f.mask), ImageByte1(before.mask));
            } else {
                EXPECT_EQ(r.message, "");
                // On acceptance the mask gains just this device's bit, and the rule's lines take
                // its owner code.
                EXPECT_EQ(f.mask, before.mask | DeviceBit(checked.tag));
                for (int io = checked.first; io <= checked.last; ++io)
                    EXPECT_EQ(f.owner[io], checked.owner) << "IO" << io;
            }
        }
}

TEST(Devices, ConflictsAreSymmetricExceptTheTablesOneWayPairs)
{
    // PS2 refuses DAC0832 and the reverse, but TLC5620 and PS2 share no line.
    Fixture f;
    ASSERT_TRUE(ChangeDevice(f.mask, f.owner, devSDA, true).accepted);
    // Neither SDA's rule nor PS2's lists the other, so both end up on together.
    EXPECT_TRUE(ChangeDevice(f.mask, f.owner, devPS2, true).accepted);
    EXPECT_EQ(f.mask, DeviceBit(devSDA) | DeviceBit(devPS2));
    EXPECT_EQ(ChangeDevice(f.mask, f.owner, devPDA, true).message, M2);
    ASSERT_TRUE(ChangeDevice(f.mask, f.owner, devPS2, false).accepted);
    EXPECT_EQ(ChangeDevice(f.mask, f.owner, devPDA, true).message, M2); // TLC5620 still on
}

TEST(Devices, EveryKeyLineRefusesTheDevicesOnIt)
{
    for (const Rule& rule : Rules) {
        if (!rule.owner)
            continue;
        for (int io = 40; io <= 55; ++io)
            for (int key = 0; key < 8; key += 7) {
                SCOPED_TRACE(std::string(DeviceOf(rule.tag)->chip) + " IO" + std::to_string(io));
                Fixture f;
                f.owner[io] = uint8_t(25 + key);
                const Fixture before = f;
                const DeviceChange r = ChangeDevice(f.mask, f.owner, rule.tag, true);
                // Only a key on one of the device's own lines refuses it. The message names the
                // line and the key, and nothing changes.
                const bool onItsLines = io >= rule.first && io <= rule.last;
                EXPECT_EQ(r.accepted, !onItsLines);
                if (onItsLines) {
                    EXPECT_EQ(r.message, "IO" + std::to_string(io) + "被KEY" + std::to_string(key) + "占用");
                    EXPECT_EQ(f.mask, 0);
                    EXPECT_EQ(0, std::memcmp(f.owner, before.owner, 64));
                } else {
                    EXPECT_EQ(f.owner[io], 25 + key) << "a key keeps its line";
                }
            }
    }
}

TEST(Devices, TheLowestTakenLineIsNamed)
{
    // KEY1 sits on IO45 and KEY5 on IO42, both inside PDA's 40..47. The message names IO42, the
    // lower line, not the key that was set first.
    Fixture f;
    f.owner[45] = 26;
    f.owner[42] = 30;
    EXPECT_EQ(ChangeDevice(f.mask, f.owner, devPDA, true).message, "IO42被KEY5占用");
    // TLC5620 stops at IO43, so only the key on IO42 is in its way.
    EXPECT_EQ(ChangeDevice(f.mask, f.owner, devSDA, true).message, "IO42被KEY5占用");
    f.owner[42] = 0;
    EXPECT_TRUE(ChangeDevice(f.mask, f.owner, devSDA, true).accepted);
    EXPECT_EQ(f.owner[45], 26);
}

TEST(Devices, SharedLinesAreTestedBeforeKeyLines)
{
    // Either SAD being on or KEY0 on IO50, a line of PAD, could refuse PAD. The shared-line
    // message M1 wins, so that check comes first.
    Fixture f;
    ASSERT_TRUE(ChangeDevice(f.mask, f.owner, devSAD, true).accepted);
    f.owner[50] = 25;
    EXPECT_EQ(ChangeDevice(f.mask, f.owner, devPAD, true).message, M1);
}

// Switching off clears a line only while it holds the device's own owner code. A key code or
// another device's code left on one of its lines stays, and so does the key on IO63.
TEST(Devices, SwitchingOffFreesOnlyTheDevicesOwnLines)
{
    struct Case {
        const char* what;
        int tag;
        int io;
        uint8_t stranger; // owner put on io while the device is on
    };
    const Case cases[] = {
        {"VGA frees its eight lines", devVGA, -1, 0},
        {"a key on a TLC5620 line stays", devSDA, 41, 27},
        {"a stale device code stays", devPAD, 50, ownVGA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        ASSERT_TRUE(ChangeDevice(f.mask, f.owner, c.tag, true).accepted);
        f.owner[63] = 25; // a line of no device
        if (c.io >= 0)
            f.owner[c.io] = c.stranger;
        EXPECT_TRUE(ChangeDevice(f.mask, f.owner, c.tag, false).accepted);
        EXPECT_EQ(f.mask, 0);
        for (int io = 0; io < 64; ++io) {
            // The expected owners afterwards are the key on IO63, the stranger on its line, and 0
            // everywhere else.
            const uint8_t want = io == 63 ? 25 : io == c.io ? c.stranger : 0;
            EXPECT_EQ(f.owner[io], want) << "IO" << io;
        }
    }
}

TEST(Devices, ALineHeldByAnotherDeviceNamesThatDevice)
{
    // KeyPinOwner can only hold a device code on these lines while that device is on, which the
    // shared-line rules already refuse; should one be left over, the message names the device.
    Fixture f;
    f.owner[40] = ownVGA;
    EXPECT_EQ(ChangeDevice(f.mask, f.owner, devSDA, true).message, "IO40被VGA占用");
}

// Only MEM, PAD and 8x8 set bits in byte 1 (0x02, 0x04 and 0x08); every other device leaves it 0,
// and RomBit adds bit 0 in each case.
TEST(Devices, DeviceBitsReachTheImageOnlyForTheFirstFour)
{
    struct Case {
        int tag;
        uint8_t byte1;
    };
    const Case cases[] = {{devMEM, 0x02}, {devPAD, 0x04}, {dev8x8, 0x08}, {devSPK, 0},
                          {devSAD, 0},    {devPDA, 0},    {devSDA, 0},    {devVGA, 0},
                          {devPS2, 0},    {dev93C, 0},    {dev24C, 0}};
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(ChangeDevice(f.mask, f.owner, c.tag, true).accepted);
        EXPECT_EQ(ImageByte1(f.mask), c.byte1) << DeviceOf(c.tag)->chip;
        EXPECT_EQ(ImageByte1(f.mask | RomBit), c.byte1 | 1) << DeviceOf(c.tag)->chip;
    }
}

TEST(Devices, UnknownTagChangesNothing)
{
    // Tags without a device are reported as accepted and leave the mask as it was.
    for (int tag : {0, 1, 13, -5}) {
        Fixture f;
        f.mask = 0x5;
        EXPECT_TRUE(ChangeDevice(f.mask, f.owner, tag, true).accepted);
        EXPECT_EQ(f.mask, 0x5);
    }
}

TEST(Devices, LevelTexts)
{
    // The cases imply that IO line n is bit n % 8 of state[n / 8]. A[14..8], on IO6..IO0, reads
    // bits 6..0 of 0x81 and gives 01H; A[7..0], on IO63..IO56, reads 0xF0 from state[7]. Multi-bit
    // lines print as hex with H, and single lines as 0 or 1.
    uint8_t state[21] = {};
    state[0] = 0x81;
    state[1] = 0x3C;
    state[4] = 0x20;
    state[5] = 0x0A;
    state[7] = 0xF0;
    struct Case {
        int tag;
        const char* signal;
        const char* text;
    };
    const Case cases[] = {
        {devMEM, "A[14..8]", "01H"}, // IO7 is not an address line
        {devMEM, "A[7..0]", "F0H"}, {devMEM, "D[7..0]", "3CH"}, {dev8x8, "ROW[7..0]", "3CH"}, {devPDA, "D[7..0]", "0AH"},
        {devSPK, "AUDIO", "1"},    {devSAD, "DATA", "1"},   {devPS2, "DATA", "0"},   {devPS2, "CLK", "0"},
        {dev93C, "SK", "1"},   {dev24C, "SCL", "1"},   {devPAD, "START", "1"},   {devPAD, "D[7..0]", "00H"},
        {devVGA, "R", "01"},  {devVGA, "G", "01"},  {devVGA, "B", "00"},  {devSDA, "DATA", "0"},
        {devSDA, "CLK", "1"},   {devSDA, "LDAC", "1"},   {devSDA, "LOAD", "0"},
    };
    for (const Case& c : cases) {
        // Finds the device line by its signal name; the last match wins, and a missing name fails
        // below.
        const DeviceLine* line = nullptr;
        for (const DeviceLine& l : DeviceOf(c.tag)->lines)
            if (std::string_view(l.signal) == c.signal)
                line = &l;
        ASSERT_NE(line, nullptr) << c.signal;
        EXPECT_EQ(LineText(*line, state), c.text) << DeviceOf(c.tag)->chip << " " << c.signal;
    }
}

TEST(Devices, SchematicPinsFollowTheLines)
{
    const DeviceInfo* mem = DeviceOf(devMEM);
    // SignalPins lists a line's pins from the highest-named bit down: A14 on IO6 to A8 on IO0,
    // then A7 on IO63 down to IO56. VGA's R0 is on IO40, and PAD's fifth line is the single pin OE
    // on IO34.
    const auto high = SignalPins(mem->lines[0]);
    ASSERT_EQ(high.size(), 7u);
    EXPECT_EQ(high.front().name, "A14");
    EXPECT_EQ(high.front().io, 6);
    EXPECT_EQ(high.back().name, "A8");
    EXPECT_EQ(high.back().io, 0);
    const auto low = SignalPins(mem->lines[1]);
    ASSERT_EQ(low.size(), 8u);
    EXPECT_EQ(low.front().name, "A7");
    EXPECT_EQ(low.front().io, 63);
    EXPECT_EQ(low.back().io, 56);
    const auto red = SignalPins(DeviceOf(devVGA)->lines[0]);
    ASSERT_EQ(red.size(), 2u);
    EXPECT_EQ(red[0].name, "R0");
    EXPECT_EQ(red[0].io, 40);
    EXPECT_EQ(red[1].io, 41);
    const auto oe = SignalPins(DeviceOf(devPAD)->lines[4]);
    ASSERT_EQ(oe.size(), 1u);
    EXPECT_EQ(oe[0].name, "OE");
    EXPECT_EQ(oe[0].io, 34);
}

// The devices wanted (a mode file's word, a reset) are switched one by one in tag order from the
// devices on, each as a click would be: one still on that goes later in the order refuses one
// that comes before it, and the outcome is kept as the devices on.
TEST(Devices, ApplyingAMaskSwitchesTheDevicesOneByOneFromThoseOn)
{
    struct Step {
        int tag;
        bool on, accepted;
    };
    struct Case {
        const char* what;
        int32_t on, wanted;
        int32_t mask; // deviceMask and, without bit 0 and the bits above, devicesOn afterwards
        std::vector<Step> steps;
        std::vector<std::string> messages;
    };
    // Steps come in tag order, so PAD is tried before SAD, and MEM before 8x8.
    const int32_t pad = DeviceBit(devPAD), sad = DeviceBit(devSAD), vga = DeviceBit(devVGA),
                  mem = DeviceBit(devMEM), dots = DeviceBit(dev8x8), eeprom = DeviceBit(dev93C);
    // In the third case SAD is still on when PAD, which is earlier in the order, is tried. PAD is
    // therefore refused with M1, and SAD is then switched off, leaving nothing on. In the fourth
    // case PAD goes off first and frees SAD. In the reset, RomBit is in on but not in devicesOn,
    // so only PAD and VGA are switched.
    const Case cases[] = {
        {"already in line", pad | vga, pad | vga, pad | vga, {}, {}},
        {"from nothing, RAM/ROM and bits without a box kept", 0, RomBit | mem | vga | 0x7F0000,
         RomBit | mem | vga | 0x7F0000, {{devMEM, true, true}, {devVGA, true, true}}, {}},
        {"a device on later in the order refuses an earlier one", sad, pad, 0,
         {{devPAD, true, false}, {devSAD, false, true}}, {M1}},
        {"one switched off earlier in the order frees a later one", pad, sad, sad,
         {{devPAD, false, true}, {devSAD, true, true}}, {}},
        {"two of a group wanted: the first wins", 0, mem | dots, mem,
         {{devMEM, true, true}, {dev8x8, true, false}}, {M5}},
        {"a wanted device refused by one that stays on", sad, sad | eeprom, sad, {{dev93C, true, false}}, {M1}},
        {"the reset", pad | vga | RomBit, 0, 0, {{devPAD, false, true}, {devVGA, false, true}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Selection selection;
        uint8_t owner[64] = {};
        // The devices on got there by their clicks.
        for (int tag = FirstDeviceTag; tag <= LastDeviceTag; ++tag)
            if (c.on & DeviceBit(tag))
                ASSERT_TRUE(SwitchDevice(selection, owner, tag, true).accepted);
        // devicesOn holds only the box bits, so RomBit and the bits above are left out of this
        // comparison.
        ASSERT_EQ(selection.devicesOn, c.on & DeviceBoxBits);

        // Only deviceMask is changed here. ApplyDeviceMask then switches devices and rewrites
        // deviceMask to the outcome it could reach.
        selection.deviceMask = c.wanted;
        const std::vector<DeviceSwitch> steps = ApplyDeviceMask(selection, owner);
        EXPECT_EQ(selection.deviceMask, c.mask);
        EXPECT_EQ(selection.devicesOn, c.mask & DeviceBoxBits);
        ASSERT_EQ(steps.size(), c.steps.size());
        // Refusal messages are collected in step order, to compare with the case's list.
        std::vector<std::string> messages;
        for (size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(steps[i].tag, c.steps[i].tag);
            EXPECT_EQ(steps[i].on, c.steps[i].on);
            EXPECT_EQ(steps[i].change.accepted, c.steps[i].accepted);
            if (!steps[i].change.accepted)
                messages.push_back(steps[i].change.message);
        }
        EXPECT_EQ(messages, c.messages);
        // Only the devices left on own lines.
        uint8_t expectedOwner[64] = {};
        // The expected owners are rebuilt from the Rules of the devices left on; rules with an
        // empty range add nothing.
        for (const Rule& r : Rules)
            if (c.mask & DeviceBit(r.tag))
                for (int io = r.first; io <= r.last; ++io)
                    expectedOwner[io] = r.owner;
        for (int io = 0; io < 64; ++io)
            EXPECT_EQ(owner[io], expectedOwner[io]) << "IO" << io;
        // Applied again, nothing is switched.
        EXPECT_TRUE(ApplyDeviceMask(selection, owner).empty());
    }
}

// A refused click leaves the devices on as they were; a tag without a box changes nothing.
TEST(Devices, SwitchingKeepsTheDevicesOnInStep)
{
    Selection selection;
    uint8_t owner[64] = {};
    EXPECT_TRUE(SwitchDevice(selection, owner, devSAD, true).accepted);
    // With SAD on, PAD is refused and devicesOn keeps only SAD. Tags 1 and 13, which have no
    // device, are accepted without changing either mask.
    EXPECT_FALSE(SwitchDevice(selection, owner, devPAD, true).accepted);
    EXPECT_EQ(selection.devicesOn, DeviceBit(devSAD));
    EXPECT_TRUE(SwitchDevice(selection, owner, 1, true).accepted);
    EXPECT_TRUE(SwitchDevice(selection, owner, 13, true).accepted);
    EXPECT_EQ(selection.devicesOn, DeviceBit(devSAD));
    EXPECT_EQ(selection.deviceMask, DeviceBit(devSAD));
    EXPECT_TRUE(SwitchDevice(selection, owner, devSAD, false).accepted);
    EXPECT_EQ(selection.devicesOn, 0);
}
