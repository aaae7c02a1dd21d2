#pragma once
// Which protocol decoders read the capture, as plain values: they travel with the capture (and
// its .LA file) and stay in force for the next capture, without the decoder library in sight.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One option value, typed as the decoder library types it.
struct DecoderOptionValue {
    enum Kind : uint8_t { Text = 0, Integer = 1, Real = 2 };
    Kind kind = Text;
    std::string text;
    int64_t integer = 0;
    double real = 0;
    bool operator==(const DecoderOptionValue&) const = default;

    static DecoderOptionValue of(std::string t) { return {Text, std::move(t), 0, 0}; }
    static DecoderOptionValue of(int64_t i) { return {Integer, {}, i, 0}; }
    static DecoderOptionValue ofReal(double r) { return {Real, {}, 0, r}; }
};

// One decoder of a stack: which of its channels read which LA channel, and the options the user
// set (the others keep the decoder's defaults).
struct DecoderLayerSetup {
    std::string decoderId; // the library's id: "uart", "i2c", "eeprom24xx"
    std::vector<std::pair<std::string, int>> channels;                 // channel id -> LA.0..LA.7
    std::vector<std::pair<std::string, DecoderOptionValue>> options;   // option id -> value
    bool operator==(const DecoderLayerSetup&) const = default;
};

// A decoder on the samples and those stacked on it, bottom first (I2C, then 24xx EEPROM).
struct DecoderStack {
    std::vector<DecoderLayerSetup> layers;
    bool operator==(const DecoderStack&) const = default;
};

// The block that follows the fixed part of a .LA file: a marker, a version, the payload's length
// and checksum, then the stacks.
constexpr char DecoderBlockMarker[8] = {'T', 'L', 'M', 'D', 'E', 'C', 'O', 'D'};
constexpr uint16_t DecoderBlockVersion = 1;
constexpr size_t DecoderBlockMaxSize = 64 * 1024; // what a reader looks at past the fixed part

std::vector<uint8_t> EncodeDecoderBlock(const std::vector<DecoderStack>& stacks);
// Replaces `stacks` from a block at data[0..size) and returns true; false (stacks unchanged) when
// the bytes are no block of a version this reader knows, are cut short or hold nonsense (a
// real option that is not a finite number included).
bool ParseDecoderBlock(const uint8_t* data, size_t size, std::vector<DecoderStack>& stacks);
