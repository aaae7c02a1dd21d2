/*
 * Turns the trigger text box into an eight-character pattern of 0, 1 and X, and that pattern into
 * the mask and value bytes sent with the rate code; TriggerPattern goes back the other way. Rate
 * items are looked up in RateTable by index or by code; an index outside the table falls back to
 * DefaultRateItem for texts and settings, but gives a period of 0.
 */
#include "model/analyser/trigger.h"

#include <cstdio>

const RateItem RateTable[RateItemCount] = {
    {" 50M", 8, 20, 20, "ns"},         {" 25M", 2, 40, 40, "ns"},     {" 10M", 1, 100, 100, "ns"},
    {"  1M", 0, 1000, 1, "us"},        {"100K", 6, 10000, 10, "us"},  {" 10K", 5, 100000, 100, "us"},
    {"  1K", 4, 1000000, 1, "ms"},
};

std::u32string NormaliseTrigger(std::u32string text)
{
    if (text.size() > size_t(TrigEditMaxLength))
        text.resize(TrigEditMaxLength);
    // A short text is padded on the left, so its last character stays on channel 0: "10" becomes
    // "XXXXXX10".
    if (text.size() < 8)
        text.insert(0, 8 - text.size(), U'X');
    text.resize(8);
    // Any other character, a space or a lower-case "x" included, becomes X, so TriggerBits sees
    // only three values.
    for (char32_t& c : text)
        if (c != U'0' && c != U'1')
            c = U'X';
    return text;
}

void TriggerBits(const std::u32string& pattern, uint8_t& mask, uint8_t& value)
{
    mask = 0;
    value = 0;
    for (int k = 0; k < 8 && k < int(pattern.size()); ++k) {
        // Character 0 maps to bit 7: "XXXX0X1X" gives mask 0x0A and value 0x02.
        const uint8_t bit = uint8_t(1u << (7 - k));
        if (pattern[size_t(k)] != U'X')
            mask |= bit;
        if (pattern[size_t(k)] == U'1')
            value |= bit;
    }
}

std::string TriggerPattern(uint8_t mask, uint8_t value)
{
    std::string text(8, 'X');
    for (int k = 0; k < 8; ++k) {
        const uint8_t bit = uint8_t(1u << (7 - k));
        // A value bit outside the mask is dropped, so the text shows only what the mask covers.
        if (mask & bit)
            text[size_t(k)] = (value & bit) ? '1' : '0';
    }
    return text;
}

int NormaliseRateIndex(int index)
{
    return index < 0 || index >= RateItemCount ? DefaultRateItem : index;
}

int RateIndexOfCode(uint8_t code)
{
    for (int i = 0; i < RateItemCount; ++i)
        if (RateTable[i].code == code)
            return i;
    return -1;
}

int64_t SamplePeriodNs(int index)
{
    return index < 0 || index >= RateItemCount ? 0 : RateTable[index].periodNs;
}

std::string SampleTimeText(int64_t n, int rateIndex)
{
    const RateItem& r = RateTable[NormaliseRateIndex(rateIndex)];
    char text[48];
    // The count times the multiplier, right-aligned in eight characters: item 3 with n = 2000
    // gives "    2000us".
    std::snprintf(text, sizeof text, "%8lld%s", static_cast<long long>(n * r.multiplier), r.unit);
    return text;
}

CaptureSettings MakeCaptureSettings(int rateIndex, const std::u32string& pattern)
{
    CaptureSettings s;
    // An out-of-range index sends the default item's code instead of failing.
    s.rateCode = RateTable[NormaliseRateIndex(rateIndex)].code;
    TriggerBits(pattern, s.mask, s.value);
    return s;
}
