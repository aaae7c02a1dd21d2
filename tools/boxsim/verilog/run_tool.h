#pragma once
// Runs a tool (Verilator, the C++ compiler) and collects what it says. Its standard output and
// standard error are read apart: a warning on stderr (a locale the machine lacks, say) must
// never end up in an answer read from stdout.
#include <string>
#include <vector>

namespace boxsim::verilog {

struct ToolOutput {
    std::string out; // standard output
    std::string err; // standard error
    // Both, errors first, for a message to the user.
    std::string all() const { return err + out; }
};

// Runs argv (argv[0] looked up on PATH) with LANG and LC_ALL set to C.UTF-8, so what it
// prints does not depend on the user's locale; the exit status, -1 when it could not run.
int RunTool(const std::vector<std::string>& argv, ToolOutput& output);

} // namespace boxsim::verilog
