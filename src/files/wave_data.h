#pragma once
// What the waveform files share: a group of eight sampled channels going out, eight signals
// coming in, and why a file could not be read.
#include "model/analyser/wave_choice.h"

#include <atomic>
#include <cstdint>
#include <functional>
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

// Bounds every reader keeps to, whatever a file declares: work and memory follow what is kept.
constexpr int32_t MaxWaveSamples = 32768;       // samples kept of the chosen signals
constexpr size_t MaxWaveNameBytes = 1024;       // one name, scope or identifier
constexpr size_t MaxWaveSignals = 65536;        // declared signals (and scopes)
constexpr uint64_t MaxWaveKeptBytes = 64u << 20; // names, identifiers and samples together

// What a read spent, counted by the reader itself (tests hold readers to these, not to time).
struct WaveReadCounters {
    uint64_t bytesRead = 0; // bytes of text scanned, or inflated out of an archive
    uint64_t bytesKept = 0; // the most the reader held at once
};

// How a caller follows a read and stops it: progress in percent (from the reading thread), and a
// flag that, once set, ends the read with the reason "已取消".
struct WaveReadControl {
    std::function<void(int percent)> progress;
    const std::atomic<bool>* cancel = nullptr;
};

// Eight signals of a file (those chosen, or else its first eight 1-bit signals), resampled at
// the capture's rate: bit k of each sample is signal k. Signals past `found` read 0.
struct WaveImport {
    int found = 0; // signals read, at most 8
    std::string names[8];
    std::vector<uint8_t> samples;
    // What an open dialog shows before the window takes it.
    size_t declared = 0;  // signals the file declares (vectors once, real ones too)
    int64_t stepFs = 0;   // the file's finest time step in femtoseconds (0: not known)
    bool cut = false;     // the file goes on past the samples kept
    std::vector<std::string> notes; // what was left out, and why
    WaveReadCounters counters;
};

// A source of bytes for a reader: fills up to n bytes and returns how many (0 at the end, -1 on
// an error), and the whole size when known (for progress), else -1.
struct WaveSource {
    std::function<int64_t(char* into, size_t n)> read;
    int64_t size = -1;
};
// A source over bytes in memory (which must outlive it).
WaveSource MemorySource(const char* data, size_t size);

// Why a file could not be read; line 0 when the reason is not tied to a line of text.
struct ReadError {
    int line = 0;
    std::string reason;
};
