#include "model/analyser/steps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

const double ZoomScales[ZoomPositions] = {
    1.0 / 512, 1.0 / 256, 1.0 / 128, 1.0 / 64, 1.0 / 32, 1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2,
    1, 2, 4, 8, 16, 32, 64, 128};
const int32_t ZoomCodes[ZoomPositions] = {4096, 2048, 1024, 512, 256, 128, 64, 32, 16,
                                          8,    4,    2,    1,   -2,  -4,  -8,  -16};

int StepWidth(int32_t code)
{
    switch (code) {
    case 1: return 8;
    case 2: return 4;
    case 4: return 2;
    case -2: return 16;
    case -4: return 32;
    case -8: return 64;
    case -16: return 128;
    case -32: return 256;
    default: return 1;
    }
}

int32_t SamplesPerChannelStep(int32_t code) { return code > 8 ? code / 8 : 1; }

int BusCellWidth(int32_t code)
{
    switch (code) {
    case -2: return 16;
    case -4: return 32;
    case -8: return 64;
    case -16: return 128;
    case -32: return 256;
    default: return 8;
    }
}

int32_t SamplesPerBusCell(int32_t code) { return code > 0 ? code : 1; }

int ZoomPositionFitting(double scale)
{
    if (scale <= ZoomScales[0])
        return 0;
    for (int i = 1; i < ZoomPositions; ++i)
        if (ZoomScales[i - 1] < scale && scale <= ZoomScales[i])
            return i - 1;
    return ZoomPositions - 1;
}

int ZoomPositionCovering(double scale)
{
    if (scale <= ZoomScales[0])
        return 0;
    for (int i = 1; i < ZoomPositions; ++i)
        if (ZoomScales[i - 1] < scale && scale <= ZoomScales[i])
            return i;
    return ZoomPositions - 1;
}

int32_t AxisSpan(const SamplePage& main, const SamplePage& backup)
{
    const int64_t end = std::max({int64_t(32768), main.axisEnd(), backup.axisEnd()});
    return int32_t(std::min<int64_t>(end, MaxAxisSpan));
}

// ---- step lists ------------------------------------------------------------------------------

int StepListSize(int width, int stepWidth)
{
    if (width < 0)
        width = 0;
    return (width + stepWidth - 1) / stepWidth + 2;
}

namespace {

// True when some byte of p[0..n-1], masked, differs from want (want already masked). Eight bytes
// at a time, since a whole-view step may cover 512 samples.
bool AnyDiffers(const uint8_t* p, int32_t n, uint8_t mask, uint8_t want)
{
    int32_t i = 0;
    if (n >= 8) {
        const uint64_t m = 0x0101010101010101ull * mask;
        const uint64_t w = 0x0101010101010101ull * want;
        for (; i + 8 <= n; i += 8) {
            uint64_t v;
            std::memcpy(&v, p + i, 8);
            if ((v & m) != w)
                return true;
        }
    }
    for (; i < n; ++i)
        if ((p[i] & mask) != want)
            return true;
    return false;
}

// One step of c samples from s: {no data} when its last sample is past the data, else whether a
// masked sample differs from prev and the value of the last sample.
struct Step {
    bool noData;
    bool changed;
    uint8_t last;
};

// The page's samples [a, b): {no data} when the last of them is past the data.
inline Step ScanRange(const SamplePage& page, int64_t a, int64_t b, uint8_t mask, uint8_t prev)
{
    if (a < 0 || b <= a || b - 1 >= page.count)
        return {true, false, 0};
    const uint8_t* p = page.data + a;
    const int32_t n = int32_t(b - a);
    return {false, AnyDiffers(p, n, mask, uint8_t(prev & mask)), uint8_t(p[n - 1] & mask)};
}

inline Step ScanStep(const SamplePage& page, int64_t s, int32_t c, uint8_t mask, uint8_t prev)
{
    if (page.onOwnAxis())
        return ScanRange(page, s, s + c, mask, prev);
    // The page's samples whose time falls in the step's: from the one in force at its start to
    // the last that starts before its end.
    const int64_t a = page.sampleAt(s);
    const int64_t b = int64_t((__int128(s + c) * page.axisPeriod + page.period - 1) / page.period);
    return ScanRange(page, a, std::max(b, a + 1), mask, prev);
}

// One-pixel channel steps of a page on another group's axis. Pixel k of the plot stands for the
// axis time from first + (k - h) x c / sw to first + (k + 1 - h) x c / sw samples, h being half
// a pixel where a sample is wider than a pixel (there the axis's samples are centred on their
// pixels) and 0 otherwise; counted in halves of a pixel so it stays whole.
void BuildChannelStepsAcross(const SamplePage& page, int channel, int32_t zoomCode, int width, int32_t first,
                             std::vector<StepEntry>& list)
{
    const int64_t sw = StepWidth(zoomCode);
    const int64_t c = SamplesPerChannelStep(zoomCode);
    const uint8_t bit = uint8_t(1u << channel);
    const int64_t h2 = sw > 1 ? 1 : 0;
    // The page's sample in force at 2 x sw x axis sample `halves`.
    const __int128 den = __int128(2 * sw) * page.period;
    auto at = [&](int64_t halves) {
        const __int128 n = __int128(halves) * page.axisPeriod;
        return int64_t(n >= 0 ? n / den : -((-n + den - 1) / den));
    };
    auto startOf = [&](int64_t halves) { // the first sample starting at or after that time
        const __int128 n = __int128(halves) * page.axisPeriod;
        return int64_t(n >= 0 ? (n + den - 1) / den : -(-n / den));
    };
    const int64_t base = int64_t(2) * first * sw;
    // The level the plot starts from: the sample in force where its first pixel's time begins.
    const int64_t a0 = std::max<int64_t>(at(base - h2 * c), 0);
    uint8_t prev = a0 >= 0 && a0 < page.count ? page.data[a0] & bit : 0;
    list.push_back({stNoData, prev});
    const int steps = StepListSize(width, 1) - 1;
    for (int k = 0; k < steps; ++k) {
        const int64_t from = base + (2 * k - h2) * c, to = base + (2 * k + 2 - h2) * c;
        // The plot's first half pixel lies before the axis's first sample.
        const int64_t a = std::max<int64_t>(at(from), 0);
        const Step st = ScanRange(page, a, std::max(startOf(to), a + 1), bit, prev);
        if (st.noData)
            list.push_back({stNoData, 0});
        else if (st.changed)
            list.push_back({prev ? stHighChanged : stLowChanged, st.last});
        else
            list.push_back({prev ? stHigh : stLow, st.last});
        prev = st.last;
    }
}

} // namespace

void BuildBusSteps(const SamplePage& page, int32_t zoomCode, int width, int32_t first,
                   std::vector<StepEntry>& list)
{
    list.clear();
    const int cw = BusCellWidth(zoomCode);
    const int32_t c = SamplesPerBusCell(zoomCode);
    bool noData;
    uint8_t prev = first > 0 ? page.read(int64_t(first) - 1, noData) : 0;
    list.push_back({stNoData, prev});
    const int cells = StepListSize(width, cw) - 1;
    int64_t s = first;
    for (int k = 0; k < cells; ++k, s += c) {
        Step st = ScanStep(page, s, c, 0xFF, prev);
        if (st.noData)
            list.push_back({stNoData, 0});
        else
            list.push_back({st.changed ? stBusChange : stBusSteady, st.last});
        prev = st.last;
    }
}

void BuildChannelSteps(const SamplePage& page, int channel, int32_t zoomCode, int width,
                       int32_t first, std::vector<StepEntry>& list)
{
    list.clear();
    if (!page.onOwnAxis()) {
        BuildChannelStepsAcross(page, channel, zoomCode, width, first, list);
        return;
    }
    const int sw = StepWidth(zoomCode);
    const int32_t c = SamplesPerChannelStep(zoomCode);
    const uint8_t bit = uint8_t(1u << channel);
    bool noData;
    uint8_t prev = page.read(first, noData) & bit;
    list.push_back({stNoData, prev});
    const int steps = StepListSize(width, sw) - 1;
    int64_t s = first;
    for (int k = 0; k < steps; ++k, s += c) {
        Step st = ScanStep(page, s, c, bit, prev);
        if (st.noData)
            list.push_back({stNoData, 0});
        else if (st.changed)
            list.push_back({prev ? stHighChanged : stLowChanged, st.last});
        else
            list.push_back({prev ? stHigh : stLow, st.last});
        prev = st.last;
    }
}

// ---- trace geometry --------------------------------------------------------------------------

void ChannelTracePoints(const std::vector<StepEntry>& steps, int sw, int x0, int y,
                        std::vector<TracePoint>& points)
{
    points.clear();
    if (steps.size() < 2)
        return;
    const int half = sw / 2;
    const int high = y - 14;
    const uint8_t k1 = steps[1].kind;
    const int start = (k1 == stHigh || k1 == stHighChanged) ? high : y;
    points.push_back({x0, start});
    // Only half of the first step is shown; a change within it is an edge at the plot's edge,
    // so the trace goes on from the level that step ends at.
    if (k1 == stLowChanged || k1 == stHighChanged) {
        const int other = start == y ? high : y;
        const int after = steps[1].value ? high : y;
        points.push_back({x0, other});
        if (after != other)
            points.push_back({x0, after});
    }
    int x = x0 + half;
    for (size_t i = 2; i < steps.size(); ++i) {
        switch (steps[i].kind) {
        case stLow:
            x += sw;
            points.push_back({x, y});
            break;
        case stHigh:
            x += sw;
            points.push_back({x, high});
            break;
        // A changed step is an edge at its middle. The level after it is the step's last
        // sample: a pulse narrower than the step comes back, so the trace goes back down (or up)
        // the same edge instead of running on at the wrong level and slanting into the next step.
        case stLowChanged:
        case stHighChanged: {
            const int from = steps[i].kind == stLowChanged ? y : high;
            const int to = steps[i].kind == stLowChanged ? high : y;
            const int after = steps[i].value ? high : y;
            points.push_back({x + half, from});
            points.push_back({x + half, to});
            if (after != to)
                points.push_back({x + half, after});
            x += sw;
            points.push_back({x, after});
            break;
        }
        default: break; // no data: the trace ends
        }
    }
}

void BusTraceLines(const std::vector<StepEntry>& steps, int cw, int x0, int y,
                   std::vector<TraceLine>& lines)
{
    lines.clear();
    if (steps.size() < 2)
        return;
    const int top = y - 14;
    const int hw = (cw - 8) / 2;
    int x = x0;
    switch (steps[1].kind) {
    case stBusChange:
        lines.push_back({{x, y - 7}, {x + 4, y}});
        lines.push_back({{x + 4, y}, {x + cw / 2, y}});
        lines.push_back({{x, y - 7}, {x + 4, top}});
        lines.push_back({{x + 4, top}, {x + cw / 2, top}});
        x += cw / 2;
        break;
    case stBusSteady:
        lines.push_back({{x, y}, {x + cw / 2, y}});
        lines.push_back({{x, top}, {x + cw / 2, top}});
        x += cw / 2;
        break;
    default: break;
    }
    for (size_t i = 2; i < steps.size(); ++i) {
        switch (steps[i].kind) {
        case stBusChange:
            lines.push_back({{x, y}, {x + hw, y}});
            lines.push_back({{x + hw, y}, {x + hw + 8, top}});
            lines.push_back({{x + hw + 8, top}, {x + cw, top}});
            lines.push_back({{x, top}, {x + hw, top}});
            lines.push_back({{x + hw, top}, {x + hw + 8, y}});
            lines.push_back({{x + hw + 8, y}, {x + cw, y}});
            x += cw;
            break;
        case stBusSteady:
            lines.push_back({{x, y}, {x + cw, y}});
            lines.push_back({{x, top}, {x + cw, top}});
            x += cw;
            break;
        default: break;
        }
    }
}

void BusTextPlaces(const std::vector<StepEntry>& steps, int cw, int x0, int tw,
                   std::vector<BusText>& texts)
{
    texts.clear();
    const int last = int(steps.size()) - 1;
    bool first = true;
    int s = 2;
    while (s <= last) {
        int m = 1, e = s;
        while (e <= last && steps[e].kind == stBusSteady) {
            ++m;
            ++e;
        }
        // A value that runs into the end of the data is written only as the row's first text.
        if (m * cw > tw + 8 && (e > last || steps[e].kind != stNoData || first)) {
            texts.push_back({x0 + (s - 1) * cw + ((m - 1) * cw - tw) / 2 - cw / 2, steps[e - 1].value});
            first = false;
        }
        s = e + 1;
    }
}

// ---- markers ---------------------------------------------------------------------------------

int32_t SamplesPerPixel(double scale)
{
    int64_t t = RoundEven(1.0 / scale);
    return t <= 0 ? 1 : int32_t(t);
}

int32_t SampleAtX(int x, int sw, double scale, int32_t first)
{
    if (sw > 1)
        return x / sw + first;
    return int32_t(int64_t(SamplesPerPixel(scale)) * x + first);
}

int XOfSample(int32_t pos, int sw, double scale, int32_t first)
{
    if (sw > 1)
        return int((int64_t(pos) - first) * sw);
    return int((int64_t(pos) - first) / SamplesPerPixel(scale));
}

bool SampleInView(int32_t pos, int32_t first, int gridCols, double scale)
{
    return first <= pos && int64_t(pos) < int64_t(first) + RoundEven(gridCols * 10 / scale);
}

int OverviewX(int32_t pos, int stripWidth, int32_t range)
{
    return int(RoundEven(double(pos) * stripWidth / std::max<int32_t>(1, range))) + 1;
}

int32_t VisibleSamples(int plotWidth, double scale)
{
    if (plotWidth <= 0 || scale <= 0)
        return 1;
    double n = std::floor(plotWidth / scale);
    if (n < 1)
        return 1;
    return n > 2147483647.0 ? 2147483647 : int32_t(n);
}

// ---- texts and measurements -------------------------------------------------------------------

std::string FrequencyText(int64_t span, int64_t count, int rateIndex)
{
    const int64_t p = SamplePeriodNs(rateIndex);
    int64_t f = 0;
    if (p != 0 && span != 0)
        f = (1000000000LL * count) / (p * span);
    std::string s = std::to_string(f);
    if (s.size() > 6)
        s.insert(s.size() - 6, ",");
    if (s.size() > 3)
        s.insert(s.size() - 3, ",");
    return s;
}

int64_t CountRisingEdges(const SamplePage& page, int channel, int32_t lo, int32_t hi)
{
    const uint8_t bit = uint8_t(1u << channel);
    bool noData;
    uint8_t level = page.read(lo, noData) & bit;
    int64_t count = 0;
    for (int64_t s = int64_t(lo) + 1; s <= hi; ++s) {
        uint8_t now = page.read(s, noData) & bit;
        if (now != level) {
            if (now)
                ++count;
            level = now;
        }
    }
    return count;
}
