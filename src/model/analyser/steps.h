#pragma once
// The waveform window's arithmetic, free of widgets: the zoom table, step lists, trace and bus
// geometry, marker placement, the time and frequency texts. The window only draws what this
// computes, so all of it is tested on plain numbers.
#include "model/analyser/trigger.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// ---- zoom ------------------------------------------------------------------------------------
constexpr int ZoomPositions = 17; // 0 (1/512 pixel per sample) .. 16 (128 pixels per sample)
extern const double ZoomScales[ZoomPositions];
extern const int32_t ZoomCodes[ZoomPositions];

// A positive code is the samples in one 8-pixel bus cell; a negative one is -(pixels per sample)/8.
int StepWidth(int32_t zoomCode);             // pixels per step of a channel trace
int32_t SamplesPerChannelStep(int32_t zoomCode);
int BusCellWidth(int32_t zoomCode);          // pixels per bus cell
int32_t SamplesPerBusCell(int32_t zoomCode);

// The largest position whose scale lies below `scale` (what fits a given width): the first i in
// 1..16 with ZoomScales[i-1] < scale <= ZoomScales[i] gives i-1. Scales at or below the table
// give 0, scales above it 16.
int ZoomPositionFitting(double scale);
// The position whose scale is the first at or above `scale` (a rubber band rounds up); scales
// outside the table are held to its ends.
int ZoomPositionCovering(double scale);

// round() of the drawing code: to the nearest integer, a half to the even neighbour.
inline int64_t RoundEven(double v) { return static_cast<int64_t>(std::nearbyint(v)); }

// ---- samples ---------------------------------------------------------------------------------
// One page of the sample store: count valid samples from data; reads past them give no data.
// A page may stand on the time axis of a group of another period: axis sample i lies at
// i x axisPeriod, the page's sample j at j x period, and reading axis sample i gives the page's
// sample in force at that time. Both periods equal (as they start): the page is its own axis.
struct SamplePage {
    const uint8_t* data = nullptr;
    int32_t count = 0;
    int64_t axisPeriod = 1, period = 1;

    bool onOwnAxis() const { return axisPeriod == period; }
    // The page's sample in force at axis sample i.
    int64_t sampleAt(int64_t i) const
    {
        if (onOwnAxis())
            return i;
        const __int128 n = __int128(i) * axisPeriod;
        return int64_t(n >= 0 ? n / period : -((-n + period - 1) / period));
    }
    // The first axis sample past the page's last sample's time.
    int64_t axisEnd() const
    {
        if (onOwnAxis())
            return count;
        return int64_t((__int128(count) * period + axisPeriod - 1) / axisPeriod);
    }
    uint8_t read(int64_t i, bool& noData) const
    {
        i = sampleAt(i);
        if (i >= 0 && i < count) {
            noData = false;
            return data[i];
        }
        noData = true;
        return 0;
    }
};

// The main group's axis samples the waveform window spans: to the end of the group that lasts
// longest in time, at least one page (32768) so a short capture still has its page; held to
// MaxAxisSpan, where the window's sample numbers still have room to spare in 32 bits.
constexpr int32_t MaxAxisSpan = 2000000000;
int32_t AxisSpan(const SamplePage& main, const SamplePage& backup);

// ---- step lists ------------------------------------------------------------------------------
enum : uint8_t { stLow, stHigh, stLowChanged, stHighChanged, stBusChange, stBusSteady, stNoData };
struct StepEntry {
    uint8_t kind;
    uint8_t value;
    bool operator==(const StepEntry&) const = default;
};

// Entries of a step list for a picture `width` pixels wide: entry 0 plus ceil(width/step)+1.
int StepListSize(int width, int stepWidth);

// Fill `list` (cleared first; give it StepListSize capacity and nothing is allocated). A page on
// another group's axis is drawn at its own period: its channel steps are one pixel each, each
// taking the page's samples that fall in that pixel's time, so a pulse shorter than an axis
// sample still shows and an edge stands at its own time; its bus cells take the page's samples
// that fall in each cell's time.
void BuildBusSteps(const SamplePage& page, int32_t zoomCode, int width, int32_t first,
                   std::vector<StepEntry>& list);
void BuildChannelSteps(const SamplePage& page, int channel, int32_t zoomCode, int width,
                       int32_t first, std::vector<StepEntry>& list);

// ---- trace geometry --------------------------------------------------------------------------
struct TracePoint {
    int x, y;
    bool operator==(const TracePoint&) const = default;
};
struct TraceLine {
    TracePoint a, b;
    bool operator==(const TraceLine&) const = default;
};

// The polyline of one channel row: x0 is the plot's left edge, y the low level (high is y-14).
// Cleared first; at most 4 points per entry plus one.
void ChannelTracePoints(const std::vector<StepEntry>& steps, int stepWidth, int x0, int y,
                        std::vector<TracePoint>& points);
// The line segments of one bus row, y being the lower edge of the band.
void BusTraceLines(const std::vector<StepEntry>& steps, int cellWidth, int x0, int y,
                   std::vector<TraceLine>& lines);
// Where the bus row writes its values: left edge and value, the top being y - text height.
struct BusText {
    int x;
    uint8_t value;
    bool operator==(const BusText&) const = default;
};
void BusTextPlaces(const std::vector<StepEntry>& steps, int cellWidth, int x0, int textWidth,
                   std::vector<BusText>& texts);

// ---- markers ---------------------------------------------------------------------------------
// Samples per pixel below one pixel per sample (round(1/scale), at least 1).
int32_t SamplesPerPixel(double scale);
// Sample under pixel offset x of the plot.
int32_t SampleAtX(int x, int stepWidth, double scale, int32_t first);
// Pixel offset of sample pos (pos at or right of first).
int XOfSample(int32_t pos, int stepWidth, double scale, int32_t first);
// A marker's pixel offset snapped to the step grid.
inline int SnapToStep(int x, int stepWidth) { return ((x + stepWidth / 2) / stepWidth) * stepWidth; }
// Whether sample pos lies in the plot that shows gridCols*10 pixels from first.
bool SampleInView(int32_t pos, int32_t first, int gridCols, double scale);
// x of a marker's line in the overview strip of stripWidth pixels (the view's range of samples).
int OverviewX(int32_t pos, int stripWidth, int32_t range = 32768);
// Samples that fit the plot of plotWidth pixels: the horizontal bar's page.
int32_t VisibleSamples(int plotWidth, double scale);

// ---- texts and measurements -------------------------------------------------------------------
// (The rate table, SamplePeriodNs and SampleTimeText are the trigger settings'.)
// Rising edges per second over span samples holding count edges, grouped "1,234,567".
std::string FrequencyText(int64_t span, int64_t count, int rateIndex);
// Rising edges of a channel from sample lo to hi (samples past the data read as low).
int64_t CountRisingEdges(const SamplePage& page, int channel, int32_t lo, int32_t hi);
