#pragma once
// The box's external devices: the selection word, the devices' lines and shared-line rules, the
// texts of their live levels. Widget-free; the devices view and the picture generator both read
// the one table below.
#include <cstdint>
#include <string>
#include <vector>

// Owner codes of KeyPinOwner that devices write.
enum : uint8_t { ownPADC = 33, ownPDAC = 34, ownSDAC = 35, ownVGA = 36 };

// Name of a KeyPinOwner code: "KEY0".."KEY7" for 25..32, "PADC", "PDAC", "SDAC", "VGA" for 33..36,
// "" otherwise.
const char* OwnerNames(uint8_t code);

// Device mask bit 0: the memory acts as ROM (set) or RAM (clear).
constexpr int32_t RomBit = 1;

// The devices by the tag of their check box; a device's mask bit is tag - 1.
enum DeviceTag : int {
    devMEM = 2, devPAD = 3, dev8x8 = 4, devSPK = 5, devSAD = 6, devPDA = 7,
    devSDA = 8, devVGA = 9, devPS2 = 10, dev93C = 11, dev24C = 12,
};
constexpr int FirstDeviceTag = devMEM, LastDeviceTag = dev24C;
constexpr int DeviceCount = LastDeviceTag - FirstDeviceTag + 1;
constexpr int32_t DeviceBit(int tag) { return int32_t(1) << (tag - 1); }
// Every bit that a device check box or the RAM/ROM choice stands for.
constexpr int32_t DeviceBits = 0x0FFF;
// The bits of the device check boxes alone.
constexpr int32_t DeviceBoxBits = DeviceBits & ~RomBit;

struct Selection;

// How a value label reads the state block.
enum class LineKind : uint8_t {
    Level,     // "0"/"1": level of line a
    Byte,      // two hex digits + "H": state byte a
    Byte7,     // the same for state byte a AND 7FH
    LevelPair, // level of line a, then of line b
};

struct DeviceLine {
    const char* caption; // the line caption, exactly as the view shows it
    LineKind kind;
    int a, b;
    const char* signal;  // the chip's signal name on the schematic; "[hi..lo]" for a bus
};

struct DeviceInfo {
    int tag;
    const char* caption;   // check box caption
    int pictureTag;
    const char* picture;   // picture file in the picture folder
    const char* chip;      // chip named on the schematic
    std::vector<DeviceLine> lines;
    // Shared lines: checking this device is refused while one of these is checked, with message
    // number `message` (1..5).
    std::vector<int> conflicts;
    int message;
    // Lines IO first..last that the device takes in KeyPinOwner (owner 0: none).
    uint8_t owner;
    int first, last;
};

// The eleven devices in the order the view brings its check boxes in line (tags 2..12).
const std::vector<DeviceInfo>& Devices();
// The device of a tag 2..12; nullptr for any other tag.
const DeviceInfo* DeviceOf(int tag);

// File names of the pictures by picture tag 1..11; "" for any other tag.
const char* DevicePictures(int pictureTag);
constexpr const char* NoImagePicture = "NoImg.JPG";

// Messages M1..M5 of shared lines (n = 1..5): the group's sentence, CR LF, the advice.
std::string SharedLinesMessage(int n);
// Message M6: the line and the name of its owner, e.g. "IO48被KEY0占用".
std::string LineTakenMessage(int io, uint8_t owner);

struct DeviceChange {
    bool accepted = true;
    std::string message; // empty when accepted
};

// Switches device `tag` on or off. Switching on is refused while a device that shares its lines
// is on (per `mask`) or while one of its lines has an owner; a refused change leaves mask and
// owner exactly as they were. Switching off clears the bit and frees only the lines that still
// hold this device's own owner code. A tag outside 2..12 changes nothing.
DeviceChange ChangeDevice(int32_t& mask, uint8_t (&owner)[64], int tag, bool on);

// ChangeDevice on selection's device mask, keeping selection.devicesOn in step: what a click
// on a device's box does.
DeviceChange SwitchDevice(Selection& selection, uint8_t (&owner)[64], int tag, bool on);

// One device switched by ApplyDeviceMask and what the rules answered.
struct DeviceSwitch {
    int tag;
    bool on;
    DeviceChange change;
};

// Brings the devices switched on (selection.devicesOn) in line with the devices wanted in
// selection.deviceMask, device by device in tag order, each switched as a click would be: a
// device is tested against the devices as they stand at that moment, so one still on that is
// switched off later in the order can refuse one that comes before it. Bits without a box (RAM/ROM
// and above) are kept as wanted. Returns the devices switched, in order; none when the two
// already agree.
std::vector<DeviceSwitch> ApplyDeviceMask(Selection& selection, uint8_t (&owner)[64]);

// The text of a value label for the state block `state` (21 bytes).
std::string LineText(const DeviceLine& line, const uint8_t* state);

// The IO lines of one schematic signal, in the order the chip numbers them (bus: highest bit
// first), and the chip pin name of each ("D7".."D0", "START", "R0", "R1").
struct SignalPin {
    std::string name;
    int io;
};
std::vector<SignalPin> SignalPins(const DeviceLine& line);
