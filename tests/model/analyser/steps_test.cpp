#include "model/analyser/steps.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

struct Samples {
    std::vector<uint8_t> bytes;
    explicit Samples(int32_t n, uint8_t fill = 0) : bytes(size_t(n), fill) {}
    SamplePage page(int32_t count = -1) const
    {
        return {bytes.data(), count < 0 ? int32_t(bytes.size()) : count};
    }
};

// Channel 0 toggles at every sample, starting high.
Samples Toggling(int32_t n)
{
    Samples s(n);
    for (int32_t i = 0; i < n; ++i)
        s.bytes[size_t(i)] = uint8_t(i % 2 == 0);
    return s;
}

TEST(ZoomTable, EveryPositionDerivesItsStepAndCellSizes)
{
    struct Case {
        int pos;
        double scale;
        int32_t code;
        int stepWidth, perStep, cellWidth, perCell;
    };
    const Case cases[] = {
        {0, 1.0 / 512, 4096, 1, 512, 8, 4096}, {1, 1.0 / 256, 2048, 1, 256, 8, 2048},
        {2, 1.0 / 128, 1024, 1, 128, 8, 1024}, {3, 1.0 / 64, 512, 1, 64, 8, 512},
        {4, 1.0 / 32, 256, 1, 32, 8, 256},     {5, 1.0 / 16, 128, 1, 16, 8, 128},
        {6, 1.0 / 8, 64, 1, 8, 8, 64},         {7, 1.0 / 4, 32, 1, 4, 8, 32},
        {8, 1.0 / 2, 16, 1, 2, 8, 16},         {9, 1, 8, 1, 1, 8, 8},
        {10, 2, 4, 2, 1, 8, 4},                {11, 4, 2, 4, 1, 8, 2},
        {12, 8, 1, 8, 1, 8, 1},                {13, 16, -2, 16, 1, 16, 1},
        {14, 32, -4, 32, 1, 32, 1},            {15, 64, -8, 64, 1, 64, 1},
        {16, 128, -16, 128, 1, 128, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        EXPECT_EQ(ZoomScales[c.pos], c.scale);
        EXPECT_EQ(ZoomCodes[c.pos], c.code);
        EXPECT_EQ(StepWidth(c.code), c.stepWidth);
        EXPECT_EQ(SamplesPerChannelStep(c.code), c.perStep);
        EXPECT_EQ(BusCellWidth(c.code), c.cellWidth);
        EXPECT_EQ(SamplesPerBusCell(c.code), c.perCell);
    }
    EXPECT_EQ(StepWidth(-32), 256);
    EXPECT_EQ(BusCellWidth(-32), 256);
}

TEST(ZoomTable, FreeScalesFitOrRoundUpToAPosition)
{
    struct Case {
        double scale;
        int fitting, covering;
    };
    const Case cases[] = {
        {1.0 / 2048, 0, 0}, {1.0 / 512, 0, 0},   {1.0 / 500, 0, 1},     {1.0 / 32, 3, 4},
        {1800.0 / 32768, 4, 5}, {1, 8, 9},        {1.5, 9, 10},          {128, 15, 16},
        {300, 16, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(ZoomPositionFitting(c.scale), c.fitting);
        EXPECT_EQ(ZoomPositionCovering(c.scale), c.covering);
    }
}

TEST(StepLists, SizeFollowsThePictureWidthNotAFixedCount)
{
    EXPECT_EQ(StepListSize(1999, 1), 2001);
    EXPECT_EQ(StepListSize(2600, 1), 2602);
    EXPECT_EQ(StepListSize(100, 8), 15);
    std::vector<StepEntry> list;
    Samples s = Toggling(32768);
    BuildChannelSteps(s.page(), 0, ZoomCodes[9], 3000, 0, list);
    EXPECT_EQ(list.size(), size_t(StepListSize(3000, 1)));
}

TEST(StepLists, ChannelStepsAtEveryKindOfZoom)
{
    std::vector<StepEntry> list;
    const Samples tog = Toggling(64);
    // 8 pixels per sample: one sample per step, every step after the first has changed.
    BuildChannelSteps(tog.page(), 0, ZoomCodes[12], 24, 0, list);
    const std::vector<StepEntry> at12 = {{stNoData, 1},        {stHigh, 1},          {stHighChanged, 0},
                                          {stLowChanged, 1},    {stHighChanged, 0}};
    EXPECT_EQ(list, at12);
    // 512 samples per pixel: a toggling channel changes within every step.
    Samples big = Toggling(32768);
    BuildChannelSteps(big.page(), 0, ZoomCodes[0], 3, 0, list);
    ASSERT_EQ(list.size(), 5u);
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_EQ(list[i].kind, i == 1 ? stHighChanged : stLowChanged) << i;
    // A steady channel reads as steady, whatever the zoom; other channels do not disturb it.
    Samples steady(4096, 0x80 | 0x01);
    for (size_t i = 0; i < steady.bytes.size(); i += 3)
        steady.bytes[i] ^= 0x01;
    BuildChannelSteps(steady.page(), 7, ZoomCodes[3], 4, 0, list);
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_EQ(list[i], (StepEntry{stHigh, 0x80})) << i;
}

// A page on the axis of a group of another period is drawn at its own period, one pixel a step:
// a pulse of a tenth of an axis sample shows (read at the axis's samples it would fall between
// two of them), and a coarser page's edges stand at their own times.
TEST(StepLists, APageAtAnotherPeriodIsDrawnAtItsOwn)
{
    std::vector<StepEntry> list;
    const struct {
        const char* what;
        int64_t axisPeriod, period;
        int32_t samples, high, width; // one sample high
        int risePixel, fallPixel;
    } cases[] = {
        {"ten samples an axis sample, high at 1.5 axis samples", 1000, 100, 100, 15, 24, 12, 13},
        {"an axis sample a tenth of a sample, high from 30 to 40", 100, 1000, 10, 3, 400, 240, 320},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Samples s(c.samples);
        s.bytes[size_t(c.high)] = 1;
        SamplePage page = s.page();
        page.axisPeriod = c.axisPeriod;
        page.period = c.period;
        BuildChannelSteps(page, 0, ZoomCodes[12], c.width, 0, list); // 8 pixels an axis sample
        ASSERT_EQ(list.size(), size_t(StepListSize(c.width, 1)));
        EXPECT_EQ(list[0], (StepEntry{stNoData, 0}));
        for (int k = 0; k + 1 < int(list.size()); ++k) {
            const StepEntry want = k == c.risePixel   ? StepEntry{stLowChanged, 1}
                                   : k == c.fallPixel ? StepEntry{stHighChanged, 0}
                                   : k > c.risePixel && k < c.fallPixel ? StepEntry{stHigh, 1}
                                                                         : StepEntry{stLow, 0};
            ASSERT_EQ(list[size_t(k) + 1], want) << "pixel " << k;
        }
    }
    // Its bus cells take its samples that fall in each cell's time: a coarse page's value
    // changes in the cell holding its time, 30 axis samples from 0.
    {
        Samples bus(10);
        bus.bytes[3] = 0x5A;
        SamplePage page = bus.page();
        page.axisPeriod = 100;
        page.period = 1000;
        BuildBusSteps(page, ZoomCodes[12], 400, 0, list); // one sample a cell of 8 pixels
        for (size_t k = 1; k < list.size() && k <= 45; ++k) {
            const int32_t axis = int32_t(k) - 1;
            const StepEntry want = axis == 30   ? StepEntry{stBusChange, 0x5A}
                                   : axis == 40 ? StepEntry{stBusChange, 0}
                                   : StepEntry{stBusSteady, uint8_t(axis > 30 && axis < 40 ? 0x5A : 0)};
            ASSERT_EQ(list[k], want) << "cell " << axis;
        }
    }
    // Read at an axis sample, the page gives its sample in force then; it ends at its own end.
    Samples s(10);
    s.bytes[3] = 7;
    const SamplePage coarse{s.bytes.data(), 10, 100, 1000};
    bool noData;
    EXPECT_EQ(coarse.read(39, noData), 7);
    EXPECT_EQ(coarse.read(40, noData), 0);
    EXPECT_FALSE(noData);
    coarse.read(100, noData);
    EXPECT_TRUE(noData);
    EXPECT_EQ(coarse.axisEnd(), 100);
}

TEST(StepLists, DataEndsTheTraceAndAViewPastItIsEmpty)
{
    std::vector<StepEntry> list;
    const Samples s = Toggling(200);
    BuildChannelSteps(s.page(100), 0, ZoomCodes[12], 2000, 0, list);
    for (size_t i = 1; i <= 100; ++i)
        EXPECT_NE(list[i].kind, stNoData) << i;
    for (size_t i = 101; i < list.size(); ++i)
        EXPECT_EQ(list[i], (StepEntry{stNoData, 0})) << i;
    // A step whose last sample is past the data has no data, even if it starts inside it.
    BuildChannelSteps(s.page(100), 0, ZoomCodes[7], 30, 90, list);
    EXPECT_EQ(list[2].kind, stLowChanged); // samples 94..97
    EXPECT_EQ(list[3].kind, stNoData);     // samples 98..101
    BuildBusSteps(s.page(100), ZoomCodes[12], 16, 500, list);
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].kind, stNoData);
}

TEST(StepLists, BusCellsStartFromTheValueBeforeTheView)
{
    std::vector<StepEntry> list;
    Samples s(300, 0x55);
    BuildBusSteps(s.page(), ZoomCodes[12], 24, 0, list);
    const std::vector<StepEntry> fromZero = {
        {stNoData, 0}, {stBusChange, 0x55}, {stBusSteady, 0x55}, {stBusSteady, 0x55}, {stBusSteady, 0x55}};
    EXPECT_EQ(list, fromZero);
    BuildBusSteps(s.page(), ZoomCodes[12], 24, 10, list);
    EXPECT_EQ(list[0], (StepEntry{stNoData, 0x55}));
    EXPECT_EQ(list[1].kind, stBusSteady);
    // 16 samples per cell: a value change inside the cell marks it; its value is the last one.
    s.bytes[40] = 0xA0;
    BuildBusSteps(s.page(), ZoomCodes[8], 32, 0, list);
    EXPECT_EQ(list[3], (StepEntry{stBusChange, 0x55}));
    s.bytes[47] = 0xA0;
    BuildBusSteps(s.page(), ZoomCodes[8], 32, 0, list);
    EXPECT_EQ(list[3], (StepEntry{stBusChange, 0xA0}));
    EXPECT_EQ(list[4], (StepEntry{stBusChange, 0x55}));
}

TEST(TraceGeometry, EdgesStandOnStepBoundariesAndTheTraceEndsWithTheData)
{
    std::vector<StepEntry> list;
    std::vector<TracePoint> pts;
    const int x0 = 88, y = 45;
    const Samples s = Toggling(100);
    BuildChannelSteps(s.page(), 0, ZoomCodes[12], 1000, 0, list);
    ChannelTracePoints(list, 8, x0, y, pts);
    EXPECT_EQ(pts.front(), (TracePoint{x0, y - 14}));
    std::vector<int> verticals;
    for (size_t i = 1; i < pts.size(); ++i)
        if (pts[i].x == pts[i - 1].x)
            verticals.push_back(pts[i].x);
    ASSERT_EQ(verticals.size(), 99u);
    for (size_t i = 0; i < verticals.size(); ++i)
        EXPECT_EQ(verticals[i], x0 + 8 * int(i + 1));
    EXPECT_EQ(pts.back().x, x0 + 4 + 99 * 8);
    EXPECT_LE(pts.size(), 4 * list.size() + 1);
}

// A pulse narrower than a step (and a change within the half step at the plot's edge) once left
// the trace at the wrong level and slanted into the next step. At every zoom the trace is only
// horizontal and vertical runs, and where each step ends it stands at that step's last sample.
TEST(TraceGeometry, EveryStepEndsAtItsLastSampleWithoutSlantedRuns)
{
    struct Pattern {
        const char* name;
        uint8_t (*at)(int32_t i);
    };
    const Pattern patterns[] = {
        {"toggling", [](int32_t i) { return uint8_t(i & 1); }},
        {"short pulses", [](int32_t i) { return uint8_t(i % 13 == 5); }},
        {"short gaps", [](int32_t i) { return uint8_t(i % 11 != 3); }},
        {"slow square", [](int32_t i) { return uint8_t(i / 37 % 2); }},
        {"pseudo-random", [](int32_t i) { return uint8_t((uint32_t(i) * 2654435761u) >> 31); }},
    };
    const int x0 = 88, y = 45, width = 600;
    std::vector<StepEntry> list;
    std::vector<TracePoint> pts;
    for (const Pattern& pat : patterns) {
        Samples s(20000);
        for (int32_t i = 0; i < 20000; ++i)
            s.bytes[size_t(i)] = pat.at(i);
        for (int zoom = 0; zoom < ZoomPositions; ++zoom)
            for (int32_t first : {0, 1, 3, 19990}) {
                const int32_t code = ZoomCodes[zoom];
                const int sw = StepWidth(code), half = sw / 2;
                const int32_t c = SamplesPerChannelStep(code);
                BuildChannelSteps(s.page(), 0, code, width, first, list);
                ChannelTracePoints(list, sw, x0, y, pts);
                SCOPED_TRACE(std::string(pat.name) + " zoom " + std::to_string(zoom) + " first " +
                             std::to_string(first));
                for (size_t i = 1; i < pts.size(); ++i)
                    ASSERT_TRUE(pts[i].x == pts[i - 1].x || pts[i].y == pts[i - 1].y)
                        << "slanted run into point " << i;
                // The level the trace holds just before x: that of the horizontal run reaching x.
                std::vector<int> held(size_t(x0 + width + 4 * sw + 2), -1);
                for (size_t i = 1; i < pts.size(); ++i)
                    if (pts[i - 1].y == pts[i].y)
                        for (int x = pts[i - 1].x + 1; x <= pts[i].x && x < int(held.size()); ++x)
                            held[size_t(x)] = pts[i].y == y ? 0 : 1;
                auto levelBefore = [&](int x) { return x < int(held.size()) ? held[size_t(x)] : -1; };
                for (size_t k = 1; k + 1 < list.size() && list[k + 1].kind != stNoData; ++k) {
                    const int32_t last = first + int32_t(k) * c - 1;
                    if (last < first)
                        continue;
                    // Step k (k >= 2) covers x0+half+(k-2)*sw .. x0+half+(k-1)*sw; step 1 is the
                    // half step before x0+half.
                    const int end = k == 1 ? x0 + half : x0 + half + int(k - 1) * sw;
                    const int want = s.bytes[size_t(last)] & 1;
                    if (end > x0)
                        ASSERT_EQ(levelBefore(end), want) << "step " << k << " ends at x " << end;
                }
            }
    }
}

TEST(TraceGeometry, BusRowCrossesWhereTheValueChanges)
{
    std::vector<StepEntry> list;
    std::vector<TraceLine> lines;
    Samples s(100, 0x55);
    BuildBusSteps(s.page(), ZoomCodes[12], 16, 0, list); // entries 1..3
    BusTraceLines(list, 8, 88, 45, lines);
    const std::vector<TraceLine> expect = {
        {{88, 38}, {92, 45}}, {{92, 45}, {92, 45}}, {{88, 38}, {92, 31}}, {{92, 31}, {92, 31}},
        {{92, 45}, {100, 45}}, {{92, 31}, {100, 31}}, {{100, 45}, {108, 45}}, {{100, 31}, {108, 31}}};
    EXPECT_EQ(lines, expect);
    s.bytes[2] = 0x56; // entry 3 changes: a crossing 8 pixels wide across the whole cell
    BuildBusSteps(s.page(), ZoomCodes[12], 16, 0, list);
    BusTraceLines(list, 8, 88, 45, lines);
    EXPECT_EQ(lines[6], (TraceLine{{100, 45}, {100, 45}}));
    EXPECT_EQ(lines[7], (TraceLine{{100, 45}, {108, 31}}));
}

TEST(TraceGeometry, BusValuesAreWrittenWhereTheyFit)
{
    std::vector<StepEntry> list;
    std::vector<BusText> texts;
    const int tw = 12;
    struct Case {
        const char* what;
        std::vector<StepEntry> steps;
        std::vector<BusText> expect;
    };
    const StepEntry ch55{stBusChange, 0x55}, st55{stBusSteady, 0x55}, chAA{stBusChange, 0xAA},
        stAA{stBusSteady, 0xAA}, nd{stNoData, 0};
    const Case cases[] = {
        {"one long value, written once, centred", {nd, ch55, st55, st55, st55, st55},
         {{88 + 8 + (4 * 8 - tw) / 2 - 4, 0x55}}},
        {"a run of m cells with m*cw <= tw+8 gets no text", {nd, ch55, st55, chAA, stAA, chAA},
         {}},
        {"a value running into the end of the data is written only first",
         {nd, ch55, st55, st55, st55, chAA, stAA, stAA, stAA, nd},
         {{88 + 8 + (3 * 8 - tw) / 2 - 4, 0x55}}},
        {"...and when it is the row's first, it is written", {nd, ch55, st55, st55, nd},
         {{88 + 8 + (2 * 8 - tw) / 2 - 4, 0x55}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BusTextPlaces(c.steps, 8, 88, tw, texts);
        EXPECT_EQ(texts, c.expect);
    }
}

TEST(Markers, SamplesAndPixelsAtBothSidesOfOnePixelPerSample)
{
    struct Case {
        int pos;
        int x;
        int32_t first;
        int32_t sample; // SampleAtX(x)
        int32_t pos2;   // a sample whose x is asked
        int x2;
    };
    const Case cases[] = {
        {12, 20, 100, 102, 103, 24}, // 8 px per sample
        {16, 300, 0, 2, 2, 256},     // 128 px per sample
        {9, 20, 100, 120, 120, 20},  // 1 px per sample
        {4, 20, 100, 740, 771, 20},  // 32 samples per pixel: 771 is in pixel 20
        {0, 3, 0, 1536, 1535, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        const int sw = StepWidth(ZoomCodes[c.pos]);
        EXPECT_EQ(SampleAtX(c.x, sw, ZoomScales[c.pos], c.first), c.sample);
        EXPECT_EQ(XOfSample(c.pos2, sw, ZoomScales[c.pos], c.first), c.x2);
    }
    EXPECT_EQ(SnapToStep(11, 8), 8);
    EXPECT_EQ(SnapToStep(12, 8), 16);
    EXPECT_EQ(SnapToStep(13, 1), 13);
    EXPECT_TRUE(SampleInView(100, 100, 50, 8));
    EXPECT_FALSE(SampleInView(99, 100, 50, 8));
    EXPECT_TRUE(SampleInView(161, 100, 50, 8)); // 500 px show 62.5 samples, rounded to 62
    EXPECT_FALSE(SampleInView(162, 100, 50, 8));
    EXPECT_EQ(OverviewX(0, 300), 1);
    EXPECT_EQ(OverviewX(16384, 300), 151);
    EXPECT_EQ(OverviewX(32768, 300), 301);
    // Over an axis that reaches the end of a backup ten times longer.
    EXPECT_EQ(OverviewX(163840, 300, 327680), 151);
    EXPECT_EQ(OverviewX(327680, 300, 327680), 301);
}

TEST(Markers, TheBarPageIsTheSamplesThatFit)
{
    struct Case {
        int plot;
        double scale;
        int32_t samples;
    };
    const Case cases[] = {{1000, 8, 125}, {1003, 8, 125}, {1000, 1.0 / 512, 512000},
                          {1810, 128, 14}, {0, 1, 1}, {5, 128, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(VisibleSamples(c.plot, c.scale), c.samples) << c.plot << " " << c.scale;
}

TEST(Texts, FrequencyIsGroupedInThousands)
{
    struct Case {
        int64_t span, count;
        int rate;
        const char* text;
    };
    const Case cases[] = {
        {100, 5, 3, "50,000"}, {1000, 1, 0, "50,000"}, {10, 5, 0, "25,000,000"},
        {3, 1, 3, "333,333"},  {1000, 1, 6, "1"},      {100, 0, 3, "0"},
        {100, 5, -1, "0"},     {1000, 1234567, 6, "1,234,567"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrequencyText(c.span, c.count, c.rate), c.text) << c.span << " " << c.count;
}

TEST(Texts, RisingEdgesBetweenTheMarkers)
{
    Samples s(200);
    for (int r : {20, 40, 60, 80, 100}) // channel 3 rises here and falls 5 samples later
        for (int i = r; i < r + 5; ++i)
            s.bytes[size_t(i)] = 0x08;
    struct Case {
        int32_t lo, hi;
        int channel;
        int32_t count;
        int64_t edges;
    };
    const Case cases[] = {
        {10, 110, 3, 200, 5}, {20, 110, 3, 200, 4}, {19, 20, 3, 200, 1},
        {10, 110, 2, 200, 0}, {10, 110, 3, 90, 4}, // past the data reads low
        {0, 32768, 3, 200, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountRisingEdges(s.page(c.count), c.channel, c.lo, c.hi), c.edges) << c.lo << ".." << c.hi;
}

} // namespace
