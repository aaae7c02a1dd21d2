#pragma once
// ROM image files for FPGA tools: Intel HEX, MIF, COE and Verilog $readmemh text. A file holds
// a block of bytes at file addresses 0..n-1; the editor places address 0 at the block's start.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rom {

enum class Format { IntelHex, Mif, Coe, Mem };

// The format a file name's extension names (.hex, .mif, .coe, .mem, any letter case).
std::optional<Format> FormatForName(const std::string& fileName);
// "Intel HEX (*.hex)|*.hex|..." for the file dialogs.
std::string DialogFilter();

std::string Write(Format format, const uint8_t* data, int size);

// What a reader found: the bytes the file gives, by file address.
struct Image {
    std::vector<uint8_t> data; // sized to the limit given to Read
    std::vector<bool> given;   // which addresses the file gives
    int count = 0;             // how many addresses the file gives
};

struct ReadResult {
    bool ok = false;
    int line = 0;       // where the first error lies (1-based); 0 when ok
    std::string reason; // what is wrong there
    Image image;
};

// Reads text in the given format; file addresses must lie below limit.
ReadResult Read(Format format, const std::string& text, int limit);

} // namespace rom
