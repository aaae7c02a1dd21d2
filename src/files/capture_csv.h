#pragma once
// The capture as comma-separated values for spreadsheets and lab reports.
#include "files/wave_data.h"

#include <cstdint>
#include <string>

// A header line "time (s)" and the eight channel names (channel 0 first), then one line per
// sample: its time from the first sample in seconds, exact to the nanosecond, and the eight
// levels as 0 or 1. Lines end in CRLF, as spreadsheets expect.
std::string WriteCaptureCsv(const SampleGroup& group, int32_t count, int64_t periodNs);
