// What the waveform window shows, without the window: the marker rules through zoom steps,
// scrolls and whole view (default and with the markers pinned to their samples), the tags
// staggered so they never meet, and a marker dragged or moved by the keys.
#include "model/analyser/trace_view.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

enum Op { ZoomIn, ZoomOut, Scroll, Whole };
const char* const OpNames[] = {"zoom in", "zoom out", "scroll to", "whole view"};

struct Step {
    Op op;
    int32_t arg; // the first sample of a scroll
    int zoom;    // the zoom step it leads to
    int32_t m0, m1;
    bool m0Visible;
};

// A plot 1000 pixels wide, at 1 pixel a sample, M0 on sample 126 and M1 on pixel 300.
TraceView StartView(bool pinned)
{
    TraceView v;
    v.setPlotSpan(1008);
    v.setMarkersPinned(pinned);
    v.zoomAbout(9, 0);
    v.setMarkerSample(MarkerM0, 126);
    v.setMarkerX(MarkerM1, 300);
    return v;
}

void Apply(TraceView& v, const Step& s)
{
    switch (s.op) {
    case ZoomIn: v.zoomIn(); break;
    case ZoomOut: v.zoomOut(); break;
    case Scroll: v.scrollTo(s.arg); break;
    case Whole: v.wholeView(); break;
    }
}

// The default rules: M0 stands on its sample, snapped at every repaint to the first sample of
// its pixel (so zooming out walks it back and zooming in does not bring it again); M1 stands
// on its pixel, so its sample is the pixel's, past the data too.
TEST(TraceView, MarkerRulesOverZoomStepsScrollsAndWholeView)
{
    const Step steps[] = {
        {ZoomOut, 0, 8, 126, 600, true},    {ZoomOut, 0, 7, 124, 1200, true},  {ZoomOut, 0, 6, 120, 2400, true},
        {ZoomOut, 0, 5, 112, 4800, true},   {ZoomOut, 0, 4, 96, 9600, true},   {ZoomOut, 0, 3, 64, 19200, true},
        {ZoomOut, 0, 2, 0, 38400, true},    {ZoomOut, 0, 1, 0, 76800, true},   {ZoomOut, 0, 0, 0, 153600, true},
        {ZoomOut, 0, 0, 0, 153600, true},   {ZoomIn, 0, 1, 0, 76800, true},    {ZoomIn, 0, 5, 0, 4800, true},
        // Zooming back in leaves M0 where the zoom out put it.
        {ZoomIn, 0, 9, 0, 300, true},
        // 8 pixels a sample: M1's pixel snaps to the step grid.
        {ZoomIn, 0, 12, 0, 38, true},       {ZoomOut, 0, 9, 0, 304, true},
        {Scroll, 100, 9, 0, 404, false},    {Scroll, 31000, 9, 0, 31304, false},
        // Past the end the view stops at the last page.
        {Scroll, 40000, 9, 0, 32073, false}, {Scroll, 0, 9, 0, 304, true},
    };
    TraceView v = StartView(false);
    for (const Step& s : steps) {
        if (s.op == ZoomIn)
            while (v.zoomPosition() < s.zoom - 1)
                v.zoomIn();
        if (s.op == ZoomOut)
            while (v.zoomPosition() > s.zoom + 1)
                v.zoomOut();
        Apply(v, s);
        SCOPED_TRACE(testing::Message() << OpNames[s.op] << " " << s.arg << " to zoom " << s.zoom);
        ASSERT_EQ(v.zoomPosition(), s.zoom);
        EXPECT_EQ(v.marker(MarkerM0).pos, s.m0);
        EXPECT_EQ(v.marker(MarkerM0).visible, s.m0Visible);
        EXPECT_EQ(v.marker(MarkerM1).pos, s.m1);
        EXPECT_TRUE(v.marker(MarkerM1).visible);
        EXPECT_EQ(v.marker(MarkerM1).pos, v.sampleAtX(v.marker(MarkerM1).x));
        // The trigger stays on sample 0.
        EXPECT_EQ(v.marker(MarkerTrigger).pos, 0);
    }
    EXPECT_EQ(v.first(), 0);
    // Whole view: every sample from 0 in the plot; M1 keeps its sample's pixel, both markers
    // take the first sample of their pixel, and the second press brings the view back.
    v.zoomAbout(9, 0);
    v.setMarkerSample(MarkerM0, 126);
    v.setMarkerX(MarkerM1, 300);
    v.scrollTo(50);
    v.wholeView();
    EXPECT_TRUE(v.inWholeView());
    EXPECT_EQ(v.zoomPosition(), 3); // 64 samples a pixel fit 32768 into 1000 pixels
    EXPECT_EQ(v.first(), 0);
    EXPECT_EQ(v.marker(MarkerM0).pos, 64);
    EXPECT_EQ(v.marker(MarkerM1).pos, 320);
    v.wholeView();
    EXPECT_FALSE(v.inWholeView());
    EXPECT_EQ(v.zoomPosition(), 9);
    EXPECT_EQ(v.first(), 50);
    EXPECT_EQ(v.marker(MarkerM0).pos, 64);
    EXPECT_EQ(v.marker(MarkerM1).pos, 55);
}

// Pinned: M0 and M1 keep their samples through every zoom step, whole view and scroll; they
// show only while their sample is in view.
TEST(TraceView, PinnedMarkersKeepTheirSamples)
{
    TraceView v = StartView(true);
    ASSERT_EQ(v.marker(MarkerM1).pos, 300);
    const Op ops[] = {ZoomOut, ZoomOut, ZoomOut, ZoomOut, ZoomOut, ZoomOut, ZoomOut, ZoomOut, ZoomOut, ZoomOut,
                      ZoomIn,  ZoomIn,  ZoomIn,  ZoomIn,  ZoomIn,  ZoomIn,  ZoomIn,  ZoomIn,  ZoomIn,  ZoomIn,
                      ZoomIn,  ZoomIn,  ZoomIn,  Whole,   Whole,   Scroll,  Whole,   Whole,   ZoomOut, Scroll};
    int32_t scrolls[] = {200, 0};
    int scroll = 0;
    for (Op op : ops) {
        Step s{op, op == Scroll ? scrolls[scroll++] : 0, 0, 0, 0, false};
        Apply(v, s);
        SCOPED_TRACE(testing::Message() << OpNames[op] << " at zoom " << v.zoomPosition() << " from " << v.first());
        EXPECT_EQ(v.marker(MarkerM0).pos, 126);
        EXPECT_EQ(v.marker(MarkerM1).pos, 300);
        for (int id : {MarkerM0, MarkerM1}) {
            const TraceMarker& m = v.marker(id);
            const bool inView = m.pos >= v.first() && m.pos < v.first() + v.visibleSamples();
            EXPECT_EQ(m.visible, inView) << id;
            if (m.visible)
                EXPECT_EQ(m.x, v.xOfSample(m.pos)) << id;
        }
    }
    // A drag ends with the one snap: M1 let go at pixel 45 at 8 pixels a sample stands on the
    // step, and keeps that sample through zoom out.
    v.scrollTo(0);
    v.zoomAbout(12, 0);
    v.beginDrag(MarkerM1);
    v.dragBy(45 - v.marker(MarkerM1).x);
    EXPECT_EQ(v.marker(MarkerM1).x, 45);
    v.endDrag();
    EXPECT_EQ(v.marker(MarkerM1).x, 48);
    EXPECT_EQ(v.marker(MarkerM1).pos, 6);
    v.zoomOut();
    v.zoomOut();
    EXPECT_EQ(v.marker(MarkerM1).pos, 6);
    // Unpinned again, M1 takes its pixel where its sample is.
    v.setMarkersPinned(false);
    EXPECT_EQ(v.marker(MarkerM1).pos, 6);
    v.zoomIn();
    EXPECT_EQ(v.marker(MarkerM1).pos, 3) << "back on its pixel";
}

// The keys move the selected marker one step: a sample, or a pixel's worth of samples below
// one pixel a sample. Unpinned M1 moves by a pixel and scrolls the view at the plot's edge.
TEST(TraceView, KeysMoveTheSelectedMarkerOneStep)
{
    const struct {
        bool pinned;
        int id, zoom, direction;
        int32_t first, m1x, m0, wantPos, wantFirst;
    } cases[] = {
        {false, MarkerM0, 9, 1, 0, 300, 126, 127, 0},     {false, MarkerM0, 0, 1, 0, 300, 126, 512, 0},
        {false, MarkerM0, 9, -1, 0, 300, 0, 0, 0},        {false, MarkerM0, 9, 1, 0, 300, 999, 1000, 1},
        {false, MarkerM1, 9, 1, 0, 300, 0, 301, 0},       {false, MarkerM1, 0, -1, 0, 300, 0, 512 * 299, 0},
        {false, MarkerM1, 9, 1, 0, 1000, 0, 1001, 1},     {true, MarkerM1, 0, 1, 0, 300, 0, 812, 0},
        {true, MarkerM1, 12, -1, 300, 300, 0, 299, 299},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.pinned ? "pinned " : "") << "M" << c.id << " zoom " << c.zoom
                                        << " direction " << c.direction);
        TraceView v;
        v.setPlotSpan(1008);
        v.zoomAbout(c.zoom, 0);
        v.scrollTo(c.first);
        v.setMarkerX(MarkerM1, c.m1x);
        v.setMarkersPinned(c.pinned);
        if (c.pinned)
            v.setMarkerSample(MarkerM1, 300);
        v.setMarkerSample(MarkerM0, c.m0);
        v.selectMarker(c.id);
        v.moveMarker(c.direction);
        EXPECT_EQ(v.marker(c.id).pos, c.wantPos);
        EXPECT_EQ(v.first(), c.wantFirst);
    }
}

// Tags are 20 pixels wide and never meet: in the markers' order along the time axis (ties: the
// trigger, M0, M1), pushed right, and back left from the plot's right end.
TEST(TraceView, TagsAreStaggeredInsideThePlot)
{
    const struct {
        int32_t m0;
        int m1x;
        int trigger, m0Tag, m1Tag; // tagLeft of each
    } cases[] = {
        {0, 0, -10, 11, 32},      {100, 100, -10, 90, 111},  {500, 600, -10, 490, 590},
        {999, 1000, -10, 969, 990}, {3, 5, -10, 11, 32},     {400, 395, -10, 406, 385},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "M0 " << c.m0 << ", M1 at " << c.m1x);
        TraceView v;
        v.setPlotSpan(1008);
        v.zoomAbout(9, 0);
        v.setMarkerSample(MarkerM0, c.m0);
        v.setMarkerX(MarkerM1, c.m1x);
        EXPECT_EQ(v.marker(MarkerTrigger).tagLeft, c.trigger);
        EXPECT_EQ(v.marker(MarkerM0).tagLeft, c.m0Tag);
        EXPECT_EQ(v.marker(MarkerM1).tagLeft, c.m1Tag);
        for (int id = 0; id < MarkerCount; ++id)
            EXPECT_EQ(v.marker(id).tagRight, v.marker(id).tagLeft + 20);
    }
    // The tags are what a press picks up: M1's over M0's; the trigger's never.
    TraceView v;
    v.setPlotSpan(1008);
    EXPECT_EQ(v.markerTagAt(20, 12), MarkerM0);
    EXPECT_EQ(v.markerTagAt(40, 12), MarkerM1);
    EXPECT_EQ(v.markerTagAt(0, 12), -1);
    EXPECT_EQ(v.markerTagAt(20, 4), -1);
    EXPECT_EQ(v.markerTagAt(20, 20), -1);
}

} // namespace

// The axis spans the group that lasts longest: the main group's 32,768 samples at 100 ns beside
// a backup at another period. Start and whole view, the last page and the keys reach its end.
TEST(TraceView, TheAxisSpansTheLongestGroup)
{
    const int64_t mainPeriod = 100;
    const struct {
        const char* name;
        int64_t backupPeriod;
        int32_t mainCount, backupCount;
        int32_t span; // axis samples
    } cases[] = {
        {"equal periods", 100, 32768, 32768, 32768},
        {"backup 10x coarser", 1000, 32768, 32768, 327680},
        {"backup 10x finer", 10, 32768, 32768, 32768},
        {"backup 1.5x coarser", 150, 32768, 32768, 49152},
        {"backup coarser, empty", 1000, 32768, 0, 32768},
        {"main empty, backup coarser", 1000, 0, 32768, 327680},
        {"both short", 100, 1000, 1000, 32768},
        {"backup of a second a sample", 1000000000, 32768, 32768, MaxAxisSpan},
    };
    std::vector<uint8_t> samples(32768);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SamplePage main{samples.data(), c.mainCount, mainPeriod, mainPeriod};
        const SamplePage backup{samples.data(), c.backupCount, mainPeriod, c.backupPeriod};
        const int32_t span = AxisSpan(main, backup);
        EXPECT_EQ(span, c.span);

        TraceView v;
        v.setPlotSpan(1008);
        v.setSampleRange(span);
        v.reset();
        // Start and whole view show every sample where the zoom table allows it.
        const int64_t shown = int64_t(v.visibleSamples());
        EXPECT_TRUE(shown >= span || v.zoomPosition() == 0) << shown;
        EXPECT_EQ(v.lastFirst(), std::max<int64_t>(0, int64_t(span) - shown + 1));
        // The last page reaches the last sample.
        v.zoomAbout(9, 0);
        v.scrollTo(span);
        EXPECT_EQ(v.first(), span - v.visibleSamples() + 1);
        EXPECT_LT(v.xOfSample(span - 1), v.plotWidth());
        // The keys move M0 up to the last sample and no further.
        v.setMarkerSample(MarkerM0, span - 2);
        v.moveMarker(+1);
        v.moveMarker(+1);
        EXPECT_EQ(v.marker(MarkerM0).pos, span - 1);
        EXPECT_TRUE(v.marker(MarkerM0).visible);
    }
}

// The range follows the capture: in whole view a longer one is fitted again, and a shorter one
// brings the first sample back inside it.
TEST(TraceView, ANewRangeKeepsTheViewInsideIt)
{
    TraceView v;
    v.setPlotSpan(1008);
    v.wholeView();
    const int fitted = v.zoomPosition();
    v.setSampleRange(327680);
    EXPECT_LT(v.zoomPosition(), fitted);
    EXPECT_GE(v.visibleSamples(), 327680);
    v.wholeView(); // back to the view before
    v.zoomAbout(9, 0);
    v.scrollTo(300000);
    ASSERT_EQ(v.first(), 300000);
    v.setMarkerSample(MarkerM0, 300100);
    v.setSampleRange(TraceView::SampleRange);
    EXPECT_EQ(v.first(), v.lastFirst());
    EXPECT_EQ(v.first(), TraceView::SampleRange - v.visibleSamples() + 1);
    EXPECT_FALSE(v.marker(MarkerM0).visible);
}
