#pragma once
// Opens a VCD or sigrok session file into one group of the capture, so a simulation of a design
// can be laid beside the same design captured on the box. Reading and putting are apart: the
// read runs on any thread (WaveOpenJob runs it off the window's), the capture changes only when
// a read has finished whole.
#include "files/wave_data.h"

#include <QString>

#include <cstdint>
#include <vector>

struct Capture;

// Files larger than this are refused before a byte is read.
constexpr int64_t MaxWaveFileBytes = int64_t(256) << 20;

// Reads the file's first eight 1-bit signals, resampled at periodNs, as `count` samples. The kind
// is told by the content (a zip archive is a sigrok session, anything else is read as VCD). False
// with why ("第 N 行: reason" where the reason has a line).
// With `chosen` (from the file's survey) those signals instead, channel k the k-th.
bool ReadWaveFile(const QString& path, int64_t periodNs, int32_t count, WaveImport& out, QString& why,
                  const WaveReadControl& control = {}, const std::vector<WaveSignal>& chosen = {});
// What the file offers, before it is read into a group (what the open dialog shows): a VCD is
// read whole, a session's directory and first samples. False with why, as ReadWaveFile.
bool SurveyWaveFile(const QString& path, WaveSurvey& out, QString& why, const WaveReadControl& control = {},
                    WaveReadCounters* counters = nullptr);
// Puts a read (at periodNs) of the file at `path` into page `group` (0 or 1) for the capture's
// sample count: the group is timed by that period and named after the file, and its shown
// channels after the file's signals (the others carry no name).
void PutWaveIntoGroup(Capture& capture, int group, const WaveImport& wave, int64_t periodNs, const QString& path);
// The message a failed open shows: the file, then why.
QString WaveOpenFailureText(const QString& path, const QString& why);

// Both at once, for the capture's sample count; the capture unchanged when the read fails.
bool OpenWaveIntoGroup(Capture& capture, int group, const QString& path, int64_t periodNs, QString& why);
