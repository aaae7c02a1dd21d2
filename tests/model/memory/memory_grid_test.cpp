#include "model/memory/memory_grid.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace memgrid;

TEST(MemoryGrid, CellAddressesAndRows)
{
    struct Case {
        int cols, row, col, address;
    } cases[] = {
        {16, 0, 1, 0},       {16, 0, 16, 15},     {16, 1, 1, 16},        {16, 2047, 16, 0x7FFF},
        {8, 4095, 8, 0x7FFF}, {4, 8191, 4, 0x7FFF}, {16, 31, 4, 0x1F3},
        // outside the data columns the formula names a neighbour, or leaves the image
        {16, 0, 0, -1},      {16, 2047, 17, 0x8000}, {16, 3, 0, 0x2F},      {16, 3, 17, 0x40},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CellAddress(c.row, c.col, c.cols), c.address) << c.cols << " " << c.row << " " << c.col;
    EXPECT_EQ(RowCount(32768, 16), 2048);
    EXPECT_EQ(RowCount(32768, 8), 4096);
    EXPECT_EQ(RowCount(32768, 4), 8192);
    for (int cols : {4, 8, 16})
        for (int a : {0, 1, cols - 1, cols, 0x1234, 0x7FFF}) {
            const Cell c = CellOf(a, cols);
            EXPECT_TRUE(IsDataColumn(c.col, cols));
            EXPECT_EQ(CellAddress(c.row, c.col, cols), a);
        }
}

TEST(MemoryGrid, Texts)
{
    EXPECT_EQ(AddressText(0), " 0000");
    EXPECT_EQ(AddressText(0x1F0), " 01F0");
    EXPECT_EQ(AddressText(0x7FF0), " 7FF0");
    EXPECT_STREQ(HexPair(0x00), "00");
    EXPECT_STREQ(HexPair(0x3C), "3C");
    EXPECT_STREQ(HexPair(0xFF), "FF");
    EXPECT_EQ(HexAddress(0xABC), "0ABCH");
    EXPECT_EQ(StatusText(0x1F3, 0x5A), " Addr: 01F3H    Value: 5AH");
}

TEST(MemoryGrid, CharacterColumn)
{
    struct Case {
        std::vector<uint8_t> row;
        std::u16string shown;
    } cases[] = {
        {{0x00, 0x1F, 0x20, 0x41}, u" .. A"},
        {{0x7E, 0x7F, 0x80, 0xFF}, u" ~..."},
        // B4 E6 B4 A2 is 存储 in GBK: one character per pair
        {{0xB4, 0xE6, 0xB4, 0xA2}, u" 存储"},
        {{0x41, 0xB4, 0xE6, 0x42}, u" A存B"},
        // a lead byte at the row's end has no partner in the row: "."
        {{0x41, 0x42, 0x43, 0xB4}, u" ABC."},
        // a lead byte followed by no trail byte
        {{0xB4, 0x20, 0x41, 0x42}, u". AB"},
        // A1 A1 is the ideographic space; AA A1 is unassigned
        {{0xAA, 0xA1, 0x41, 0x42}, u" ..AB"},
    };
    for (const auto& c : cases) {
        std::u16string expect = c.shown;
        if (expect[0] != u' ')
            expect = u" " + expect;
        EXPECT_EQ(CharText(c.row.data(), int(c.row.size()), 0, 4), expect);
    }
    // the row starts at its base, and never reads past the image
    std::array<uint8_t, 8> image{0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37};
    EXPECT_EQ(CharText(image.data(), 8, 4, 4), u" 4567");
    EXPECT_EQ(CharText(image.data(), 6, 4, 4), u" 45");
}

TEST(MemoryGrid, CharacterColumnByteUnderThePointer)
{
    // 7 px characters: the text starts at 2 px with a space, so byte 0 spans 9..15
    struct Case {
        int x, cols, byte;
    } cases[] = {
        {0, 16, 0}, {9, 16, 0}, {15, 16, 0}, {16, 16, 1}, {9 + 7 * 15, 16, 15}, {400, 16, 15},
        {9 + 7 * 3 + 3, 4, 3}, {9 + 7 * 5, 4, 3}, {-20, 8, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CharColumnByte(c.x, 7, c.cols), c.byte) << c.x << " of " << c.cols;
}

TEST(MemoryGrid, SelectionRangeEitherOrder)
{
    struct Case {
        Cell anchor, end;
        int lo, hi;
    } cases[] = {
        {{2, 5}, {5, 3}, 2 * 16 + 4, 5 * 16 + 2},
        {{5, 3}, {2, 5}, 2 * 16 + 4, 5 * 16 + 2},
        {{4, 9}, {4, 2}, 4 * 16 + 1, 4 * 16 + 8},
        {{0, 1}, {0, 1}, 0, 0},
        {{-1, -1}, {0, 3}, -18, 2},
    };
    for (const auto& c : cases) {
        const Range r = SelectionRange(c.anchor, c.end, 16);
        EXPECT_EQ(r.lo, c.lo);
        EXPECT_EQ(r.hi, c.hi);
    }
    // dragging from row 2 to row 5: the end of row 2, rows 3 and 4 whole, the start of row 5
    const Range r = SelectionRange({2, 5}, {5, 3}, 16);
    EXPECT_FALSE(r.contains(CellAddress(2, 4, 16)));
    EXPECT_TRUE(r.contains(CellAddress(2, 5, 16)));
    EXPECT_TRUE(r.contains(CellAddress(3, 1, 16)));
    EXPECT_TRUE(r.contains(CellAddress(4, 16, 16)));
    EXPECT_TRUE(r.contains(CellAddress(5, 3, 16)));
    EXPECT_FALSE(r.contains(CellAddress(5, 4, 16)));
}

TEST(MemoryGrid, KeyEntryStepsOn)
{
    struct Case {
        Cell from;
        int cols;
        Cell to;
    } cases[] = {
        {{0, 1}, 16, {0, 2}},
        {{0, 16}, 16, {1, 1}},
        {{2047, 16}, 16, {2047, 16}}, // the last byte stays current
        {{8191, 4}, 4, {8191, 4}},
        {{10, 4}, 4, {11, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StepNext(c.from, c.cols, 32768 / c.cols), c.to);
}
