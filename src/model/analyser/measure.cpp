/*
 * Turns nanosecond times and sample periods into display text and measures one logic channel of a
 * capture. The time helpers pick a unit among ns, µs, ms and s and format with integer arithmetic.
 * MeasureChannel walks a range of one page, counting edges, pulse widths and whole periods.
 * ReadChannel formats those counts with the group's sample period, and the main-axis variants
 * first convert the bounds through the group's page.
 */
#include "model/analyser/measure.h"

#include "model/analyser/sample_store.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {
constexpr int64_t UnitNs[TimeUnitCount] = {1, 1000, 1000000, 1000000000};
constexpr const char* UnitName[TimeUnitCount] = {"ns", "µs", "ms", "s"};
} // namespace

int64_t TimeUnitNs(int unit) { return UnitNs[unit < 0 ? 0 : unit >= TimeUnitCount ? TimeUnitCount - 1 : unit]; }

int TimeUnitFor(int64_t ns)
{
    const int64_t a = ns < 0 ? -ns : ns;
    if (a == 0)
        return 0;
    int unit = 0;
    // Picks the largest unit not above |ns|: 1500000 ns gives unit 2, ms.
    while (unit + 1 < TimeUnitCount && a >= UnitNs[unit + 1])
        ++unit;
    return unit;
}

std::string TimeLabel(int64_t ns, int unit, int decimals)
{
    const int64_t per = TimeUnitNs(unit);
    const bool negative = ns < 0;
    const uint64_t a = uint64_t(negative ? -ns : ns);
    // Whole numbers, so a label never shows a rounding error of a double.
    uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // a / per rounded to `decimals` digits: a * scale / per, half up.
    const uint64_t scaled = (a * scale * 2 + uint64_t(per)) / (2 * uint64_t(per));
    std::string text = negative && scaled != 0 ? "-" : "";
    text += std::to_string(scaled / scale);
    if (decimals > 0) {
        std::string frac = std::to_string(scaled % scale);
        text += "." + std::string(size_t(decimals) - frac.size(), '0') + frac;
    }
    return text + " " + UnitName[unit < 0 ? 0 : unit >= TimeUnitCount ? TimeUnitCount - 1 : unit];
}

std::string TimeText(int64_t ns)
{
    if (ns == 0)
        return "0 s";
    const int unit = TimeUnitFor(ns);
    int decimals = 0;
    // Adds one decimal for each digit the remainder still needs, at most as many as the unit has:
    // 1500000 ns gives ms with one decimal, 1.5 ms.
    for (int64_t rest = std::llabs(ns) % UnitNs[unit], per = UnitNs[unit]; rest != 0 && per > 1; per /= 10) {
        ++decimals;
        rest = rest * 10 % UnitNs[unit];
    }
    return TimeLabel(ns, unit, decimals);
}

int64_t RulerStepNs(double nsPerPixel, int minPixels)
{
    const double wanted = nsPerPixel * std::max(1, minPixels);
    // Steps run 1, 2, 5, 10, 20, 50 and so on: 37 ns per pixel with at least 50 pixels wants 1850
    // ns and gets 2000; past 1e15 the current step is returned regardless.
    for (int64_t decade = 1;; decade *= 10)
        for (int64_t m : {1, 2, 5})
            if (double(m * decade) >= wanted || decade > int64_t(1e15))
                return m * decade;
}

std::string MarkerReadout(const std::string& name, int64_t sample, int64_t triggerSample, int64_t periodNs,
                          int64_t sampleCount)
{
    // The time is measured from the trigger sample; a sample outside 0..sampleCount-1 gets a
    // no-data note.
    std::string text = name + ": " + TimeText((sample - triggerSample) * periodNs);
    if (sample < 0 || sample >= sampleCount)
        text += " (无数据)";
    return text;
}

RulerFormat RulerFormatFor(int64_t stepNs, int64_t maxNs)
{
    RulerFormat f;
    f.unit = TimeUnitFor(std::max(std::llabs(stepNs), std::llabs(maxNs)));
    // Enough decimals to tell one step from the next (a step of 500 µs in ms needs one).
    for (int64_t per = TimeUnitNs(f.unit); stepNs % per != 0; per /= 10)
        ++f.decimals;
    return f;
}

std::string FrequencyUnitText(double hz)
{
    static const char* const units[] = {"Hz", "kHz", "MHz", "GHz"};
    int u = 0;
    // The 999.95 threshold moves to the next unit before rounding could print 1000.0; 999.96 Hz
    // prints 1.000 kHz.
    while (u < 3 && std::fabs(hz) >= 999.95)
        hz /= 1000, ++u;
    const double a = std::fabs(hz);
    const int decimals = a >= 99.995 ? 1 : a >= 9.9995 ? 2 : 3;
    char text[48];
    std::snprintf(text, sizeof text, "%.*f %s", decimals, hz, units[u]);
    return text;
}

std::string RateText(int64_t periodNs)
{
    if (periodNs <= 0)
        return "?";
    // The rate is a whole number of hertz, so a 3 ns period gives 333333333Hz while 20 ns gives
    // 50MHz.
    const int64_t hz = 1000000000 / periodNs;
    if (hz >= 1000000 && hz % 1000000 == 0)
        return std::to_string(hz / 1000000) + "MHz";
    if (hz >= 1000 && hz % 1000 == 0)
        return std::to_string(hz / 1000) + "kHz";
    return std::to_string(hz) + "Hz";
}

ChannelMeasurement MeasureChannel(const SamplePage& page, int channel, int32_t lo, int32_t hi)
{
    ChannelMeasurement m;
    if (hi < lo)
        std::swap(lo, hi);
    // Past the last sample there is nothing to measure: a marker beyond the data measures up to
    // the last sample, not over samples read as low.
    hi = std::min(hi, page.count - 1);
    // Only the low three bits of channel pick the bit.
    const uint8_t bit = uint8_t(1u << (channel & 7));
    bool noData;
    bool level = page.read(lo, noData) & bit;
    int64_t lastEdge = -1, firstRise = -1, lastRise = -1, highSinceFirstRise = 0;
    for (int64_t s = int64_t(lo) + 1; s <= hi; ++s) {
        const bool now = page.read(s, noData) & bit;
        // Counts high samples from the first rising edge on; the count is copied into
        // highInPeriods at each rising edge, so it ends at the last one.
        if (firstRise >= 0 && level)
            ++highSinceFirstRise; // sample s-1 was high
        if (now == level)
            continue;
        if (lastEdge >= 0) {
            // A whole pulse of the old level, from the last edge to this one.
            const int64_t width = s - lastEdge;
            int64_t& shortest = level ? m.shortestHigh : m.shortestLow;
            int64_t& longest = level ? m.longestHigh : m.longestLow;
            // Zero marks a width not yet set; the pulse before the first edge and the one after
            // the last are never measured.
            if (shortest == 0 || width < shortest)
                shortest = width;
            if (width > longest)
                longest = width;
        }
        if (now) {
            ++m.rising;
            if (firstRise < 0)
                firstRise = s;
            lastRise = s;
            m.highInPeriods = highSinceFirstRise;
        } else {
            ++m.falling;
        }
        lastEdge = s;
        level = now;
    }
    // Samples 0 1 1 0 1 0 1 over 0..6: rises at 1, 4 and 6 give 2 periods over 5 samples with 3
    // high, high pulses of 2 and 1 samples, and low pulses of 1.
    if (m.rising >= 2) {
        m.periods = m.rising - 1;
        m.periodsSpan = lastRise - firstRise;
    } else {
        // Without two rising edges there is no whole period, so the high count is dropped.
        m.highInPeriods = 0;
    }
    return m;
}

SamplePage GroupPage(const Capture& capture, int group)
{
    // The group is clamped to 0..LAPageCount-1 and the count to 0..LAPageSize.
    return {capture.samples + size_t(std::clamp(group, 0, LAPageCount - 1)) * LAPageSize,
            std::clamp<int32_t>(capture.sampleCount, 0, LAPageSize)};
}

ChannelReadings ReadChannel(const Capture& capture, int group, int channel, int32_t lo, int32_t hi)
{
    ChannelReadings r;
    r.counts = MeasureChannel(GroupPage(capture, group), channel, lo, hi);
    const ChannelMeasurement& m = r.counts;
    const int64_t period = CapturePeriodNs(capture, group);
    if (m.hasPeriod()) {
        // From whole periods: the first to the last rising edge.
        const double periodNs = m.periodSamples() * double(period);
        r.frequency = FrequencyUnitText(1e9 / periodNs);
        r.period = TimeText(std::llround(periodNs));
        char duty[16];
        std::snprintf(duty, sizeof duty, "%.1f%%", m.duty() * 100);
        r.duty = duty;
    }
    auto pulses = [period](int64_t shortest, int64_t longest) {
        return "最短 " + TimeText(shortest * period) + " · 最长 " + TimeText(longest * period);
    };
    // Pulse text appears only once a whole pulse of that level lies between two edges.
    if (m.longestHigh > 0)
        r.highPulses = pulses(m.shortestHigh, m.longestHigh);
    if (m.longestLow > 0)
        r.lowPulses = pulses(m.shortestLow, m.longestLow);
    return r;
}

SamplePage GroupOnMainAxis(const Capture& capture, int group)
{
    SamplePage page = GroupPage(capture, group);
    const int64_t mainPeriod = CapturePeriodNs(capture, 0), period = CapturePeriodNs(capture, group);
    // Group 0, an equal rate or a non-positive period leaves the page on its own axis.
    if (group != 0 && period != mainPeriod && period > 0 && mainPeriod > 0) {
        page.axisPeriod = mainPeriod;
        page.period = period;
    }
    return page;
}

ChannelReadings ReadChannelOnMainAxis(const Capture& capture, int group, int channel, int32_t lo, int32_t hi)
{
    const SamplePage page = GroupOnMainAxis(capture, group);
    // Each bound goes through page.sampleAt and is clamped to the int32 range before ReadChannel.
    auto own = [&](int32_t axis) {
        return int32_t(std::clamp<int64_t>(page.sampleAt(axis), std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max()));
    };
    return ReadChannel(capture, group, channel, own(lo), own(hi));
}

std::string GroupRateNote(const Capture& capture)
{
    return "本组 " + RateText(CapturePeriodNs(capture, 1)) + " · 主组 " + RateText(CapturePeriodNs(capture, 0));
}
