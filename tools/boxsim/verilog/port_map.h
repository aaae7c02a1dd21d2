#pragma once
// How the ports of a design meet the box's lines: by name (IO0..IO63, IO[h:l], CLK0/CLK1,
// TP[7:0]/TP0..TP7) or by a board's pin assignment (.ucf or .qsf) through its pin table.
#include <string>
#include <vector>

namespace boxsim::verilog {

enum class PortDir { In, Out, InOut };

// A port of the design as its model has it: bit b of the declared range [msb:lsb] is bit
// |b - lsb| of the model's storage.
struct PortInfo {
    std::string name;
    PortDir dir = PortDir::In;
    int msb = 0, lsb = 0;
};

// One pin assignment line of a .ucf or .qsf file.
struct PinAssignment {
    std::string port; // without the bit index
    int bit = -1;     // -1: a whole scalar port
    std::string pin;  // as written: "P40", "PIN_40"
    int lineNo = 0;
};

// Reads a .ucf (NET "led<0>" LOC = "P40";) or .qsf (set_location_assignment PIN_40 -to led[0])
// file, told apart by its statements. false with a reason (file and line) on a malformed one.
bool ReadPinFile(const std::string& path, std::vector<PinAssignment>& out, std::string& error);

enum class Role { Line, Clock, TestPoint };

// One bit of one port and what it meets.
struct BitBinding {
    int port = 0;    // index into the port list
    int bit = 0;     // storage bit
    Role role = Role::Line;
    int index = 0;   // IO line, clock 0/1 or test point 0..7
};

// Maps every port bit of the design. With a pin file (board 0..7, pinsPath naming it in
// messages) its assignments come first, then the names. false with a reason naming the port
// and the pin when a port reaches no line, a pin no line reaches, or two outputs drive a line.
bool MapPorts(const std::vector<PortInfo>& ports, const std::vector<PinAssignment>& pins, int board,
              const std::string& pinsPath, std::vector<BitBinding>& out, std::string& error);

// The assignments of a pin file that name no port bit of the design (a slip of the pen, or a
// port the design no longer has): "blink.ucf:3: 'ledd[0]' is no port of the design".
std::vector<std::string> UnusedPins(const std::vector<PortInfo>& ports, const std::vector<PinAssignment>& pins,
                                    const std::string& pinsPath);

// "IO40" for line 40.
std::string LineName(int line);

} // namespace boxsim::verilog
