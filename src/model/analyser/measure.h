#pragma once
// What the waveform window reads off a capture: times with units, the time ruler's ticks, and
// the measurements of one channel between the markers. Plain numbers, no widgets.
#include "model/analyser/steps.h"

#include <cstdint>
#include <string>

// ---- times ------------------------------------------------------------------------------------
// Units of a time text: 0 ns, 1 µs, 2 ms, 3 s.
constexpr int TimeUnitCount = 4;
// Nanoseconds in one unit.
int64_t TimeUnitNs(int unit);
// The largest unit that `ns` (taken as its size) fills at least once; ns for 0.
int TimeUnitFor(int64_t ns);
// ns in `unit` with `decimals` digits after the point: "-1.50 ms".
std::string TimeLabel(int64_t ns, int unit, int decimals);
// ns exactly, in the largest unit it fills, trailing zeros dropped: "30.144 ms", "20 ns", "0 s".
std::string TimeText(int64_t ns);

// A marker's read-out, its time from the trigger: "M1: 266.24 ms", followed by " (无数据)" when
// the marker stands outside the samples (0..sampleCount-1), so a time past the data says so.
std::string MarkerReadout(const std::string& name, int64_t sample, int64_t triggerSample, int64_t periodNs,
                          int64_t sampleCount);

// ---- the time ruler ---------------------------------------------------------------------------
// The ruler's tick spacing: the first of 1, 2, 5, 10, 20, 50 ... ns that is at least
// minPixels * nsPerPixel, so labels minPixels apart never meet.
int64_t RulerStepNs(double nsPerPixel, int minPixels);
// Unit and decimals shared by every label of a ruler: the unit of the largest time it shows
// (maxNs), and enough decimals in it that neighbouring labels always differ.
struct RulerFormat {
    int unit = 0;
    int decimals = 0;
};
RulerFormat RulerFormatFor(int64_t stepNs, int64_t maxNs);

// ---- frequencies ------------------------------------------------------------------------------
// Four significant digits and a unit: "5.000 kHz", "500.0 Hz", "12.50 MHz".
std::string FrequencyUnitText(double hz);
// The sample rate of a period: "1MHz", "100kHz", "50MHz".
std::string RateText(int64_t periodNs);

// ---- one channel between the markers ----------------------------------------------------------
// Edges count between samples lo..hi: a change from sample s-1 to s with lo < s <= hi. Pulses
// are only whole ones (an edge at each end inside the span); periods run from the first to
// the last rising edge, so a span that cuts a period does not bias the frequency. The span
// ends at the page's last sample, wherever hi is.
struct ChannelMeasurement {
    int64_t rising = 0, falling = 0;
    // From the first to the last rising edge, in samples: (rising - 1) whole periods.
    int64_t periodsSpan = 0;
    int64_t periods = 0; // 0: fewer than two rising edges, no period
    int64_t highInPeriods = 0; // samples high between the first and the last rising edge
    // Whole pulses in samples; 0 when there is none.
    int64_t shortestHigh = 0, longestHigh = 0, shortestLow = 0, longestLow = 0;

    bool hasPeriod() const { return periods > 0; }
    double periodSamples() const { return periods ? double(periodsSpan) / double(periods) : 0; }
    double duty() const { return periodsSpan ? double(highInPeriods) / double(periodsSpan) : 0; }
};
ChannelMeasurement MeasureChannel(const SamplePage& page, int channel, int32_t lo, int32_t hi);

// ---- one channel of a group, timed by that group ------------------------------------------------
struct Capture;
// A group's page: its valid samples.
SamplePage GroupPage(const Capture& capture, int group);
// The pop-up menu's measurements of one channel of `group` between samples lo and hi: counted
// on that group's samples and timed by that group's own period.
struct ChannelReadings {
    ChannelMeasurement counts;
    std::string frequency, period, duty; // empty without two rising edges
    std::string highPulses, lowPulses;   // "最短 100 µs · 最长 100 µs"; empty without a whole pulse
};
ChannelReadings ReadChannel(const Capture& capture, int group, int channel, int32_t lo, int32_t hi);

// ---- a group drawn on group 0's time axis -------------------------------------------------------
// Group `group`'s page standing on group 0's time axis (the window's): reading axis sample i gives
// the group's sample in force at time i x period0, and the step lists draw it at its own period
// (see SamplePage). A group at group 0's period is its own page.
SamplePage GroupOnMainAxis(const Capture& capture, int group);
// ReadChannel between two samples of group 0's axis (the markers'): the group's own samples
// from the one in force at lo's time to the one in force at hi's.
ChannelReadings ReadChannelOnMainAxis(const Capture& capture, int group, int channel, int32_t lo, int32_t hi);
// Beside the backup group when the two groups' rates differ: "本组 1MHz · 主组 10MHz".
std::string GroupRateNote(const Capture& capture);
