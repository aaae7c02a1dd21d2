#include "model/board/config_image.h"

#include <gtest/gtest.h>
#include <vector>

namespace {
struct ConfigImageTest : ::testing::Test {
    SlotTable slots;
    PinOwnerMap owner{};
    int32_t mask = 0;
    uint8_t image[ConfigImageSize];
    void SetUp() override { ResetSlots(slots, owner, mask, ResetHooks{}); }
    // Frame byte f of the 137-byte 0x03 frame is image byte f - 3.
    uint8_t frame(int f) { return image[f - 3]; }
    void build() { BuildConfigImage(slots, mask, 2, 2, image); }
};
} // namespace

TEST_F(ConfigImageTest, ResetImage)
{
    build();
    std::vector<uint8_t> expect = {0x55, 0, 2, 2, 0, 0};
    expect.insert(expect.end(), 8, 0);
    expect.insert(expect.end(), 32, 0xFF);
    expect.insert(expect.end(), 16, 0xFF);
    expect.insert(expect.end(), 8, 0);
    expect.insert(expect.end(), 64, 0xFF);
    ASSERT_EQ(expect.size(), size_t(ConfigImageSize));
    EXPECT_EQ(std::vector<uint8_t>(image, image + ConfigImageSize), expect);
}

TEST_F(ConfigImageTest, RisingEdgeKeyOnIO45)
{
    slots[27].kind = skKeyRise; // K2
    slots[27].pin(1) = 46;      // IO45
    build();
    EXPECT_EQ(frame(7), 0x20);
    EXPECT_EQ(frame(11), 1);
    EXPECT_EQ(frame(25), 45);
    EXPECT_EQ(frame(26), 0xFF);
    EXPECT_EQ(frame(27), 0xFF);
    EXPECT_EQ(frame(28), 0xFF);
}

TEST_F(ConfigImageTest, CounterKeyWithUnconnectedBits)
{
    slots[25].kind = skKeyCount; // K0
    slots[25].pin(1) = 41;       // bit 3 on IO40
    slots[25].pin(4) = 44;       // bit 0 on IO43
    build();
    EXPECT_EQ(frame(7), 0x09);
    EXPECT_EQ(frame(9), 4);
    EXPECT_EQ(frame(17), 0x2B);
    EXPECT_EQ(frame(18), 0xFF);
    EXPECT_EQ(frame(19), 0xFF);
    EXPECT_EQ(frame(20), 0x28);
}

TEST_F(ConfigImageTest, LedsDigitsMaskAndClocks)
{
    slots[14].kind = skLedKey; // L5
    slots[9].kind = skLedIO;   // L0 on IO7
    slots[9].pin(1) = 8;
    slots[1].kind = skSegHex; // S0: bit 3 on IO3 .. bit 0 on IO0
    for (int j = 1; j <= 4; ++j)
        slots[1].pin(j) = uint8_t(4 - j + 1);
    slots[2].kind = skSegBin; // S1: segment a on IO10 only
    slots[2].pin(1) = 11;
    mask = 0x7F5;
    BuildConfigImage(slots, mask, 4, -1, image);
    EXPECT_EQ(frame(4), 0x05);
    EXPECT_EQ(frame(5), 4);
    EXPECT_EQ(frame(6), 0xFF);
    EXPECT_EQ(frame(49), 7);
    EXPECT_EQ(frame(54), 0xFE);
    EXPECT_EQ(frame(65), 1);
    EXPECT_EQ(frame(66), 2);
    EXPECT_EQ(std::vector<uint8_t>(image + 70, image + 78),
              (std::vector<uint8_t>{0, 1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(std::vector<uint8_t>(image + 78, image + 86),
              (std::vector<uint8_t>{10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(ConfigImageTest, DamagedRecordsSendNotConnected)
{
    slots[9].kind = skLedIO;
    slots[9].pin(1) = 99; // no IO99: must not reach the box as IO98
    slots[25].kind = 3;   // an LED kind in a key slot
    slots[25].pin(1) = 42;
    slots[3].kind = 77;
    build();
    EXPECT_EQ(frame(49), 0xFF);
    EXPECT_EQ(frame(9), 0);
    EXPECT_EQ(frame(7), 0);
    EXPECT_EQ(frame(67), 0);
}
