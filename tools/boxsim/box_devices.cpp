/*
 * Computes the levels the box's external devices put on the 64 IO lines at a given time, and keeps
 * and parses lines forced to fixed levels. DriveDevices derives every signal from the elapsed time
 * alone, by integer division into cycles and phases, so the same t always gives the same levels.
 * ForcedLines holds a mask word and a level word that Apply lays over an IO image. ParseForced
 * fills a ForcedLines from a comma list and changes the caller's set only when every item is
 * valid.
 */
#include "box_devices.h"

#include <cctype>
#include <sstream>

namespace boxsim {

namespace {
// Sets or clears bit line%8 of byte line/8; the line must be 0..63, since the index is used as
// given.
void Set(std::array<uint8_t, 8>& io, int line, bool level)
{
    if (level)
        io[size_t(line / 8)] |= uint8_t(1u << (line % 8));
    else
        io[size_t(line / 8)] &= uint8_t(~(1u << (line % 8)));
}

// One millisecond in nanoseconds, for the device timings written in milliseconds.
constexpr int64_t Ms = 1'000'000;
} // namespace

uint8_t MatrixPattern(int row)
{
    static const uint8_t face[8] = {0x3C, 0x42, 0xA5, 0x81, 0xA5, 0x99, 0x42, 0x3C};
    // row & 7 keeps any row, negative ones included, inside the eight entries; e.g. row 9 gives
    // entry 1.
    return face[row & 7];
}

void DriveDevices(uint8_t devices, int64_t t, const uint8_t* memory, std::array<uint8_t, 8>& io)
{
    // A negative time counts as the clock start, so the divisions below never give negative cycle
    // numbers or phases.
    if (t < 0)
        t = 0;
    // Speaker tone bursts.
    const bool sounding = (t / 500 / Ms) % 2 == 0;
    // Bursts alternate every 500 ms, sounding while t/500 ms is even; inside a burst IO7 toggles
    // every ToneHalfNs, e.g. t = 120 ms is in burst 0 and half-period 2, so IO7 is low.
    Set(io, 7, sounding && (t / ToneHalfNs) % 2 == 1);

    if (devices & DevParallelAD) {
        // n counts conversions and phase is the time inside the current one; the data byte n*8 is
        // cut to 8 bits, so the ramp wraps after 32 conversions.
        const int64_t n = t / ConversionNs;
        const int64_t phase = t % ConversionNs;
        io[6] = uint8_t(n * 8);                  // IO48..IO55
        Set(io, 37, phase < 50 * Ms);            // START
        Set(io, 38, !(phase >= 50 * Ms && phase < 200 * Ms)); // EOC
        Set(io, 39, (t / (75 * Ms)) % 2 == 1);   // CLOCK
        Set(io, 34, phase >= 250 * Ms);          // OE
    }
    if (devices & DevMatrix) {
        // The row advances every MatrixRowNs and wraps after eight; the single bit set in byte 1
        // selects IO8+row, and byte 7 carries that row's columns.
        const int row = int((t / MatrixRowNs) % 8);
        io[1] = uint8_t(1u << row);
        io[7] = MatrixPattern(row);
    }
    // Runs after the matrix, so with both enabled the memory's address and data replace the
    // matrix's values in bytes 1 and 7.
    if (devices & DevMemory) {
        const int64_t n = t / MemoryCycleNs;
        const bool firstHalf = t % MemoryCycleNs < MemoryCycleNs / 2;
        // On RAM the odd-numbered accesses are writes; with DevRom set none are.
        const bool write = !(devices & DevRom) && n % 2 == 1;
        // The address wraps at 32768, the size of the memory read below, so memory[address] stays
        // in range.
        const uint16_t address = uint16_t(n % 32768);
        // Bit 7 of byte 0 (IO7, the speaker) is kept while IO0..IO6 take address bits 14..8.
        io[0] = uint8_t((io[0] & 0x80) | ((address >> 8) & 0x7F));
        io[7] = uint8_t(address & 0xFF);
        io[1] = memory[address];
        Set(io, 16, !(firstHalf && !write)); // RD
        Set(io, 17, !(firstHalf && write));  // WR
    }
}

void ForcedLines::Force(int line, bool level)
{
    // Lines outside 0..63 are ignored, leaving the set unchanged.
    if (line < 0 || line > 63)
        return;
    // Forcing a line again replaces its earlier level; its mask bit simply stays set.
    mask |= uint64_t(1) << line;
    if (level)
        levels |= uint64_t(1) << line;
    else
        levels &= ~(uint64_t(1) << line);
}

void ForcedLines::ForceByte(int group, uint8_t value)
{
    if (group < 0 || group > 7)
        return;
    // Bit b of value becomes the level of IO 8g+b; e.g. group 4 with value 0x20 forces IO32..IO39
    // with only IO37 high.
    for (int b = 0; b < 8; ++b)
        Force(8 * group + b, (value >> b) & 1);
}

void ForcedLines::Apply(std::array<uint8_t, 8>& io) const
{
    for (int g = 0; g < 8; ++g) {
        // Forced bits of group g take their level from levels; unforced bits keep what io already
        // had.
        const uint8_t m = uint8_t(mask >> (8 * g));
        const uint8_t v = uint8_t(levels >> (8 * g));
        io[size_t(g)] = uint8_t((io[size_t(g)] & ~m) | (v & m));
    }
}

bool ParseForced(const std::string& text, ForcedLines& out, std::string& error)
{
    std::stringstream list(text);
    std::string item;
    // Works on a copy, so a bad item leaves out exactly as it was, even when earlier items were
    // good.
    ForcedLines result = out;
    while (std::getline(list, item, ',')) {
        if (item.empty())
            continue;
        const size_t eq = item.find('=');
        const std::string name = item.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
        // Accepts only a non-empty run of digits of the base (hex digits for 16, decimal digits
        // for 10), so signs and spaces are refused before stol sees them.
        auto number = [](const std::string& s, int base, long& v) {
            if (s.empty())
                return false;
            for (char c : s)
                if (!std::isxdigit(static_cast<unsigned char>(c)) || (base == 10 && !std::isdigit(static_cast<unsigned char>(c))))
                    return false;
            v = std::stol(s, nullptr, base);
            return true;
        };
        long n = 0, v = 0;
        // IOn=0|1: n is decimal and at most 63, and the level is exactly "0" or "1"; e.g. "io7=1"
        // forces IO7 high.
        if (name.size() > 2 && (name[0] == 'I' || name[0] == 'i') && (name[1] == 'O' || name[1] == 'o') &&
            number(name.substr(2), 10, n) && n <= 63 && (value == "0" || value == "1")) {
            result.Force(int(n), value == "1");
        } else if (name.size() == 2 && (name[0] == 'B' || name[0] == 'b') && number(name.substr(1), 10, n) &&
                   n <= 7) {
            std::string hex = value;
            if (!hex.empty() && (hex.back() == 'H' || hex.back() == 'h'))
                hex.pop_back();
            if (hex.size() > 2 || !number(hex, 16, v)) {
                error = "bad level in '" + item + "'";
                return false;
            }
            result.ForceByte(int(n), uint8_t(v));
        } else {
            error = "bad forced line '" + item + "' (IOn=0|1 or Bg=XXH)";
            return false;
        }
    }
    // Only reached when every item was valid.
    out = result;
    return true;
}

} // namespace boxsim
