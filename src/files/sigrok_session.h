#pragma once
// sigrok session files (.sr), which PulseView and sigrok-cli open directly: a zip archive with
// "version" (2), "metadata" (an INI text naming the channels and the sample rate) and the samples
// in "logic-1-1", "logic-1-2"... (unitsize bytes per sample, channel n at bit n-1).
#include "files/wave_data.h"

#include <cstdint>
#include <string>
#include <vector>

// The whole archive for `count` samples of each group, each taken at its own period (periodNs
// for a group without one): channel k of group g is probe 8g+k+1, named after the channel (names
// made unique). Groups of different periods are written at the finest period dividing them all,
// each sample repeated to cover its own time. False with the reason (libzip's, or that the
// periods differ too much to write in one session).
bool WriteSigrokSession(const std::vector<SampleGroup>& groups, int32_t count, int64_t periodNs,
                        std::vector<uint8_t>& out, std::string& error);

// The sample rate as the metadata writes it: "50 MHz", "100 kHz", "1 kHz".
std::string SigrokRateText(int64_t periodNs);

// The first eight logic channels of an archive, resampled to `count` (at most 32,768) samples
// of periodNs each (a sample takes the file's sample in force at its start; past the file's end
// the last one holds). Only the file's first 32,768 samples are inflated (the notes say so when
// it holds more), and the version and metadata members are refused when larger than a real one.
// False, with the reason (and the metadata line where there is one), otherwise.
// With `chosen` (channels a survey offered, at most eight) those channels instead, channel k the
// k-th.
bool ImportSigrokSession(const uint8_t* data, size_t size, int64_t periodNs, int32_t count,
                         WaveImport& out, ReadError& error, const WaveReadControl& control = {},
                         const std::vector<WaveSignal>& chosen = {});
// The same straight from an open file (the descriptor stays the caller's), reading only the
// archive's directory and the members it inflates.
bool ImportSigrokSessionFile(int fd, int64_t periodNs, int32_t count, WaveImport& out, ReadError& error,
                             const WaveReadControl& control = {}, const std::vector<WaveSignal>& chosen = {});

// What an archive offers: its logic channels (named by the metadata, keyed by probe number),
// how fast each changes over the samples a read would take (the first 32,768), its rate as the
// step, its length as its directory gives it; analog channels are counted as skipped.
bool SurveySigrokSession(const uint8_t* data, size_t size, WaveSurvey& out, ReadError& error,
                         const WaveReadControl& control = {}, WaveReadCounters* counters = nullptr);
bool SurveySigrokSessionFile(int fd, WaveSurvey& out, ReadError& error, const WaveReadControl& control = {},
                             WaveReadCounters* counters = nullptr);
