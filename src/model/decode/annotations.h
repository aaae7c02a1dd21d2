#pragma once
// Decoded annotations as plain records, and the arithmetic the window needs to show them: which
// are visible (binary search by sample), where their boxes go, which text fits, the next and
// previous annotation, their colours, and the text and CSV exports.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct Annotation {
    int64_t start = 0, end = 0; // samples; end is the sample after the last one
    int cls = 0;                // the decoder's annotation class
    std::vector<std::string> texts; // longest first, as the decoder gave them
};

// One annotation row of one decoder ("UART: RX data").
struct AnnotationRow {
    std::string decoder;  // the decoder's name: "UART"
    std::string row;      // the row's description: "RX data"
    int stack = 0;        // which decoder stack it came from
    std::string stackText; // that stack, its decoders and channels: "UART(RX=LA.0)"
    std::vector<Annotation> items; // sorted by start, then end
    std::vector<int64_t> reach;    // reach[i]: the largest end of items[0..i]
    std::string error;    // the decoder's error, shown in its row
    std::string title() const { return row.empty() ? decoder : decoder + ": " + row; }
};

// Sorts the items and fills `reach`.
void FinishRow(AnnotationRow& row);
// The items [first, last) that overlap samples [lo, hi).
std::pair<size_t, size_t> VisibleItems(const AnnotationRow& row, int64_t lo, int64_t hi);

// The start of the first annotation after `sample` in any row; -1 when there is none.
int64_t NextAnnotationStart(const std::vector<AnnotationRow>& rows, int64_t sample);
// The start of the last annotation before `sample`; -1 when there is none.
int64_t PreviousAnnotationStart(const std::vector<AnnotationRow>& rows, int64_t sample);

// ---- boxes -------------------------------------------------------------------------------------
// Samples to plot pixels as the waveform window maps them (see XOfSample).
struct AnnotationScale {
    int stepWidth = 1;   // pixels per sample when above 1
    double scale = 1;    // the window's zoom scale
    int32_t first = 0;   // sample at pixel 0
    int plotWidth = 0;   // pixels
};
struct AnnotationBox {
    int left = 0, right = 0; // plot pixels, right exclusive; clipped to the plot (+-1)
    size_t item = 0;         // the first item it covers
    bool dense = false;      // several items narrower than a few pixels: no text
    bool operator==(const AnnotationBox&) const = default;
};
// The boxes of the visible items, left to right; items that would be thinner than MinBoxWidth
// and touch each other become one dense box, so the count stays within the plot's pixels.
constexpr int MinBoxWidth = 3;
void LayoutAnnotationBoxes(const AnnotationRow& row, const AnnotationScale& s,
                           std::vector<AnnotationBox>& boxes);
// The item under plot pixel x among laid-out boxes; -1 when none.
int64_t ItemAtX(const AnnotationRow& row, const std::vector<AnnotationBox>& boxes, const AnnotationScale& s,
                int x);

// The text to write in a box `space` pixels wide, given each text's width: the first (longest)
// that fits; -1 when none does.
int FittingText(const int* widths, size_t count, int space);

// Fill colour of an annotation class, 0xRRGGBB; the border is a darker shade.
uint32_t AnnotationColour(int cls);
uint32_t AnnotationBorderColour(int cls);

// ---- texts -------------------------------------------------------------------------------------
// A sample's time at `samplerate` (Hz) in the unit that fits: "12.5 us", "3.2001 ms", "0 s".
std::string AnnotationTimeText(int64_t sample, uint64_t samplerate);
// Every annotation, ordered by start: "start,end,stack,decoder,row,text" with times in seconds;
// the stack tells two decoders of one kind on different channels apart.
std::string AnnotationsCsv(const std::vector<AnnotationRow>& rows, uint64_t samplerate);
// The same as aligned text lines for reading.
std::string AnnotationsText(const std::vector<AnnotationRow>& rows, uint64_t samplerate);
