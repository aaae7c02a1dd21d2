// The simulated box keeps its own copy of the plug-in boards' pin tables, so that a mistake in
// the program's table cannot hide on both sides; the two copies must still say the same.
#include "model/resources/board_tables.h"
#include "pin_tables.h"

#include <gtest/gtest.h>

#include <string_view>

TEST(BoxsimPinTables, AgreeWithTheProgramsOnEveryBoardAndLine)
{
    static_assert(boxsim::verilog::BoardCount == BoardCount);
    for (int board = 0; board < BoardCount; ++board) {
        EXPECT_EQ(std::string_view(boxsim::verilog::BoardNames[board]), std::string_view(BoardNames[board]))
            << "board " << board;
        for (int io = 0; io < 64; ++io)
            EXPECT_EQ(std::string_view(boxsim::verilog::PinNames[board][io]), std::string_view(PinNames[board][io]))
                << BoardNames[board] << " IO" << io;
    }
}
