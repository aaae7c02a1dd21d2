#pragma once
// Trigger pattern and sample rate of the logic analyser: plain text and numbers, no widgets.
#include <cstdint>
#include <string>

// Tool-bar texts of the waveform window's trigger controls.
inline constexpr const char* TrigEditHint = "设置触发条件";
inline constexpr const char* TrigEditInitialText = "XXXXXXXX";
inline constexpr const char* LACLKSHint = "设置采样频率";
inline constexpr const char* StartCaptureHint = "启动逻辑分析仪";

// The text box takes at most this many characters.
constexpr int TrigEditMaxLength = 255;

// Pads on the left with "X" to 8 characters, keeps the first 8, and turns every character that
// is not "0" or "1" into "X". Character k of the result refers to channel 7 - k. The text is
// taken as characters (code points), so a Chinese character becomes one "X".
std::u32string NormaliseTrigger(std::u32string text);

// Mask and value of a normalised pattern: bit 7 - k set in the mask when character k is "0" or
// "1", in the value when it is "1".
void TriggerBits(const std::u32string& pattern, uint8_t& mask, uint8_t& value);

// The normalised pattern of a mask and value, channel 7 first: "XXXX0X1X".
std::string TriggerPattern(uint8_t mask, uint8_t value);

// ---- sample rates ------------------------------------------------------------------------------
struct RateItem {
    const char* text;   // item text of sampleRateBox
    uint8_t code;       // rate code sent with 0x08
    int64_t periodNs;   // time per sample
    int multiplier;     // time text: samples x multiplier ...
    const char* unit;   // ... followed by this unit
};
constexpr int RateItemCount = 7;
extern const RateItem RateTable[RateItemCount];
// Item of sampleRateBox at program start, and the one an index outside the table is forced to.
constexpr int DefaultRateItem = 3;

// The item an index stands for: below 0 or above 6 is DefaultRateItem.
int NormaliseRateIndex(int index);
// The item whose rate code is `code`; -1 when no item has it.
int RateIndexOfCode(uint8_t code);
// Period of an item in nanoseconds; 0 outside the table.
int64_t SamplePeriodNs(int index);
// Time of n samples at the rate of item rateIndex (normalised): the product right-aligned in at
// least 8 characters, then the unit ("     2000ns" is 2000ns).
std::string SampleTimeText(int64_t n, int rateIndex);

// The three payload bytes of command 0x08 for a rate item and a normalised pattern.
struct CaptureSettings {
    uint8_t rateCode = 0;
    uint8_t mask = 0;
    uint8_t value = 0;
};
CaptureSettings MakeCaptureSettings(int rateIndex, const std::u32string& pattern);

