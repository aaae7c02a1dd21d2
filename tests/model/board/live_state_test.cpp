/*
 * Tests `DecodeState`, which reads a box state buffer into each slot's `value` and fills an
 * eight-byte key drive array. Each test sets kinds and pins on a freshly reset table, writes
 * chosen state bytes, decodes and compares the values. IO n is bit n % 8 of `state[n / 8]`, the
 * level of key k is bit k of `state[12]`, and its counter is `state[13 + k]`.
 */
#include "model/board/box_state.h"
#include "model/board/live_state.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {
struct LiveStateTest : ::testing::Test {
    SlotTable slots;
    PinOwnerMap owner{};
    int32_t mask = 0;
    uint8_t state[BoxStateSize]{};
    uint8_t drive[8]{};
    void SetUp() override { ResetSlots(slots, owner, mask, ResetHooks{}); }
};
} // namespace

TEST_F(LiveStateTest, DecoderDigitShowsNineAndLabelText)
{
    // With Pins[1..4] on IO3..IO0, `state[0] = 0x09` sets IO3 and IO0, so the digit reads binary
    // 1001, which is 9.
    slots[1].kind = skSegHex; // bit 3 on IO3 .. bit 0 on IO0
    for (int j = 1; j <= 4; ++j)
        slots[1].pin(j) = uint8_t(4 - j + 1);
    slots[2].kind = skSegBin; // segments a..h on IO8..IO15
    for (int j = 1; j <= 8; ++j)
        slots[2].pin(j) = uint8_t(8 + j);
    state[0] = 0x09;
    state[1] = 0xA5;
    DecodeState(slots, state, drive);
    EXPECT_EQ(slots[1].value, 9);
    EXPECT_EQ(slots[2].value, 0xA5);
    EXPECT_EQ("G0: " + BitsText(state[0]), "G0: 00001001(09)");
}

TEST_F(LiveStateTest, LedsFollowTheirLineOrTheirKey)
{
    slots[9].kind = skLedIO; // L0 on IO7
    slots[9].pin(1) = 8;
    slots[12].kind = skLedKey; // L3 and L11 follow K3
    slots[20].kind = skLedKey;
    slots[28].kind = skKeyLevel;
    slots[28].pin(1) = 43; // IO42
    slots[10].kind = skLedKey; // L1 follows counter key K1
    slots[26].kind = skKeyCount;
    state[0] = 0x80;            // IO7 high
    state[5] = 0x04;            // IO42 high
    state[13 + 1] = 0xF5;       // K1 counter 5 (high nibble ignored)
    DecodeState(slots, state, drive);
    EXPECT_EQ(slots[9].value, 1);
    EXPECT_EQ(slots[12].value, 1);
    EXPECT_EQ(slots[20].value, 1);
    EXPECT_EQ(slots[10].value, 1);
    EXPECT_EQ(slots[26].value, 5);
}

TEST_F(LiveStateTest, KeysTakeLevelsAndCountersAndKeyDriveFollowsTheBox)
{
    // The box byte gives the key's value as follows. A counter's value is the box counter's low
    // nibble plus bit 7 for the level, so 5 with the level set gives 0x85, and 0x2F without it
    // gives 0x0F. An unconnected key keeps only the low nibble, 0x13 giving 0x03, whatever its
    // level. The drive byte is `boxValue & 0x0F` for every kind.
    struct Case { uint8_t kind; bool levelBit; uint8_t boxValue; uint8_t value; };
    const Case cases[] = {
        {skKeyNone, true, 0x13, 0x03},   {skKeyRise, true, 0, 1},       {skKeyFall, false, 7, 0},
        {skKeyLevel, true, 0, 1},        {skKeyCount, true, 5, 0x85},   {skKeyCount, false, 0x2F, 0x0F},
    };
    for (const Case& c : cases) {
        // The fixture runs `SetUp` only once per test, so each case resets the slots itself.
        SetUp();
        slots[27].kind = c.kind; // K2
        std::memset(state, 0, sizeof state);
        state[12] = c.levelBit ? 0x04 : 0x00;
        state[13 + 2] = c.boxValue;
        DecodeState(slots, state, drive);
        EXPECT_EQ(slots[27].value, c.value) << KindName(c.kind);
        EXPECT_EQ(drive[2], c.boxValue & 0x0F) << KindName(c.kind);
    }
}

// A pin byte of 200 names no IO, so the LED reads 0 even with every state bit set.
TEST_F(LiveStateTest, DamagedPinsReadLow)
{
    slots[9].kind = skLedIO;
    slots[9].pin(1) = 200;
    std::memset(state, 0xFF, sizeof state);
    DecodeState(slots, state, drive);
    EXPECT_EQ(slots[9].value, 0);
}
