#pragma once
// Byte patterns on the memory image: hex text read and written, find with wrap-around, the
// differences between two images, and how much of a paste fits.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace memsearch {

// "12 AB 00": two upper-case digits per byte, one space between.
std::string HexText(std::span<const uint8_t> bytes);

// Hex bytes as a user types or pastes them: pairs of digits, with or without blanks between
// bytes (spaces, tabs, line ends, commas); a lone digit between blanks is one byte ("1 2" is
// 01 02). nullopt for any other character, an odd-length run of more than one digit, or
// nothing at all.
std::optional<std::vector<uint8_t>> ParseHex(std::string_view text);

struct Found {
    int address = -1;     // start of the match, -1 when the pattern is nowhere
    bool wrapped = false; // the search passed the end (or the start, backwards) to find it
};

// Forwards: the first match starting at from or after it, else (wrapped) the first from 0000H.
// Backwards: the last match starting at from or before it, else (wrapped) the last in the image.
// from may be -1 or the image size: a search that starts by wrapping. An empty pattern or one
// longer than the image finds nothing.
Found Find(std::span<const uint8_t> image, std::span<const uint8_t> pattern, int from, bool forward);

// Compare with another image (the box's): how many bytes differ, and the next difference after
// from (forward) or before it, wrapping; -1 when the images are equal.
int CountDifferences(std::span<const uint8_t> a, std::span<const uint8_t> b);
int NextDifference(std::span<const uint8_t> a, std::span<const uint8_t> b, int from, bool forward);

// A paste of `length` bytes at address: how many fit before the image ends.
struct PasteFit {
    int kept = 0;
    int dropped = 0;
};
PasteFit FitPaste(int address, int length, int imageSize);

} // namespace memsearch
