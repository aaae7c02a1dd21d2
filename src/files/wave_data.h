#pragma once
// What the waveform files share: a group of eight sampled channels going out, eight signals
// coming in, and why a file could not be read.
#include <cstdint>
#include <string>
#include <vector>

// One group of the capture as the exports see it: its name, its channel names (UTF-8), its
// samples (bit k of a sample is channel k) and the period they were taken at (0: the period
// the writer is given for the whole file).
struct SampleGroup {
    std::string name;
    std::string channelNames[8];
    const uint8_t* samples = nullptr;
    int64_t periodNs = 0;
};

// The first eight 1-bit signals of a file, resampled at the capture's rate: bit k of each
// sample is signal k. Signals past `found` read 0.
struct WaveImport {
    int found = 0; // signals read, at most 8
    std::string names[8];
    std::vector<uint8_t> samples;
};

// Why a file could not be read; line 0 when the reason is not tied to a line of text.
struct ReadError {
    int line = 0;
    std::string reason;
};
