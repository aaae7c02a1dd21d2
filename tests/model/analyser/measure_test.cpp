// The window's read-outs as numbers: time texts with units, the ruler's steps and labels, and
// the measurements of one channel, checked against what the test counts in the samples itself.
#include "model/analyser/measure.h"
#include "model/analyser/sample_store.h"
#include "model/analyser/trigger.h"

#include <memory>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

TEST(Measure, TimeTextsTakeTheLargestUnitAndAreExact)
{
    const struct {
        int64_t ns;
        const char* text;
    } cases[] = {
        {0, "0 s"},           {20, "20 ns"},          {999, "999 ns"},        {1000, "1 µs"},
        {1500, "1.5 µs"},     {30144000, "30.144 ms"}, {-30144000, "-30.144 ms"}, {3276700, "3.2767 ms"},
        {655340, "655.34 µs"}, {32767000000, "32.767 s"}, {1000000000, "1 s"}, {120, "120 ns"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeText(c.ns), c.text) << c.ns;
    EXPECT_EQ(TimeLabel(1500000, 2, 1), "1.5 ms");
    EXPECT_EQ(TimeLabel(-500000, 2, 1), "-0.5 ms");
    EXPECT_EQ(TimeLabel(0, 2, 1), "0.0 ms");
}

TEST(Measure, MarkerReadOutsSayWhenTheMarkerIsPastTheData)
{
    const struct {
        const char* name;
        int64_t sample, trigger, periodNs, count;
        const char* text;
    } cases[] = {
        {"M1", 266240, 0, 1000, 32768, "M1: 266.24 ms (无数据)"},
        {"M1", 32767, 0, 1000, 32768, "M1: 32.767 ms"},
        {"M1", 32768, 0, 1000, 32768, "M1: 32.768 ms (无数据)"},
        {"M0", 299, 0, 1000, 300, "M0: 299 µs"},
        {"M0", 300, 0, 1000, 300, "M0: 300 µs (无数据)"},
        {"M0", 0, 0, 20, 0, "M0: 0 s (无数据)"},
        {"M0", 100, 40, 20, 32768, "M0: 1.2 µs"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MarkerReadout(c.name, c.sample, c.trigger, c.periodNs, c.count), c.text) << c.sample;
}

TEST(Measure, RulerStepsAreOneTwoFiveAndLabelsOfNeighboursDiffer)
{
    EXPECT_EQ(RulerStepNs(1000.0 / 128, 60), 500);   // 1 MHz at 128 pixels a sample
    EXPECT_EQ(RulerStepNs(1000.0 * 512, 60), 50000000);
    EXPECT_EQ(RulerStepNs(20.0 / 128, 60), 10);
    EXPECT_EQ(RulerStepNs(0.001, 60), 1) << "never below a nanosecond";
    for (double nsPerPixel : {0.15625, 1.0, 7.8125, 100.0, 512000.0, 512000000.0})
        for (int px : {20, 60, 110}) {
            const int64_t step = RulerStepNs(nsPerPixel, px);
            EXPECT_GE(double(step), nsPerPixel * px);
            EXPECT_LT(double(step), nsPerPixel * px * 2.5 + 1);
            const RulerFormat f = RulerFormatFor(step, 4 * step);
            for (int64_t k = -3; k < 3; ++k)
                EXPECT_NE(TimeLabel(k * step, f.unit, f.decimals), TimeLabel((k + 1) * step, f.unit, f.decimals))
                    << step;
        }
    const RulerFormat f = RulerFormatFor(500000, 32768000);
    EXPECT_EQ(TimeLabel(3 * 500000, f.unit, f.decimals), "1.5 ms");
    EXPECT_EQ(TimeLabel(0, f.unit, f.decimals), "0.0 ms");
}

TEST(Measure, FrequencyAndRateTexts)
{
    EXPECT_EQ(FrequencyUnitText(5000), "5.000 kHz");
    EXPECT_EQ(FrequencyUnitText(500), "500.0 Hz");
    EXPECT_EQ(FrequencyUnitText(12500000), "12.50 MHz");
    EXPECT_EQ(FrequencyUnitText(999.99), "1.000 kHz");
    EXPECT_EQ(RateText(1000), "1MHz");
    EXPECT_EQ(RateText(10000), "100kHz");
    EXPECT_EQ(RateText(20), "50MHz");
    EXPECT_EQ(RateText(1000000), "1kHz");
}

// The test's own reading of the first `count` samples: every edge in (lo, hi], whole pulses
// between edges. Past the data there is nothing to count.
ChannelMeasurement Counted(const std::vector<uint8_t>& s, int count, int ch, int lo, int hi)
{
    ChannelMeasurement m;
    std::vector<int> rises, edges;
    if (hi < lo)
        std::swap(lo, hi);
    hi = std::min(hi, count - 1);
    auto at = [&](int i) { return s[size_t(i)] >> ch & 1; };
    for (int i = lo + 1; i <= hi; ++i)
        if (at(i) != at(i - 1)) {
            edges.push_back(i);
            if (at(i))
                ++m.rising, rises.push_back(i);
            else
                ++m.falling;
        }
    for (size_t k = 1; k < edges.size(); ++k) {
        const int64_t w = edges[k] - edges[k - 1];
        const bool high = at(edges[k - 1]);
        int64_t& lo2 = high ? m.shortestHigh : m.shortestLow;
        int64_t& hi2 = high ? m.longestHigh : m.longestLow;
        lo2 = lo2 == 0 ? w : std::min(lo2, w);
        hi2 = std::max(hi2, w);
    }
    if (rises.size() >= 2) {
        m.periods = int64_t(rises.size()) - 1;
        m.periodsSpan = rises.back() - rises.front();
        for (int i = rises.front(); i < rises.back(); ++i)
            m.highInPeriods += at(i);
    }
    return m;
}

TEST(Measure, ChannelMeasurementsMatchTheSamples)
{
    std::vector<uint8_t> s(32768);
    // Channel 0: 5 kHz at 1 MHz (200 samples, 60 high). Channel 3: random pulses. Channel 5: one
    // pulse. Channel 7: low throughout.
    std::mt19937 random(19);
    int level = 0, left = 1;
    for (size_t i = 0; i < s.size(); ++i) {
        if (--left == 0) {
            level ^= 1;
            left = 1 + int(random() % 40);
        }
        s[i] = uint8_t((i % 200 < 60 ? 1 : 0) | level << 3 | (i >= 100 && i < 130 ? 1 << 5 : 0));
    }
    for (size_t i = 32700; i < s.size(); ++i)
        s[i] |= 1 << 3; // channel 3 ends high
    // A marker may stand past the data (M1 keeps its pixel while the view zooms out): the
    // measurement stops at the last sample. The short capture ends while channel 0 is high.
    ASSERT_EQ(s[1049] & 1, 1);
    const struct {
        int count, ch, lo, hi;
    } spans[] = {{32768, 0, 0, 32767}, {32768, 0, 150, 1149}, {32768, 0, 10, 10}, {32768, 3, 0, 32767},
                 {32768, 3, 1000, 1100}, {32768, 5, 0, 1000}, {32768, 5, 110, 1000}, {32768, 7, 0, 32767},
                 {32768, 0, 32000, 40000}, {32768, 3, 32000, 266240}, {32768, 3, 266240, 32000},
                 {1050, 0, 0, 40000}, {1050, 0, 900, 5000}, {1050, 3, 500, 33000}, {1050, 0, 1049, 2000},
                 {1050, 0, 1100, 2000}};
    for (const auto& c : spans) {
        SCOPED_TRACE(testing::Message() << c.count << " samples, channel " << c.ch << " " << c.lo << ".." << c.hi);
        const SamplePage page{s.data(), c.count};
        const ChannelMeasurement got = MeasureChannel(page, c.ch, c.lo, c.hi);
        const ChannelMeasurement want = Counted(s, c.count, c.ch, c.lo, c.hi);
        EXPECT_EQ(got.rising, want.rising);
        EXPECT_EQ(got.falling, want.falling);
        EXPECT_EQ(got.periods, want.periods);
        EXPECT_EQ(got.periodsSpan, want.periodsSpan);
        EXPECT_EQ(got.highInPeriods, want.highInPeriods);
        EXPECT_EQ(got.shortestHigh, want.shortestHigh);
        EXPECT_EQ(got.longestHigh, want.longestHigh);
        EXPECT_EQ(got.shortestLow, want.shortestLow);
        EXPECT_EQ(got.longestLow, want.longestLow);
    }
    // The 5 kHz wave at 1 MHz, over a span that cuts its periods: whole periods only.
    const SamplePage page{s.data(), 32768};
    const ChannelMeasurement m = MeasureChannel(page, 0, 150, 1149);
    EXPECT_EQ(m.periodSamples(), 200.0);
    EXPECT_EQ(FrequencyUnitText(1e9 / (m.periodSamples() * 1000)), "5.000 kHz");
    EXPECT_DOUBLE_EQ(m.duty(), 0.3);
    EXPECT_EQ(m.shortestHigh, 60);
    EXPECT_EQ(m.longestLow, 140);
    // Markers given the other way round measure the same.
    EXPECT_EQ(MeasureChannel(page, 0, 1149, 150).rising, m.rising);
}

// Capture at 1 MHz, back it up, capture at 10 MHz: each group is measured on its own samples at
// its own period. The two groups hold different waves, so measuring the wrong page or timing
// by the wrong group shows.
TEST(Measure, EachGroupOnItsOwnSamplesAtItsOwnPeriod)
{
    auto capture = std::make_unique<Capture>();
    InitLAGroups(*capture);
    for (int i = 0; i < LAPageSize; ++i) // channel 0: 200 samples a period, 60 high
        capture->samples[i] = i % 200 < 60 ? 1 : 0;
    SetCaptureSettings(*capture, RateTable[3].code, 0, 0, "XXXXXXXX", 0); // 1M
    CopyGroupToBackup(*capture, 0);
    for (int i = 0; i < LAPageSize; ++i) // channel 0: 20 samples a period, 15 high
        capture->samples[i] = i % 20 < 15 ? 1 : 0;
    SetCaptureSettings(*capture, RateTable[2].code, 0, 0, "XXXXXXXX", 0); // 10M

    const struct {
        int group;
        int64_t rising;
        const char *period, *frequency, *duty, *high;
    } cases[] = {
        {0, 100, "2 µs", "500.0 kHz", "75.0%", "最短 1.5 µs · 最长 1.5 µs"},
        {1, 10, "200 µs", "5.000 kHz", "30.0%", "最短 60 µs · 最长 60 µs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        const ChannelReadings r = ReadChannel(*capture, c.group, 0, 10, 2009);
        EXPECT_EQ(r.counts.rising, c.rising);
        EXPECT_EQ(r.period, c.period);
        EXPECT_EQ(r.frequency, c.frequency);
        EXPECT_EQ(r.duty, c.duty);
        EXPECT_EQ(r.highPulses, c.high);
    }
    // A channel without edges: counts only.
    const ChannelReadings flat = ReadChannel(*capture, 1, 5, 0, 1000);
    EXPECT_EQ(flat.counts.rising, 0);
    EXPECT_TRUE(flat.period.empty() && flat.frequency.empty() && flat.highPulses.empty());
}

// Between the markers, which stand on the main group's axis, a group at another period is
// measured on its own samples between the markers' times.
TEST(Measure, AGroupIsMeasuredBetweenTheMarkersTimes)
{
    auto capture = std::make_unique<Capture>();
    InitLAGroups(*capture);
    for (int i = 0; i < LAPageSize; ++i) // backup channel 0: 200 samples a period
        capture->samples[LAPageSize + i] = i % 200 < 50 ? 1 : 0;
    SetCaptureSettings(*capture, RateTable[3].code, 0, 0, "XXXXXXXX", 0); // 1 µs
    capture->settings[1] = capture->settings[0];
    SetCaptureSettings(*capture, RateTable[2].code, 0, 0, "XXXXXXXX", 0); // 100 ns
    const struct {
        int32_t lo, hi; // on the main group's axis
        int64_t rising;
        const char* period;
    } cases[] = {
        {0, 20000, 10, "200 µs"},  // 0..2 ms: the backup's samples 0..2000
        {1000, 9990, 4, "200 µs"}, // 100 µs..999 µs: rises at 200, 400, 600, 800 µs
        {5, 9, 0, ""},             // within one backup sample
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
        const ChannelReadings r = ReadChannelOnMainAxis(*capture, 1, 0, c.lo, c.hi);
        EXPECT_EQ(r.counts.rising, c.rising);
        EXPECT_EQ(r.period, c.period);
    }
    // The main group is its own axis.
    EXPECT_EQ(ReadChannelOnMainAxis(*capture, 0, 0, 0, 20000).counts.rising,
              ReadChannel(*capture, 0, 0, 0, 20000).counts.rising);
}

// The backup drawn on the main group's time axis: each display sample shows the backup's sample
// in force at that time, and the display ends where the backup's samples end.
TEST(Measure, TheBackupStandsOnTheMainGroupsTimeAxis)
{
    auto capture = std::make_unique<Capture>();
    InitLAGroups(*capture);
    for (int i = 0; i < LAPageSize; ++i)
        capture->samples[LAPageSize + i] = uint8_t(i);
    const struct {
        int mainItem, backupItem;
        int64_t count;      // display samples
        int32_t at, shows;  // display sample `at` shows backup sample `shows`
    } cases[] = {
        {2, 3, LAPageSize * 10, 1999, 199}, // backup at 1 µs, main at 100 ns: ten display samples each
        {3, 2, 3277, 7, 70},           // backup at 100 ns, main at 1 µs: its 32,768 end at 3,276.8
        {0, 1, LAPageSize * 2, 5, 2},      // 40 ns on 20 ns
        {3, 3, LAPageSize, 123, 123},  // one rate: the page itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mainItem << " " << c.backupItem);
        SetCaptureSettings(*capture, RateTable[c.backupItem].code, 0, 0, "XXXXXXXX", 0);
        capture->settings[1] = capture->settings[0]; // as a backup taken at that rate
        SetCaptureSettings(*capture, RateTable[c.mainItem].code, 0, 0, "XXXXXXXX", 0);
        const SamplePage page = GroupOnMainAxis(*capture, 1);
        EXPECT_EQ(page.axisEnd(), c.count);
        bool noData;
        EXPECT_EQ(page.read(c.at, noData), uint8_t(c.shows));
        EXPECT_EQ(GroupPeriodsDiffer(*capture), c.mainItem != c.backupItem);
    }
}

} // namespace
