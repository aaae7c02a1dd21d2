/*
 * Tests the slot table: reset over garbage memory, the start-up state, the 23-byte record layout,
 * how damaged kinds and pin bytes are read, and owner names. Slots 1..8 are the digits S0..S7,
 * slots 9..24 the LEDs L0..L15, and slots 25..32 the keys K0..K7.
 */
#include "model/board/slots.h"
#include "model/resources/devices.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

// `sigName` is length-prefixed: byte 0 holds the length and the characters follow it.
static std::string nameOf(const PeriphSlot& s)
{
    return std::string(reinterpret_cast<const char*>(s.sigName + 1), s.sigName[0]);
}

TEST(Slots, ResetGivesEveryGroupItsUnconnectedKindAndDefaultNames)
{
    SlotTable slots;
    // The table is filled with 0xAB and the owner map with 27 first, so a field the reset leaves
    // unwritten would show up in the checks below.
    std::memset(&slots, 0xAB, sizeof slots);
    PinOwnerMap owner;
    std::memset(owner, 27, sizeof owner);
    int32_t mask = 0x7FF;
    std::vector<std::string> calls;
    // The hooks record their calls, which fixes the order the reset must keep: clocks with item 2
    // first, then devices, then the diagram.
    ResetHooks hooks{[&](int item) { calls.push_back("clocks" + std::to_string(item)); },
                     [&] { calls.push_back("devices"); }, [&] { calls.push_back("diagram"); }};

    ResetSlots(slots, owner, mask, hooks);

    EXPECT_EQ(calls, (std::vector<std::string>{"clocks2", "devices", "diagram"}));
    EXPECT_EQ(mask, 0);
    for (int io = 0; io < 64; ++io)
        EXPECT_EQ(owner[io], 0);
    for (int n = 1; n <= 32; ++n) {
        const PeriphSlot& s = slots[n];
        std::string expectName = n <= 8 ? "S" + std::to_string(n - 1)
                                 : n <= 24 ? "L" + std::to_string(n - 9)
                                           : "K" + std::to_string(n - 25);
        uint8_t expectKind = n <= 8 ? skSegNone : n <= 24 ? skLedNone : skKeyNone;
        EXPECT_EQ(s.kind, expectKind) << n;
        EXPECT_EQ(nameOf(s), expectName) << n;
        EXPECT_EQ(s.value, 0);
        EXPECT_EQ(s.shown, 0);
        EXPECT_EQ(s.color, 0);
        for (int j = 1; j <= 8; ++j)
            EXPECT_EQ(s.pin(j), 0);
    }
}

TEST(Slots, FormCreationStateHasDigitsAsDecoders)
{
    SlotTable slots;
    InitSlots(slots);
    EXPECT_EQ(slots[1].kind, skSegHex);
    EXPECT_EQ(slots[8].kind, skSegHex);
    EXPECT_EQ(slots[9].kind, skLedNone);
    EXPECT_EQ(slots[32].kind, skKeyNone);
    EXPECT_EQ(nameOf(slots[24]), "L15");
}

// In the record, kind is at byte 2, `pin(1)..pin(8)` at bytes 3..10, the color at byte 11 and the
// name's length byte at byte 12. Bytes 0 and 1 are not checked here.
TEST(Slots, RecordIsTheTwentyThreeByteFileLayout)
{
    PeriphSlot s{};
    auto* bytes = reinterpret_cast<uint8_t*>(&s);
    s.kind = 2;
    s.pin(1) = 11;
    s.pin(8) = 64;
    s.color = 3;
    s.sigName[0] = 10;
    EXPECT_EQ(bytes[2], 2);
    EXPECT_EQ(bytes[3], 11);
    EXPECT_EQ(bytes[10], 64);
    EXPECT_EQ(bytes[11], 3);
    EXPECT_EQ(bytes[12], 10);
}

// A kind that belongs to another group, or any out-of-range byte such as 200 or 11, reads as the
// slot group's not-connected kind. For example, `skKeyRise` in LED slot 17 gives `skLedNone`.
TEST(Slots, DamagedKindsAndPinsReadAsNotConnected)
{
    struct Case { int slot; uint8_t kind; uint8_t effective; };
    const Case cases[] = {
        {1, skSegBin, skSegBin},   {1, skLedIO, skSegNone},   {8, 200, skSegNone},
        {9, skSegHex, skLedNone},  {24, skLedKey, skLedKey},  {17, skKeyRise, skLedNone},
        {25, skLedKey, skKeyNone}, {32, skKeyCount, skKeyCount}, {30, 11, skKeyNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EffectiveKind(c.slot, c.kind), c.effective) << c.slot << " " << int(c.kind);

    EXPECT_EQ(PinIO(0), -1);
    EXPECT_EQ(PinIO(1), 0);
    EXPECT_EQ(PinIO(64), 63);
    EXPECT_EQ(PinIO(65), -1);
    EXPECT_EQ(PinIO(255), -1);
}

// Codes 25..32 name keys and 33..36 name devices; 0 and 37 give an empty name.
TEST(Slots, OwnerNames)
{
    EXPECT_STREQ(OwnerNames(25), "KEY0");
    EXPECT_STREQ(OwnerNames(32), "KEY7");
    EXPECT_STREQ(OwnerNames(33), "PADC");
    EXPECT_STREQ(OwnerNames(36), "VGA");
    EXPECT_STREQ(OwnerNames(0), "");
    EXPECT_STREQ(OwnerNames(37), "");
}
