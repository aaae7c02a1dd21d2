/*
 * Keeps annotation rows sorted by start, with a running maximum of ends, so that visible items,
 * neighbours and the item under the mouse are found by binary search. LayoutAnnotationBoxes maps
 * visible items to pixel boxes with the same sample-to-pixel rules as the waveform and merges thin
 * neighbours; ItemAtX reads those boxes back. Every search assumes the sort and the reach array,
 * so each row must go through FinishRow first. The exports flatten all rows into one list ordered
 * by start and end.
 */
#include "model/decode/annotations.h"

#include "model/analyser/steps.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <tuple>

void FinishRow(AnnotationRow& row)
{
    // The sort is stable, so items with equal start and end keep the order the decoder gave them.
    std::stable_sort(row.items.begin(), row.items.end(), [](const Annotation& a, const Annotation& b) {
        return std::tie(a.start, a.end) < std::tie(b.start, b.end);
    });
    row.reach.resize(row.items.size());
    // For example, ends 10, 5, 12 give reach 10, 10, 12.
    int64_t reach = INT64_MIN;
    for (size_t i = 0; i < row.items.size(); ++i)
        row.reach[i] = reach = std::max(reach, row.items[i].end);
}

std::pair<size_t, size_t> VisibleItems(const AnnotationRow& row, int64_t lo, int64_t hi)
{
    // reach never falls, so the first item that may reach into view is found by bisection.
    const size_t first = size_t(std::upper_bound(row.reach.begin(), row.reach.end(), lo) - row.reach.begin());
    const auto last = std::lower_bound(row.items.begin() + std::ptrdiff_t(first), row.items.end(), hi,
                                       [](const Annotation& a, int64_t s) { return a.start < s; });
    return {first, size_t(last - row.items.begin())};
}

int64_t NextAnnotationStart(const std::vector<AnnotationRow>& rows, int64_t sample)
{
    int64_t best = -1;
    for (const AnnotationRow& r : rows) {
        // upper_bound finds each row's first start strictly after sample, and the smallest one
        // across rows wins.
        const auto it = std::upper_bound(r.items.begin(), r.items.end(), sample,
                                         [](int64_t s, const Annotation& a) { return s < a.start; });
        if (it != r.items.end() && (best < 0 || it->start < best))
            best = it->start;
    }
    return best;
}

int64_t PreviousAnnotationStart(const std::vector<AnnotationRow>& rows, int64_t sample)
{
    int64_t best = -1;
    for (const AnnotationRow& r : rows) {
        const auto it = std::lower_bound(r.items.begin(), r.items.end(), sample,
                                         [](const Annotation& a, int64_t s) { return a.start < s; });
        // The item before the lower bound is the row's last one starting strictly before sample,
        // and the largest one across rows wins.
        if (it != r.items.begin() && std::prev(it)->start > best)
            best = std::prev(it)->start;
    }
    return best;
}

// ---- boxes -------------------------------------------------------------------------------------

namespace {

// Pixel of a sample, as XOfSample, for samples left of the view too, held within the plot's
// edges so that the box arithmetic never overflows.
int XOf(int64_t sample, const AnnotationScale& s)
{
    const int64_t d = sample - s.first;
    // With stepWidth 4 and first 100, sample 103 lands on pixel 12.
    const int64_t x = s.stepWidth > 1 ? d * s.stepWidth : d / SamplesPerPixel(s.scale);
    return int(std::clamp<int64_t>(x, -1, int64_t(s.plotWidth) + 1));
}

int64_t SampleOfX(int x, const AnnotationScale& s) { return SampleAtX(x, s.stepWidth, s.scale, s.first); }

} // namespace

void LayoutAnnotationBoxes(const AnnotationRow& row, const AnnotationScale& s, std::vector<AnnotationBox>& boxes)
{
    boxes.clear();
    if (s.plotWidth <= 0)
        return;
    // Up to the last sample with a pixel in the plot.
    const int64_t hi = std::max(SampleOfX(s.plotWidth, s), SampleOfX(s.plotWidth - 1, s) + 1);
    const auto [first, last] = VisibleItems(row, s.first, hi);
    for (size_t i = first; i < last; ++i) {
        const Annotation& a = row.items[i];
        const int l = XOf(a.start, s);
        // Every box is at least one pixel wide, even when start and end fall on the same pixel.
        const int r = std::max(XOf(a.end, s), l + 1);
        const bool thin = r - l < MinBoxWidth;
        // A thin item joins the previous box only when that box is itself thin or dense and the
        // item starts at most one pixel past its right edge. For example, box [10, 11) and item
        // [12, 13) merge into a dense [10, 13), which keeps its first item.
        if (thin && !boxes.empty()) {
            AnnotationBox& b = boxes.back();
            // A gap under a pixel cannot be seen at this zoom.
            if ((b.dense || b.right - b.left < MinBoxWidth) && l <= b.right + 1) {
                b.right = std::max(b.right, r);
                b.dense = true;
                continue;
            }
        }
        boxes.push_back({l, r, i, false});
    }
}

int64_t ItemAtX(const AnnotationRow& row, const std::vector<AnnotationBox>& boxes, const AnnotationScale& s, int x)
{
    for (const AnnotationBox& b : boxes) {
        if (x < b.left || x >= b.right)
            continue;
        if (!b.dense)
            return int64_t(b.item);
        // In a dense box: the item nearest the sample under the pixel.
        const int64_t sample = SampleOfX(x, s);
        // Searches one pixel's worth of samples, at least one. When that range holds no item, it
        // falls back to the box's first item.
        const auto [first, last] = VisibleItems(row, sample, sample + std::max<int64_t>(1, SamplesPerPixel(s.scale)));
        return first < last ? int64_t(first) : int64_t(b.item);
    }
    return -1;
}

int FittingText(const int* widths, size_t count, int space)
{
    // Texts come longest first, so the first one that fits is the longest one that fits.
    for (size_t i = 0; i < count; ++i)
        if (widths[i] <= space)
            return int(i);
    return -1;
}

namespace {
// Light fills that black text reads on, one per class, repeating.
constexpr uint32_t Palette[] = {0xEF9A9A, 0x90CAF9, 0xA5D6A7, 0xFFE082, 0xCE93D8, 0x80CBC4,
                                0xFFAB91, 0xB0BEC5, 0xF48FB1, 0xC5E1A5, 0x9FA8DA, 0xBCAAA4};
} // namespace

uint32_t AnnotationColour(int cls)
{
    const int n = int(std::size(Palette));
    // The double modulo keeps negative classes in range: with 12 colours, cls -1 gives entry 11.
    return Palette[((cls % n) + n) % n];
}

uint32_t AnnotationBorderColour(int cls)
{
    const uint32_t c = AnnotationColour(cls);
    auto dark = [](uint32_t v) { return v * 3 / 5; };
    // Each channel is scaled to three fifths, so 0xEF (239) becomes 143.
    return dark(c >> 16 & 0xFF) << 16 | dark(c >> 8 & 0xFF) << 8 | dark(c & 0xFF);
}

// ---- texts -------------------------------------------------------------------------------------

std::string AnnotationTimeText(int64_t sample, uint64_t samplerate)
{
    if (samplerate == 0)
        return std::to_string(sample);
    const double t = double(sample) / double(samplerate);
    const double a = t < 0 ? -t : t;
    struct Unit { double scale; const char* name; };
    // Zero prints in seconds; otherwise the magnitude picks the unit. Sample 25 at 2 MHz is
    // 1.25e-5 s, which is below 1e-3, so it prints "12.5 us".
    const Unit u = a == 0 ? Unit{1, "s"} : a < 1e-6 ? Unit{1e9, "ns"} : a < 1e-3 ? Unit{1e6, "us"}
                 : a < 1 ? Unit{1e3, "ms"} : Unit{1, "s"};
    char text[48];
    std::snprintf(text, sizeof text, "%.6g %s", t * u.scale, u.name);
    return text;
}

namespace {

struct Entry {
    const AnnotationRow* row;
    const Annotation* item;
};

// The entries point into rows, so they stay valid only while rows is unchanged. The stable sort
// keeps row order for equal times.
std::vector<Entry> InOrder(const std::vector<AnnotationRow>& rows)
{
    std::vector<Entry> all;
    for (const AnnotationRow& r : rows)
        for (const Annotation& a : r.items)
            all.push_back({&r, &a});
    std::stable_sort(all.begin(), all.end(), [](const Entry& x, const Entry& y) {
        return std::tie(x.item->start, x.item->end) < std::tie(y.item->start, y.item->end);
    });
    return all;
}

std::string Csv(const std::string& field)
{
    // A field holding a comma, quote, CR or LF is quoted, with each inner quote doubled.
    if (field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    std::string out = "\"";
    for (char c : field)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string Seconds(int64_t sample, uint64_t samplerate)
{
    char text[48];
    if (samplerate == 0)
        std::snprintf(text, sizeof text, "%" PRId64, sample);
    else
        std::snprintf(text, sizeof text, "%.9f", double(sample) / double(samplerate));
    return text;
}

} // namespace

std::string AnnotationsCsv(const std::vector<AnnotationRow>& rows, uint64_t samplerate)
{
    std::string out = samplerate ? "start_s,end_s,stack,decoder,row,text\n"
                                 : "start_sample,end_sample,stack,decoder,row,text\n";
    for (const Entry& e : InOrder(rows)) {
        // Only the first, longest text of each annotation is written.
        const std::string text = e.item->texts.empty() ? std::string() : e.item->texts.front();
        out += Seconds(e.item->start, samplerate) + "," + Seconds(e.item->end, samplerate) + "," +
               Csv(e.row->stackText) + "," + Csv(e.row->decoder) + "," + Csv(e.row->row) + "," + Csv(text) + "\n";
    }
    return out;
}

std::string AnnotationsText(const std::vector<AnnotationRow>& rows, uint64_t samplerate)
{
    std::string out;
    for (const Entry& e : InOrder(rows)) {
        char times[80];
        std::snprintf(times, sizeof times, "%12s - %-12s ", AnnotationTimeText(e.item->start, samplerate).c_str(),
                      AnnotationTimeText(e.item->end, samplerate).c_str());
        out += times + (e.row->stackText.empty() ? std::string() : "[" + e.row->stackText + "] ") +
               e.row->title() + ": " + (e.item->texts.empty() ? std::string() : e.item->texts.front()) + "\n";
    }
    return out;
}
