#include "model/memory/block_ops.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace memops;

namespace {
std::vector<uint8_t> Counting()
{
    std::vector<uint8_t> image(32768);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 7 + 3);
    return image;
}
} // namespace

TEST(BlockOps, Fill)
{
    struct Case {
        int start, end;
        uint8_t value;
        FillKind kind;
        int lo, hi; // what changes
        std::vector<uint8_t> first; // the first bytes from lo
    } cases[] = {
        {0x10, 0x1F, 0x41, fkIncrease, 0x10, 0x1F, {0x41, 0x42, 0x43}},
        {0x10, 0x1F, 0x41, fkConstant, 0x10, 0x1F, {0x41, 0x41, 0x41}},
        {0x100, 0x103, 0xFE, fkIncrease, 0x100, 0x103, {0xFE, 0xFF, 0x00, 0x01}},
        {0x20, 0x10, 0x55, fkConstant, 0x10, 0x20, {0x55}},          // reverse order
        {0x7FF0, 0x9000, 0xAA, fkConstant, 0x7FF0, 0x7FFF, {0xAA}},  // end past the image
        {-5, 2, 0x11, fkConstant, 0, 2, {0x11, 0x11, 0x11}},         // negative start
        {999999, 999999, 0x22, fkConstant, 0x7FFF, 0x7FFF, {0x22}},
    };
    for (const auto& c : cases) {
        auto image = Counting();
        const auto before = image;
        FillBlock(image.data(), 32768, c.start, c.end, c.value, c.kind);
        for (int a = 0; a < 32768; ++a) {
            if (a < c.lo || a > c.hi) {
                ASSERT_EQ(image[a], before[a]) << "outside " << a;
            } else {
                const uint8_t want = c.kind == fkIncrease ? uint8_t(c.value + (a - c.lo)) : c.value;
                ASSERT_EQ(image[a], want) << "at " << a;
            }
        }
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(image[c.lo + int(i)], c.first[i]);
    }
    // increase fill from 0010H to 001FH with 41H ends at 50H
    std::vector<uint8_t> image(32768);
    FillBlock(image.data(), 32768, 0x10, 0x1F, 0x41, fkIncrease);
    EXPECT_EQ(image[0x1F], 0x50);
}

TEST(BlockOps, MoveHandlesOverlapAndEnd)
{
    struct Case {
        int start, end, target;
    } cases[] = {
        {0x0000, 0x000F, 0x0008}, // target above, overlapping: copy from the top down
        {0x0008, 0x0017, 0x0000}, // target below, overlapping
        {0x0100, 0x01FF, 0x0100}, // onto itself
        {0x0000, 0x00FF, 0x4000}, // apart
        {0x7FF0, 0x7FFF, 0x7FF8}, // only the first eight land
        {0x000F, 0x0000, 0x0004}, // reverse order
        {0x0000, 0x7FFF, 0x0001}, // the whole image one up
        {0x0010, 0x0020, 0x9000}, // target past the end: the last byte only
    };
    for (const auto& c : cases) {
        auto image = Counting();
        const auto before = image;
        MoveBlock(image.data(), 32768, c.start, c.end, c.target);
        const int s = std::min(c.start, c.end), e = std::max(c.start, c.end);
        const int t = std::min(c.target, 0x7FFF);
        for (int a = 0; a < 32768; ++a) {
            const int from = s + (a - t);
            if (a >= t && from <= e)
                ASSERT_EQ(image[a], before[from]) << "target " << a;
            else
                ASSERT_EQ(image[a], before[a]) << "untouched " << a;
        }
    }
}
