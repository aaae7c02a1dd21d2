#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

// Connection kind codes; each slot group owns a contiguous range whose lowest code is "not connected".
enum SlotKind : uint8_t {
    skSegNone = 0, skSegHex = 1, skSegBin = 2,
    skLedNone = 3, skLedIO = 4, skLedKey = 5,
    skKeyNone = 6, skKeyRise = 7, skKeyFall = 8, skKeyLevel = 9, skKeyCount = 10,
};

// One peripheral slot, byte for byte as the mode file stores it.
#pragma pack(push, 1)
struct PeriphSlot {
    uint8_t value;       // live value
    uint8_t shown;       // value last drawn
    uint8_t kind;        // SlotKind
    uint8_t pins[8];     // pins 1..8 of the record are pins[0..7] here: IO number + 1, 0 = none
    uint8_t color;       // LED colour 0..3
    uint8_t sigName[11]; // length byte + 10 bytes of code page 936

    // 1-based access, as the record numbers its pins.
    uint8_t& pin(int j) { return pins[j - 1]; }
    uint8_t pin(int j) const { return pins[j - 1]; }
};
#pragma pack(pop)
static_assert(sizeof(PeriphSlot) == 23, "PeriphSlot is a 23-byte file record");
static_assert(offsetof(PeriphSlot, value) == 0);
static_assert(offsetof(PeriphSlot, shown) == 1);
static_assert(offsetof(PeriphSlot, kind) == 2);
static_assert(offsetof(PeriphSlot, pins) == 3);
static_assert(offsetof(PeriphSlot, color) == 11);
static_assert(offsetof(PeriphSlot, sigName) == 12);

constexpr int SlotCount = 32;
constexpr int FirstDigitSlot = 1, LastDigitSlot = 8;
constexpr int FirstLedSlot = 9, LastLedSlot = 24;
constexpr int FirstKeySlot = 25, LastKeySlot = 32;
constexpr int SigNameBytes = 10;

enum class SlotGroup { Digit, Led, Key };
SlotGroup GroupOf(int slot);
// Lowest and highest kind code of the slot's group.
uint8_t GroupNoneKind(int slot);
uint8_t GroupMaxKind(int slot);

// A loaded record may hold a Kind outside its group (files are taken as stored). Readers use
// this, which reads such a kind as the group's "not connected"; the stored byte is left as is.
uint8_t EffectiveKind(int slot, uint8_t kind);

// IO number 0..63 of a pin byte, or -1 for 0 (not connected) and for damaged bytes above 64.
inline int PinIO(uint8_t pinByte) { return (pinByte >= 1 && pinByte <= 64) ? pinByte - 1 : -1; }

// Slots[1..32].
struct SlotTable {
    PeriphSlot s[SlotCount];
    PeriphSlot& operator[](int n) { return s[n - 1]; }
    const PeriphSlot& operator[](int n) const { return s[n - 1]; }
};

// KeyPinOwner[io]: 0 free, 25..32 key slot, 33..36 device code.
using PinOwnerMap = uint8_t[64];


// Names of the kind codes, for messages and tests.
const char* KindName(uint8_t kind);

// Default signal name of a slot: S0..S7, L0..L15, K0..K7.
void DefaultSigName(int slot, uint8_t (&sigName)[11]);

// The record of a slot when the window is created: zero, digits skSegHex, LEDs skLedNone, keys skKeyNone,
// each with its default name.
void InitSlots(SlotTable& slots);

// Steps of the reset that belong to other views; the caller passes them in.
struct ResetHooks {
    std::function<void(int)> setClockItems; // both clock selectors to this item
    std::function<void()> showDevices;      // external-devices view in line with the device mask
    std::function<void()> refreshDiagram;   // the board diagram refresh
};

// Reset of the mode's wiring: clocks to item 2, every slot to "not connected" with its default
// name, KeyPinOwner cleared, the device mask 0 and the devices view, then the diagram refresh.
void ResetSlots(SlotTable& slots, PinOwnerMap& owner, int32_t& deviceMask, const ResetHooks& hooks);
