#pragma once
// A design of the user's own for the simulated chip: Verilator turns the Verilog into C++, which
// is built once into a shared library, cached by the sources' content, and loaded with dlopen.
// Only `boxsim --design` comes here; the box without a design needs none of it.
#include "chip_model.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace boxsim::verilog {

struct DesignOptions {
    std::vector<std::string> sources;
    std::string top;       // the top module ("": Verilator finds the only one)
    std::string pinsFile;  // a .ucf or .qsf ("": ports by name only)
    int boardCode = 0;     // the board whose pin table turns pins into lines
    std::string cacheDir;  // "": DefaultCacheDir()
    std::string verilator = "verilator";
    std::string compiler = "c++";
};

// $BOXSIM_CACHE_DIR, else $XDG_CACHE_HOME/boxsim, else ~/.cache/boxsim.
std::string DefaultCacheDir();

// Builds the design (or takes it from the cache) and loads it with its ports mapped to the
// box's lines. nullptr with the reason in error: Verilator's own messages when the design does
// not translate, the compiler's when it does not build, or the port and pin that do not map.
// progress hears what is going on ("building ...") and Verilator's warnings.
std::shared_ptr<ChipModel> LoadDesign(const DesignOptions& options, std::string& error,
                                      const std::function<void(const std::string&)>& progress = {});

} // namespace boxsim::verilog
