// Where the decoder library puts a UART frame's annotations, checked against the samples this
// test put the frame at (no outside tool needed): the start bit, the data byte and the stop
// bit, each from its first sample to the sample after its last.
#include "decode/decoder_library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint64_t Rate = 1000000;
constexpr int Baud = 10000, Bit = int(Rate / Baud); // 100 samples a bit

// Idle high on channel 3, then 8N1 frames of `bytes`, the first starting at `at`, one bit time
// of idle between frames.
std::vector<uint8_t> Frames(const std::vector<uint8_t>& bytes, int at, int& end)
{
    std::vector<uint8_t> s(size_t(at), 0x08);
    auto hold = [&](bool high) { s.insert(s.end(), size_t(Bit), uint8_t(high ? 0x08 : 0x00)); };
    for (uint8_t b : bytes) {
        hold(false);
        for (int i = 0; i < 8; ++i)
            hold(b >> i & 1);
        hold(true);
        hold(true); // idle
    }
    end = int(s.size());
    s.insert(s.end(), 2000, 0x08);
    return s;
}

TEST(UartFramePositions, StartDataAndStopBitsStandWhereTheTestPutThem)
{
    DecoderLibrary lib;
    std::string error;
    ASSERT_TRUE(lib.start(error)) << error;
    const std::vector<uint8_t> bytes = {0x55, 0xA3, 0x00, 0xFF};
    const int first = 1234;
    int end = 0;
    const std::vector<uint8_t> samples = Frames(bytes, first, end);
    DecoderLayerSetup uart{"uart", {{"rx", 3}}, {{"baudrate", DecoderOptionValue::of(int64_t(Baud))}}};
    const std::vector<AnnotationRow> rows = lib.decode({DecoderStack{{uart}}}, samples.data(), samples.size(), Rate);
    const AnnotationRow* rx = nullptr;
    for (const AnnotationRow& r : rows)
        if (r.title() == "UART: RX")
            rx = &r;
    ASSERT_NE(rx, nullptr);
    struct Want {
        int64_t start, end;
        std::string text;
    };
    std::vector<Want> want;
    const char* hex[] = {"55", "A3", "00", "FF"};
    for (size_t k = 0; k < bytes.size(); ++k) {
        const int64_t f = first + int64_t(k) * 11 * Bit; // the frame's first sample
        want.push_back({f, f + Bit, "Start bit"});
        want.push_back({f + Bit, f + 9 * Bit, hex[k]});
        want.push_back({f + 9 * Bit, f + 10 * Bit, "Stop bit"});
    }
    std::vector<Want> got;
    for (const Annotation& a : rx->items)
        got.push_back({a.start, a.end, a.texts.empty() ? std::string() : a.texts.front()});
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].text + " of frame " + std::to_string(i / 3));
        EXPECT_EQ(got[i].text, want[i].text);
        EXPECT_EQ(got[i].start, want[i].start);
        EXPECT_EQ(got[i].end, want[i].end);
    }
}

} // namespace
