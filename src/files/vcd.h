#pragma once
// Value change dump files of the captured samples, for other waveform viewers, and a small reader
// that checks what we write.
#include <cstdint>
#include <string>
#include <vector>

// One shown group: its name, its channel names (UTF-8), its samples, and whether it is shown
// collapsed (then it is also written as one 8-bit vector named after the group).
struct VcdGroup {
    std::string name;
    std::string channelNames[8];
    const uint8_t* samples = nullptr;
    bool bus = false;
};

// The timescale of a rate item and the ticks of one sample in it (VCD allows only 1, 10 or 100
// of a unit, so 20 ns is two ticks of 10 ns).
struct VcdTimescale {
    const char* text;
    int64_t ticksPerSample;
};
VcdTimescale VcdTimescaleFor(int rateIndex);

// The whole file: one scope per group, one 1-bit wire per channel, value changes only, and a
// final timestamp at the end of `count` samples.
std::string WriteVcd(const std::vector<VcdGroup>& groups, int32_t count, int rateIndex);

// A reference name as VCD allows it: no white space or control characters, not starting with '$';
// an empty name becomes `fallback`.
std::string VcdName(const std::string& name, const std::string& fallback);

// ---- reading ----
struct VcdVar {
    std::string scope; // dotted path of enclosing scopes
    std::string name;
    std::string id;
    int width = 1;
};
struct VcdChange {
    int64_t time;
    size_t var;     // index into vars
    uint64_t value; // x and z read as 0
};
struct VcdFile {
    std::string timescale; // as written, e.g. "10 ns"
    std::vector<VcdVar> vars;
    std::vector<VcdChange> changes; // in file order
    int64_t endTime = 0;            // the last timestamp
};
// False with a reason for anything it does not understand.
bool ReadVcd(const std::string& text, VcdFile& out, std::string& error);
// The value of var at each of count samples of ticksPerSample ticks (value at the sample's start).
std::vector<uint64_t> VcdSamples(const VcdFile& file, size_t var, int32_t count, int64_t ticksPerSample);
