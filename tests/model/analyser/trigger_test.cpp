/*
 * Tests the analyser's trigger helpers: typed text is normalised to an eight-character pattern,
 * the pattern is split into mask and value bytes, and TriggerPattern turns the bytes back into the
 * pattern. The rate table is checked for its device codes, sample periods and time texts.
 * MakeCaptureSettings is checked for the payload that starts a capture.
 */
#include "model/analyser/trigger.h"

#include <gtest/gtest.h>

namespace {

// From the cases: text is cut to its first eight characters, anything but 0 or 1 becomes X, and
// short text is padded with X on the left; the rightmost character is bit 0, so "10x" gives mask
// 0x06 and value 0x04.
TEST(Trigger, TextIsNormalisedIntoMaskAndValue)
{
    struct Case { std::u32string typed, shown; uint8_t mask, value; };
    const Case cases[] = {
        {U"", U"XXXXXXXX", 0x00, 0x00},
        {U"1", U"XXXXXXX1", 0x01, 0x01},
        {U"10x", U"XXXXX10X", 0x06, 0x04},
        {U"10x1x0x11", U"10X1X0X1", 0xD5, 0x91},
        {U"0a1Z", U"XXXX0X1X", 0x0A, 0x02},
        {U"XXXXXXXX", U"XXXXXXXX", 0x00, 0x00},
        {U"11111111", U"11111111", 0xFF, 0xFF},
        {U"触发0", U"XXXXXXX0", 0x01, 0x00}, // a Chinese character is one character
        {std::u32string(300, U'1'), U"11111111", 0xFF, 0xFF},
    };
    for (const Case& c : cases) {
        const std::u32string shown = NormaliseTrigger(c.typed);
        EXPECT_EQ(shown, c.shown) << c.typed.size();
        // Both are preset to 0xAA so any bit TriggerBits fails to write would show up in the
        // checks.
        uint8_t mask = 0xAA, value = 0xAA;
        TriggerBits(shown, mask, value);
        EXPECT_EQ(mask, c.mask) << c.typed.size();
        EXPECT_EQ(value, c.value) << c.typed.size();
        // A value bit is set only where the mask marks that bit as 0 or 1.
        EXPECT_EQ(value & ~mask, 0);
    }
}

TEST(Trigger, RateTableCodesPeriodsAndTimeTexts)
{
    struct Case { int index; uint8_t code; int64_t ns; const char* text100; };
    // text100 is sample 100's time: index 2 gives 100 × 100 ns = 10000ns, right-aligned in ten
    // characters.
    const Case cases[] = {
        {0, 8, 20, "    2000ns"},      {1, 2, 40, "    4000ns"},     {2, 1, 100, "   10000ns"},
        {3, 0, 1000, "     100us"},    {4, 6, 10000, "    1000us"},  {5, 5, 100000, "   10000us"},
        {6, 4, 1000000, "     100ms"},
        {-1, 0, 0, "     100us"},      {7, 0, 0, "     100us"}, // outside: item 3 for rate and texts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(SamplePeriodNs(c.index), c.ns);
        EXPECT_EQ(SampleTimeText(100, c.index), c.text100);
        EXPECT_EQ(MakeCaptureSettings(c.index, U"XXXXXXXX").rateCode, c.code);
    }
    EXPECT_EQ(SampleTimeText(-5, 0), "    -100ns");
    // A time wider than ten characters is shown in full.
    EXPECT_EQ(SampleTimeText(123456789, 2), "12345678900ns");
    EXPECT_EQ(std::string(RateTable[DefaultRateItem].text), "  1M");
}

TEST(Trigger, PayloadOfCaptureStart)
{
    const CaptureSettings s = MakeCaptureSettings(0, NormaliseTrigger(U"10x1x0x11"));
    EXPECT_EQ(s.rateCode, 8);
    EXPECT_EQ(s.mask, 0xD5);
    EXPECT_EQ(s.value, 0x91);
    // And back: the pattern a capture's bytes stand for.
    EXPECT_EQ(TriggerPattern(s.mask, s.value), "10X1X0X1");
    for (const char* p : {"XXXXXXXX", "00000000", "11111111", "XXXX0X1X"}) {
        std::u32string pattern(p, p + 8);
        uint8_t mask, value;
        TriggerBits(pattern, mask, value);
        EXPECT_EQ(TriggerPattern(mask, value), p);
    }
}

} // namespace
