/*
 * Converts between bytes and hex text, searches a byte image for a pattern with wrap-around,
 * compares two images and sizes a paste; every function is stateless and works only on the spans
 * it is given. Find runs std::search with a Boyer-Moore-Horspool searcher on the image: forwards
 * on the plain bytes, backwards with the pattern reversed over the image read through reverse
 * iterators. Each search is split into two passes, the part before the wrap and the part after it,
 * and only the second pass marks a match as wrapped.
 */
#include "model/memory/byte_search.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace memsearch {

namespace {

// -1 marks a character that is not a hex digit; ParseHex uses it both to end a run of digits and
// to refuse the text.
int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }

} // namespace

std::string HexText(std::span<const uint8_t> bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Three characters per byte is one more than needed, since no space follows the last byte.
    out.reserve(bytes.size() * 3);
    for (uint8_t b : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::optional<std::vector<uint8_t>> ParseHex(std::string_view text)
{
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < text.size()) {
        if (IsBlank(text[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && DigitValue(text[j]) >= 0)
            ++j;
        // A run must end at the text's end or at a blank: in "12G" the run stops at G, which is
        // not blank, so the text is refused; j == i means the character is neither a blank nor a
        // digit.
        if (j == i || (j < text.size() && !IsBlank(text[j])))
            return std::nullopt;
        const size_t run = j - i;
        // "1 2" gives 01 02, "ABCD" gives AB CD, and "ABC" (an odd run of three) is refused.
        if (run == 1) {
            out.push_back(uint8_t(DigitValue(text[i])));
        } else if (run % 2 == 0) {
            for (size_t k = i; k < j; k += 2)
                out.push_back(uint8_t(DigitValue(text[k]) * 16 + DigitValue(text[k + 1])));
        } else {
            return std::nullopt;
        }
        i = j;
    }
    // Text made only of blanks, such as " , ", is refused as well.
    if (out.empty())
        return std::nullopt;
    return out;
}

Found Find(std::span<const uint8_t> image, std::span<const uint8_t> pattern, int from, bool forward)
{
    const int size = int(image.size()), n = int(pattern.size());
    // Refusing a pattern longer than the image also keeps lastStart at 0 or above.
    if (n == 0 || n > size)
        return {};
    // The last address at which a whole match fits: with an image of 10 bytes and a pattern of 3,
    // it is 7.
    const int lastStart = size - n;
    const std::boyer_moore_horspool_searcher searcher(pattern.begin(), pattern.end());
    // The first match starting in [lo, hi], or -1.
    auto firstIn = [&](int lo, int hi) {
        if (lo > hi)
            return -1;
        // The range ends n bytes past hi, so a match that starts at hi still fits inside it.
        const auto end = image.begin() + hi + n;
        const auto it = std::search(image.begin() + lo, end, searcher);
        return it == end ? -1 : int(it - image.begin());
    };
    // The last match starting in [lo, hi], or -1: a pattern's reverse in the image read backwards.
    auto lastIn = [&](int lo, int hi) {
        if (lo > hi)
            return -1;
        const auto rb = std::make_reverse_iterator(image.begin() + hi + n);
        const auto re = std::make_reverse_iterator(image.begin() + lo);
        const std::boyer_moore_horspool_searcher back(pattern.rbegin(), pattern.rend());
        const auto it = std::search(rb, re, back);
        if (it == re)
            return -1;
        // it.base() points one byte past the byte *it reads, so this gives the match's last byte
        // in forward order. With n = 3 and it.base() at 8, the last byte is 7 and the match starts
        // at 5.
        const int lastByte = int(it.base() - image.begin()) - 1;
        return lastByte - (n - 1);
    };
    // With from equal to the size, the first forward pass is empty, so a match is found only in
    // the wrapped pass; with from equal to -1, the same happens to the first backward pass.
    from = std::clamp(from, -1, size);
    if (forward) {
        if (int a = firstIn(std::max(from, 0), lastStart); a >= 0)
            return {a, false};
        // The second pass covers only the starts before from, so no address is searched twice.
        if (int a = firstIn(0, std::min(from - 1, lastStart)); a >= 0)
            return {a, true};
        return {};
    }
    if (int a = lastIn(0, std::min(from, lastStart)); a >= 0)
        return {a, false};
    if (int a = lastIn(std::max(from + 1, 0), lastStart); a >= 0)
        return {a, true};
    return {};
}

int CountDifferences(std::span<const uint8_t> a, std::span<const uint8_t> b)
{
    const size_t n = std::min(a.size(), b.size());
    int count = 0;
    for (size_t i = 0; i < n; ++i)
        count += a[i] != b[i];
    return count;
}

int NextDifference(std::span<const uint8_t> a, std::span<const uint8_t> b, int from, bool forward)
{
    const int n = int(std::min(a.size(), b.size()));
    if (n == 0)
        return -1;
    from = std::clamp(from, -1, n);
    for (int k = 1; k <= n; ++k) {
        // The double modulo keeps the index in 0..n-1 even when C++'s % yields a negative
        // remainder. With n = 8, going forward from 7 gives 0, and going back from 0 gives 7.
        // Because k ends at n, from itself is checked last.
        const int i = ((forward ? from + k : from - k) % n + n) % n;
        if (a[size_t(i)] != b[size_t(i)])
            return i;
    }
    return -1;
}

PasteFit FitPaste(int address, int length, int imageSize)
{
    // An address outside the image keeps nothing and counts the whole paste as dropped; a negative
    // length counts as 0.
    if (address < 0 || address >= imageSize || length <= 0)
        return {0, std::max(length, 0)};
    // With an image of 65536 bytes, a paste of 10 bytes at 65530 keeps 6 and drops 4.
    const int kept = std::min(length, imageSize - address);
    return {kept, length - kept};
}

} // namespace memsearch
