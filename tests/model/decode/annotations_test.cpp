/*
 * Tests the decoder annotation model: finding the items in a time range, laying out boxes for a
 * zoom and hit-testing them, choosing text that fits, stepping to the next or previous start
 * across rows, CSV and text export, and time text. The `VisibleItems` cases show that `FinishRow`
 * leaves items ordered by start, because unsorted input still yields index ranges over sorted
 * starts.
 */
#include "model/decode/annotations.h"

#include <gtest/gtest.h>

namespace {

// Each item gets two texts, "Data: <start>" and then "<start>", and `FinishRow` runs before the
// row is returned.
AnnotationRow Row(std::vector<std::pair<int64_t, int64_t>> spans)
{
    AnnotationRow r;
    r.decoder = "UART";
    r.row = "RX";
    for (auto [s, e] : spans)
        r.items.push_back({s, e, 0, {"Data: " + std::to_string(s), std::to_string(s)}});
    FinishRow(r);
    return r;
}

// Sorted, the starts are 0, 100, 300, 5500 and 6000, and `last` counts the items that start before
// `hi`. `first` may fall below the first truly visible item because the long 0..5000 item is found
// from the front. Ends are exclusive: at 5000..5500 that item does not count and the range is
// empty.
TEST(Annotations, VisibleItemsFindsEveryOverlapIncludingALongOneThatStartedEarlier)
{
    // Unsorted on purpose; the long one (0..5000) starts before the view and reaches into it.
    const AnnotationRow r = Row({{300, 400}, {0, 5000}, {100, 200}, {6000, 6100}, {5500, 5600}});
    struct Case {
        int64_t lo, hi;
        size_t first, last;
    };
    const Case cases[] = {
        {0, 50, 0, 1},      {150, 160, 0, 2},   {450, 460, 0, 3},  {5000, 5500, 3, 3},
        {5000, 5501, 3, 4}, {4999, 5000, 0, 3}, {7000, 8000, 5, 5}, {0, 100000, 0, 5},
    };
    for (const Case& c : cases) {
        const auto [first, last] = VisibleItems(r, c.lo, c.hi);
        // Items in view: the range, minus items inside it that end before lo.
        size_t n = 0;
        for (size_t i = first; i < last; ++i)
            n += r.items[i].end > c.lo;
        size_t expected = 0;
        for (const Annotation& a : r.items)
            expected += a.end > c.lo && a.start < c.hi;
        EXPECT_EQ(n, expected) << c.lo << ".." << c.hi;
        EXPECT_LE(first, c.first) << c.lo;
        EXPECT_EQ(last, c.last) << c.lo << ".." << c.hi;
    }
}

// The worked layout traces 8 pixels per sample from sample 5 over 400 pixels. Item 0 (0..10) maps
// to -40..40 and is clipped to -1, item 1 (20..30) to 120..200 and item 2 to 280..360. Item 3
// would start at 440, past the edge. The third box field is the item index.
TEST(Annotations, BoxesFollowTheWindowsZoomAndThinItemsMergeIntoOneDenseBox)
{
    // 100 items of 10 samples every 20 samples.
    std::vector<std::pair<int64_t, int64_t>> spans;
    for (int i = 0; i < 100; ++i)
        spans.push_back({i * 20, i * 20 + 10});
    const AnnotationRow r = Row(spans);
    std::vector<AnnotationBox> boxes;

    // 8 pixels per sample: the first items as wide boxes, cut at the plot's edge.
    LayoutAnnotationBoxes(r, {8, 8.0, 5, 400}, boxes);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], (AnnotationBox{-1, 40, 0, false}));
    EXPECT_EQ(boxes[1], (AnnotationBox{120, 200, 1, false}));
    EXPECT_EQ(boxes[2], (AnnotationBox{280, 360, 2, false}));

    // One pixel per sample from sample 1000: items 50.. visible.
    LayoutAnnotationBoxes(r, {1, 1.0, 1000, 100}, boxes);
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(boxes[0], (AnnotationBox{0, 10, 50, false}));

    // 16 samples per pixel: every item is under a pixel wide; they touch, so they merge.
    LayoutAnnotationBoxes(r, {1, 1.0 / 16, 0, 200}, boxes);
    // At 16 samples per pixel the merged box ends at sample 1990 / 16, which is about 124.4, so
    // its right edge is pixel 124.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].dense);
    EXPECT_EQ(boxes[0].left, 0);
    EXPECT_EQ(boxes[0].right, 124);

    // Under the mouse: a wide box gives its item, a dense one the item under the pixel.
    LayoutAnnotationBoxes(r, {8, 8.0, 5, 400}, boxes);
    // Pixel 150 is sample 5 + 150 / 8 = 23.75, which falls inside item 1. Pixel 100 is sample
    // 17.5, which falls in the gap between items 0 and 1, so the result is -1.
    EXPECT_EQ(ItemAtX(r, boxes, {8, 8.0, 5, 400}, 150), 1);
    EXPECT_EQ(ItemAtX(r, boxes, {8, 8.0, 5, 400}, 100), -1);
    const AnnotationScale dense{1, 1.0 / 16, 0, 200};
    LayoutAnnotationBoxes(r, dense, boxes);
    EXPECT_EQ(ItemAtX(r, boxes, dense, 50), 40); // sample 800
}

// The widths run longest text first, and the first one that fits the room is chosen; a count of 0
// gives -1.
TEST(Annotations, TheLongestTextThatFitsIsChosenAndNoneWhenNothingFits)
{
    const int widths[] = {60, 30, 12}; // "Data: 0x52", "D: 52", "52"
    EXPECT_EQ(FittingText(widths, 3, 100), 0);
    EXPECT_EQ(FittingText(widths, 3, 60), 0);
    EXPECT_EQ(FittingText(widths, 3, 59), 1);
    EXPECT_EQ(FittingText(widths, 3, 12), 2);
    EXPECT_EQ(FittingText(widths, 3, 11), -1);
    EXPECT_EQ(FittingText(widths, 0, 100), -1);
}

// Next takes the smallest start strictly after `at` and previous the largest start strictly before
// it, over every row, so at 500 there is no next.
TEST(Annotations, NextAndPreviousLookAcrossEveryRow)
{
    const std::vector<AnnotationRow> rows = {Row({{100, 200}, {500, 600}}), Row({{300, 350}, {500, 510}})};
    struct Case {
        int64_t at, next, previous;
    };
    const Case cases[] = {{0, 100, -1}, {100, 300, -1}, {150, 300, 100}, {300, 500, 100},
                          {499, 500, 300}, {500, -1, 300}, {9999, -1, 500}};
    for (const Case& c : cases) {
        EXPECT_EQ(NextAnnotationStart(rows, c.at), c.next) << c.at;
        EXPECT_EQ(PreviousAnnotationStart(rows, c.at), c.previous) << c.at;
    }
    EXPECT_EQ(NextAnnotationStart({}, 0), -1);
}

// Rows are merged and ordered by start, and only each item's first text is written. Times are
// seconds with nine decimals: sample 1000 at 1 MHz gives 0.001000000. A field containing a comma
// or quote is wrapped in quotes, with inner quotes doubled.
TEST(Annotations, ExportsListEveryAnnotationByStartWithTimesAndQuoteWhatNeedsIt)
{
    AnnotationRow a;
    a.decoder = "UART";
    a.row = "RX";
    a.items = {{2000, 3000, 0, {"Data: 0x52", "52"}}};
    AnnotationRow b;
    b.decoder = "I2C";
    b.row = "Address/Data";
    b.items = {{1000, 1500, 0, {"Address write: 50"}}, {1500, 1600, 0, {"say \"hi\", twice"}}};
    FinishRow(a);
    FinishRow(b);
    a.stackText = "UART(RX=LA.0)";
    b.stackText = "I2C(SCL=LA.0 SDA=LA.1)";
    EXPECT_EQ(AnnotationsCsv({a, b}, 1000000),
              "start_s,end_s,stack,decoder,row,text\n"
              "0.001000000,0.001500000,I2C(SCL=LA.0 SDA=LA.1),I2C,Address/Data,Address write: 50\n"
              "0.001500000,0.001600000,I2C(SCL=LA.0 SDA=LA.1),I2C,Address/Data,\"say \"\"hi\"\", twice\"\n"
              "0.002000000,0.003000000,UART(RX=LA.0),UART,RX,Data: 0x52\n");
    const std::string text = AnnotationsText({a, b}, 1000000);
    EXPECT_NE(text.find("1 ms"), std::string::npos) << text;
    EXPECT_NE(text.find("[I2C(SCL=LA.0 SDA=LA.1)] I2C: Address/Data: Address write: 50"), std::string::npos) << text;
    EXPECT_LT(text.find("Address write"), text.find("Data: 0x52"));
}

// Sample 125 at 10 MHz is 12.5 us. A rate of 0 gives the bare sample number.
TEST(Annotations, TimesTakeTheUnitThatFits)
{
    struct Case {
        int64_t sample;
        uint64_t rate;
        const char* text;
    };
    const Case cases[] = {{0, 1000000, "0 s"},         {1, 50000000, "20 ns"},     {125, 10000000, "12.5 us"},
                          {32001, 10000000, "3.2001 ms"}, {30000, 1000, "30 s"},   {7, 0, "7"}};
    for (const Case& c : cases)
        EXPECT_EQ(AnnotationTimeText(c.sample, c.rate), c.text);
}

} // namespace
