/*
 * Checks the per-board pin tables: the board names in selector order, sampled pin names on every
 * board, NC exactly on the listed lines with distinct P numbers on all others, and the PinText
 * padding for the board a Selection points at.
 */
#include "model/resources/board_tables.h"
#include "model/resources/selection.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace {
// One expected table entry: the board index, the IO line (0..63) and the pin name.
struct Cell {
    int board;
    int io;
    const char* pin;
};

// Spot cells of every board: first and last lines, the lines around the NC gap, and lines where
// neighbouring boards differ.
const Cell SpotCells[] = {
    {0, 0, "P59"},  {0, 1, "P58"},  {0, 2, "P61"},  {0, 21, "P4"},   {0, 26, "P9"},
    {0, 30, "P13"}, {0, 47, "P46"}, {0, 62, "P57"}, {0, 63, "P56"},
    {1, 0, "P56"},  {1, 22, "P2"},  {1, 27, "P50"}, {1, 29, "P44"},  {1, 45, "P31"},
    {1, 62, "P55"}, {1, 63, "P57"},
    {2, 0, "P72"},  {2, 17, "P100"}, {2, 30, "P213"}, {2, 31, "P210"}, {2, 48, "P238"},
    {2, 49, "P3"},  {2, 63, "P71"},
    {3, 0, "P54"},  {3, 20, "P3"},  {3, 24, "P7"},  {3, 30, "P43"},  {3, 31, "P1"},
    {3, 52, "P84"}, {3, 55, "P2"},  {3, 63, "P52"},
    {4, 0, "P45"},  {4, 27, "P48"}, {4, 30, "P2"},  {4, 31, "P83"},  {4, 62, "P44"},
    {4, 63, "P46"},
    {5, 0, "P37"},  {5, 30, "P125"}, {5, 31, "P55"}, {5, 50, "P137"}, {5, 51, "P8"},
    {5, 63, "P33"},
    {6, 0, "P73"},  {6, 8, "P60"},  {6, 15, "P53"}, {6, 32, "P200"}, {6, 47, "P240"},
    {6, 48, "P1"},  {6, 63, "P68"},
    {7, 0, "P113"}, {7, 29, "P165"}, {7, 30, "P35"}, {7, 31, "P34"}, {7, 59, "P105"},
    {7, 63, "P111"},
};

// The only lines not connected on their board.
const std::set<std::pair<int, int>> NotConnected = {
    {0, 27}, {0, 28}, {0, 29},
    {3, 25}, {3, 26}, {3, 27}, {3, 28}, {3, 29},
    {4, 28}, {4, 29},
};
} // namespace

TEST(BoardTables, BoardNamesInSelectorOrder)
{
    const char* expected[BoardCount] = {"XCS05/10", "XC9572/108", "XCV200", "FLEX10K10",
                                        "MAX7128S", "ACEX1K30",   "EP1C6",  "EP2C20"};
    for (int b = 0; b < BoardCount; ++b)
        EXPECT_STREQ(BoardNames[b], expected[b]) << "board " << b;
}

TEST(BoardTables, SpotCellsOfEveryBoard)
{
    std::set<int> boardsSeen;
    for (const Cell& c : SpotCells) {
        EXPECT_STREQ(PinNames[c.board][c.io], c.pin) << "board " << c.board << " IO" << c.io;
        boardsSeen.insert(c.board);
    }
    // Each of the BoardCount boards must have at least one spot cell.
    EXPECT_EQ(boardsSeen.size(), size_t(BoardCount));
}

// Every cell is "NC" exactly where the board leaves the line open, else "P" and a pin number
// that no other line of the same board uses.
TEST(BoardTables, NotConnectedCellsExactlyAndPinsDistinct)
{
    for (int b = 0; b < BoardCount; ++b) {
        std::set<std::string> pins;
        for (int io = 0; io < 64; ++io) {
            SCOPED_TRACE(testing::Message() << "board " << b << " IO" << io);
            const std::string cell = PinNames[b][io];
            // A line is NC exactly when it is in this set; an NC on any unlisted line fails the P
            // check below.
            if (NotConnected.count({b, io})) {
                EXPECT_EQ(cell, "NC");
                continue;
            }
            // A pin name is P followed by one to three digits, so 2 to 4 characters. The ASSERT
            // ends the test before cell[0] is read from a shorter string.
            ASSERT_GE(cell.size(), 2u);
            EXPECT_LE(cell.size(), 4u);
            EXPECT_EQ(cell[0], 'P');
            EXPECT_EQ(cell.find_first_not_of("0123456789", 1), std::string::npos);
            // insert returns false for a name already seen on this board.
            EXPECT_TRUE(pins.insert(cell).second) << cell << " used twice";
        }
    }
}

TEST(BoardTables, PinTextHasOneSpaceEachSide)
{
    Selection selection;
    for (int b = 0; b < BoardCount; ++b) {
        selection.setBoardIndex(b);
        for (int io = 0; io < 64; ++io) {
            // PinText takes the board from selection.boardIndex, which is set here through
            // setBoardIndex. With a four-character name the text is 6 long.
            const std::string text = PinText(io, selection.boardIndex);
            EXPECT_EQ(text, std::string(" ") + PinNames[b][io] + " ") << "board " << b << " IO" << io;
            EXPECT_LE(text.size(), 6u);
        }
    }
}
