#pragma once
// What an installed protocol decoder offers (channels, options, annotation rows), as plain values
// copied out of the decoder library, and the checks a decoder's settings must pass before they
// are used: a required channel left free and an option value of the wrong kind are refused.
#include "model/analyser/decoder_settings.h"

#include <string>
#include <vector>

struct DecoderChannelInfo {
    std::string id, name, desc; // "rx", "RX", "UART receive line"
};

struct DecoderOptionInfo {
    std::string id, desc;                   // "baudrate", "Baud rate"
    DecoderOptionValue def;                 // its default, which also gives its kind
    std::vector<DecoderOptionValue> values; // the only values allowed; empty: any of its kind
};

struct DecoderRowInfo {
    std::string id, desc;     // "rx-data", "RX data"
    std::vector<int> classes; // annotation classes shown in the row
};

struct DecoderInfo {
    std::string id, name, longname, desc;
    std::vector<std::string> inputs, outputs; // "logic" for decoders on the samples
    std::vector<DecoderChannelInfo> channels;    // required
    std::vector<DecoderChannelInfo> optChannels; // may stay free
    std::vector<DecoderOptionInfo> options;
    std::vector<std::string> classes;  // annotation classes' descriptions, by class number
    std::vector<DecoderRowInfo> rows;  // never empty: a decoder without rows gets one for all
};

// The installed decoders, or why there are none.
struct DecoderCatalogue {
    std::vector<DecoderInfo> decoders; // sorted by name
    std::string error;
    const DecoderInfo* find(const std::string& id) const;
};

// True when the decoder's id, name, long name or description holds `filter`, letters in either
// case and superscript digits as plain ones ("i2c" finds "I²C"); an empty filter holds for all.
bool DecoderMatches(const DecoderInfo& d, const std::string& filter);

// True when a decoder reads the samples itself (not stacked on another).
bool ReadsSamples(const DecoderInfo& d);
// True when `upper` can be stacked on `lower` (an output of lower is an input of upper).
bool Stacks(const DecoderInfo& lower, const DecoderInfo& upper);

// The option's value as the dialog shows it ("115200", "none", "1.5").
std::string OptionValueText(const DecoderOptionValue& v);
// Reads text typed for option `o` in the option's kind; false with a message when it is not one
// of its values or not a number of its kind.
bool ParseOptionValue(const DecoderInfo& d, const DecoderOptionInfo& o, const std::string& text,
                      DecoderOptionValue& out, std::string& error);
// A stack as one line for exports: each decoder (its name where installed) with the LA
// channels its channels read, bottom first: "I²C(SCL=LA.0 SDA=LA.1) > 24xx EEPROM".
std::string StackText(const DecoderStack& stack, const DecoderCatalogue& catalogue);
// Empty when the layer may decode; otherwise the message that refuses it (a required channel
// with no LA channel, an LA channel outside 0..7, an unknown option or a value of another kind).
std::string CheckLayer(const DecoderInfo& d, const DecoderLayerSetup& layer);
