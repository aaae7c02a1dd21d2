// How a design's ports meet the box's lines: the pin files and the mapping, without Verilator.
#include "port_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace boxsim::verilog;

// Writes text to a file under /tmp whose name carries this process's pid and the given name, so
// separate test processes do not collide. The temporary ofstream closes at the end of the
// statement, so the file is complete before its path is returned. The same name in one process
// overwrites the earlier file.
std::string WriteTemp(const std::string& name, const std::string& text)
{
    const std::string path = "/tmp/boxsim-pins-" + std::to_string(getpid()) + "-" + name;
    std::ofstream(path) << text;
    return path;
}

// Defaults of msb = lsb = 0 make a one-bit port; Out below does the same with PortDir::Out.
PortInfo In(const std::string& name, int msb = 0, int lsb = 0)
{
    return {name, PortDir::In, msb, lsb};
}

PortInfo Out(const std::string& name, int msb = 0, int lsb = 0)
{
    return {name, PortDir::Out, msb, lsb};
}

} // namespace

TEST(PinFile, ReadsTheWaysStudentsWriteAssignments)
{
    struct Case {
        const char* name;
        const char* text;
        std::string port;
        int bit;
        std::string pin;
    };
    // Each text holds one assignment, in either UCF (NET … LOC) or QSF (set_location_assignment)
    // form. The forms vary in quotes, keyword case, trailing attributes, comments and escaped
    // brackets. Bit -1 is expected where the port is written without an index, as with "key". The
    // pin keeps the case it was written in, as "p41".
    const Case cases[] = {
        {"a.ucf", "NET \"led<0>\" LOC = \"P40\";\n", "led", 0, "P40"},
        {"b.ucf", "net led<7> loc=p41 | IOSTANDARD = LVCMOS33;\n", "led", 7, "p41"},
        {"c.ucf", "# a comment\nNET \"key\" LOC = \"P23\"; # K0\n", "key", -1, "P23"},
        {"d.ucf", "NET \"d[3]\" LOC = \"P8\";\n", "d", 3, "P8"},
        {"a.qsf", "set_location_assignment PIN_40 -to led[0]\n", "led", 0, "PIN_40"},
        {"b.qsf", "set_location_assignment PIN_41 -to \"led[12]\"\n", "led", 12, "PIN_41"},
        {"c.qsf", "set_global_assignment -name FAMILY Cyclone\nset_location_assignment PIN_7 -to led\\[2\\]\n", "led", 2, "PIN_7"},
        {"d.qsf", "set_location_assignment PIN_233 -to key\n", "key", -1, "PIN_233"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<PinAssignment> pins;
        std::string error;
        ASSERT_TRUE(ReadPinFile(WriteTemp(c.name, c.text), pins, error)) << error;
        // Comment lines and other assignment kinds must add no entry, so each text yields exactly
        // one.
        ASSERT_EQ(pins.size(), 1u);
        EXPECT_EQ(pins[0].port, c.port);
        EXPECT_EQ(pins[0].bit, c.bit);
        EXPECT_EQ(pins[0].pin, c.pin);
    }
}

TEST(PinFile, AMalformedAssignmentNamesItsLine)
{
    std::vector<PinAssignment> pins;
    std::string error;
    // The first line is accepted; the pin "X-Y" on the second must make the read fail.
    const std::string path = WriteTemp("bad.ucf", "NET \"a\" LOC = \"P1\";\nNET \"b\" LOC = \"X-Y\";\n");
    EXPECT_FALSE(ReadPinFile(path, pins, error));
    // The error must point at the file and line as "path:2", not only say that something failed.
    EXPECT_NE(error.find(path + ":2"), std::string::npos) << error;
    EXPECT_FALSE(ReadPinFile("/nonexistent/pins.ucf", pins, error));
}

TEST(PortMap, NamesMeetTheirLinesClocksAndTestPoints)
{
    // Board -1 with no pin assignments maps by name alone. Names match whatever their case:
    // CLK0/clk1 become clocks, IO[43:40], io7 and Io63 become lines, and TP[7:0] becomes test
    // points.
    const std::vector<PortInfo> ports{In("CLK0"), In("clk1"), In("IO", 43, 40), Out("io7"), Out("Io63"),
                                      Out("TP", 7, 0), Out("tp0_unused_is_no_tp", 0, 0)};
    std::vector<BitBinding> out;
    std::string error;
    // The last port reaches nothing: the whole mapping fails, naming it.
    EXPECT_FALSE(MapPorts(ports, {}, -1, "", out, error));
    EXPECT_NE(error.find("'tp0_unused_is_no_tp'"), std::string::npos) << error;

    const std::vector<PortInfo> good(ports.begin(), ports.end() - 1);
    ASSERT_TRUE(MapPorts(good, {}, -1, "", out, error)) << error;
    struct Want {
        int port, bit;
        Role role;
        int index;
    };
    const Want want[] = {{0, 0, Role::Clock, 0},     {1, 0, Role::Clock, 1},     {2, 0, Role::Line, 40},
                         {2, 3, Role::Line, 43},     {3, 0, Role::Line, 7},      {4, 0, Role::Line, 63},
                         {5, 0, Role::TestPoint, 0}, {5, 7, Role::TestPoint, 7}};
    for (const Want& w : want) {
        SCOPED_TRACE(ports[size_t(w.port)].name + " bit " + std::to_string(w.bit));
        bool found = false;
        for (const BitBinding& b : out)
            if (b.port == w.port && b.bit == w.bit) {
                found = true;
                EXPECT_EQ(b.role, w.role);
                EXPECT_EQ(b.index, w.index);
            }
        EXPECT_TRUE(found);
    }
    // One binding per bit: 2 clocks, 4 bits of IO[43:40], io7 and Io63, and 8 bits of TP.
    EXPECT_EQ(out.size(), 2u + 4u + 2u + 8u);
}

TEST(PortMap, AnAscendingVectorKeepsItsBitNumbers)
{
    // [0:3]: bit 0 is the leftmost, bit 3 of the model's storage; [40:41] by name the same way.
    struct Case {
        PortInfo port;
        std::vector<PinAssignment> pins;
        int declaredBit, storageBit, line;
    };
    // The storage bit is the distance from lsb. For a[0:3], bit 0 is 3 from lsb 3, so storage bit
    // 3; board 0 puts P69 on IO8. For IO[40:41], 40 is 1 from 41; for IO[41:40], 40 is storage bit
    // 0.
    const Case cases[] = {
        {{"a", PortDir::In, 0, 3}, {{"a", 0, "P69", 1}, {"a", 1, "P68", 2}, {"a", 2, "P70", 3}, {"a", 3, "P72", 4}}, 0, 3, 8},
        {{"IO", PortDir::In, 40, 41}, {}, 40, 1, 40},
        {{"IO", PortDir::In, 41, 40}, {}, 40, 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port.name);
        std::vector<BitBinding> out;
        std::string error;
        // The last two cases give board 0 but no pins, so their lines come from the port name IO.
        ASSERT_TRUE(MapPorts({c.port}, c.pins, 0, "x.ucf", out, error)) << error;
        bool found = false;
        for (const BitBinding& b : out)
            if (b.index == c.line) {
                found = true;
                EXPECT_EQ(b.bit, c.storageBit);
            }
        EXPECT_TRUE(found);
    }
}

TEST(PortMap, PinsBecomeLinesThroughTheBoardsTable)
{
    // Board 0 (XCS05/10): P69 is IO8, P23 is IO40. Board 6 (EP1C6): PIN_60 is IO8.
    struct Case {
        int board;
        std::vector<PinAssignment> pins;
        int ledLine, keyLine;
    };
    const Case cases[] = {
        {0, {{"led", 0, "P69", 1}, {"key", -1, "P23", 2}}, 8, 40},
        {6, {{"led", 0, "PIN_60", 1}, {"key", -1, "PIN_233", 2}}, 8, 40},
        {0, {{"LED", 0, "p69", 1}, {"KEY", -1, "p23", 2}}, 8, 40}, // names in another case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board);
        std::vector<BitBinding> out;
        std::string error;
        // The checks below rely on out following the order of the ports: led first, then key.
        ASSERT_TRUE(MapPorts({Out("led", 0, 0), In("key")}, c.pins, c.board, "x.ucf", out, error)) << error;
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].index, c.ledLine);
        EXPECT_EQ(out[1].index, c.keyLine);
    }
}

TEST(PortMap, AnAssignmentNamingNoPortIsNoted)
{
    const std::vector<PortInfo> ports{Out("led", 7, 0), In("key")};
    // Only the second and third assignments name no port: led has no bit 8, and there is no port
    // ledd. "KEY" matches key despite its case, and bit 0 of the one-bit key is accepted.
    const std::vector<PinAssignment> pins{{"led", 7, "P1", 1}, {"led", 8, "P2", 2}, {"ledd", 0, "P3", 3},
                                          {"KEY", -1, "P4", 4}, {"key", 0, "P5", 5}};
    // Notes follow the order of the assignments, each naming the file, the assignment's line and
    // the port with its bit.
    EXPECT_EQ(UnusedPins(ports, pins, "x.ucf"),
              (std::vector<std::string>{"x.ucf:2: 'led[8]' is no port of the design",
                                        "x.ucf:3: 'ledd[0]' is no port of the design"}));
}

TEST(PortMap, EveryMisfitIsAnErrorNamingThePortAndThePin)
{
    struct Case {
        const char* what;
        std::vector<PortInfo> ports;
        std::vector<PinAssignment> pins;
        int board;
        std::vector<std::string> mentions;
    };
    // Each case lists pieces the error text must all contain. The failure must name both the port
    // and the pin, and on a wrong board the option to set it. Board -1 means name-only mapping
    // with no pin table.
    const Case cases[] = {
        {"a port with no line", {In("CLK0"), Out("led", 1, 0)}, {{"led", 0, "P69", 3}}, 0, {"'led[1]'", "reaches no line"}},
        {"a pin no line reaches", {Out("led", 1, 0)}, {{"led", 0, "P69", 3}, {"led", 1, "P999", 4}}, 0,
         {"pin P999", "'led[1]'", "x.ucf:4", "XCS05/10"}},
        {"a not-connected pin", {Out("x")}, {{"x", -1, "P1", 1}}, 0, {"pin P1", "'x'"}},
        {"two drivers on a pin", {Out("led", 1, 0)}, {{"led", 0, "P69", 3}, {"led", 1, "P69", 4}}, 0,
         {"IO8", "P69", "two drivers", "'led[0]'", "'led[1]'"}},
        {"two drivers by name", {Out("IO", 9, 8), Out("IO9")}, {}, -1, {"IO9", "two drivers", "'IO[9]'", "'IO9'"}},
        {"two drivers of a test point", {Out("TP", 1, 0), Out("TP1")}, {}, -1, {"TP1", "two drivers"}},
        {"a clock as an output", {Out("CLK0")}, {}, -1, {"'CLK0'", "input"}},
        {"a test point as an input", {In("TP", 7, 0)}, {}, -1, {"'TP'", "output"}},
        {"an inout port", {{"bus", PortDir::InOut, 7, 0}}, {}, -1, {"'bus'", "inout"}},
        {"a line beyond IO63", {In("IO", 64, 60)}, {}, -1, {"'IO[64]'"}},
        {"a pin file without a board", {Out("x")}, {{"x", -1, "P40", 1}}, 9, {"--board-code"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BitBinding> out;
        std::string error;
        // Only the failure and the text of the error are checked; out is not looked at.
        EXPECT_FALSE(MapPorts(c.ports, c.pins, c.board, "x.ucf", out, error));
        for (const std::string& m : c.mentions)
            EXPECT_NE(error.find(m), std::string::npos) << "'" << m << "' not in: " << error;
    }
}
