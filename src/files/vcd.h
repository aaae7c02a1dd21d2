#pragma once
// Value change dump files: the captured samples for other waveform viewers, and a reader that
// checks what we write and opens a simulation's dump beside a capture.
#include "files/wave_data.h"

#include <cstdint>
#include <string>
#include <vector>

// The timescale of a rate item and the ticks of one sample in it (VCD allows only 1, 10 or 100
// of a unit, so 20 ns is two ticks of 10 ns).
struct VcdTimescale {
    const char* text;
    int64_t ticksPerSample;
};
VcdTimescale VcdTimescaleFor(int rateIndex);
// The coarsest timescale (1, 10 or 100 of a unit) in which every one of the periods is a whole
// number of ticks; ticksPerSample is that of the first period.
VcdTimescale VcdTimescaleForPeriods(const std::vector<int64_t>& periodsNs);

// The whole file: one scope per group, one 1-bit wire per channel, value changes only, and a
// final timestamp at the end of the longest group's `count` samples. Each group is timed by its
// own period (the rate item's for a group without one), on one timescale that fits them all. With `vectors` each group is also written as
// one 8-bit vector named after it; that is only on request, because libsigrok 0.5 (sigrok-cli,
// PulseView) stops reading at the first multi-bit value.
std::string WriteVcd(const std::vector<SampleGroup>& groups, int32_t count, int rateIndex,
                     bool vectors = false);

// A reference name as VCD allows it: no white space or control characters, not starting with '$';
// an empty name becomes `fallback`.
std::string VcdName(const std::string& name, const std::string& fallback);

// ---- reading ----
struct VcdVar {
    std::string scope; // dotted path of enclosing scopes
    std::string name;
    std::string id;
    int width = 1;
    bool real = false; // declared `real`: its values are numbers, not levels
    // The first var of this identifier: a simulator declares one net in every scope it passes
    // through under one identifier, and their changes are recorded against that first var.
    size_t signal = 0;
};
struct VcdChange {
    int64_t time;
    size_t var;     // index into vars
    uint64_t value; // x and z read as 0
};
struct VcdFile {
    std::string timescale; // as written, e.g. "10 ns"
    int64_t tickFs = 1000000; // one tick of the timescale in femtoseconds (1 ns when none is given)
    std::vector<VcdVar> vars;
    std::vector<VcdChange> changes; // in file order
    int64_t endTime = 0;            // the last timestamp
};
// Everything in the file (for checking what we write: it keeps every change). False with the
// line and a reason for anything it does not understand.
bool ReadVcd(const std::string& text, VcdFile& out, ReadError& error);
// The value of var at each of count samples of ticksPerSample ticks (value at the sample's start).
std::vector<uint64_t> VcdSamples(const VcdFile& file, size_t var, int32_t count, int64_t ticksPerSample);

// The first eight 1-bit signals of a VCD file (one per identifier, in the order declared; real
// variables are skipped and named in the notes), as `count` (at most 32,768) samples of periodNs
// each from time 0: a sample takes the value at its start; x and z read 0; past the file's end
// the last values hold. The file is read only until the last sample is filled, and no name is
// kept twice. False, with the line and reason, for a file it cannot read, one beyond the bounds
// in wave_data.h, or one without a 1-bit signal.
// With `chosen` (signals a survey offered, at most eight) those signals instead, channel k the
// k-th, a vector's bit as one channel. A cut file's notes say where it was cut.
bool ImportVcd(WaveSource& source, int64_t periodNs, int32_t count, WaveImport& out, ReadError& error,
               const WaveReadControl& control, const std::vector<WaveSignal>& chosen = {});
bool ImportVcd(const std::string& text, int64_t periodNs, int32_t count, WaveImport& out, ReadError& error);

// What a VCD file offers, read whole: its logic signals (one per identifier, in the order
// declared; a vector bit by bit, named after its declared range, "cnt[0]"), how fast each
// changes, the finest step between two instants and where the file ends; real variables are
// counted as skipped. Work follows the file's bytes, memory the signals offered (at most
// MaxOfferedSignals). False with the line and reason, as ImportVcd.
bool SurveyVcd(WaveSource& source, WaveSurvey& out, ReadError& error, const WaveReadControl& control = {},
               WaveReadCounters* counters = nullptr);
bool SurveyVcd(const std::string& text, WaveSurvey& out, ReadError& error);
