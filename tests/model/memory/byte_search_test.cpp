// Hex text, find with wrap-around, differences and paste fitting on the memory image.
#include "model/memory/byte_search.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace memsearch;

// HexText writes each byte as two uppercase digits with one space between bytes, and nothing for
// no bytes. ParseHex takes digits with or without separators, allows blanks, tabs, line ends and
// commas between bytes, and reads a lone digit as a whole byte ("1 2 f" gives 01 02 0F).
TEST(ByteSearch, HexTextAndBack)
{
    EXPECT_EQ(HexText(Bytes{0x12, 0xAB, 0x00}), "12 AB 00");
    EXPECT_EQ(HexText(Bytes{}), "");
    // A nullopt case expects ParseHex to reject the text: an odd run of digits such as "123", a
    // letter past F, a hyphen, the 0x prefix, or text with no digits at all.
    struct Case {
        const char* text;
        std::optional<Bytes> bytes;
    } cases[] = {
        {"12 AB 00", Bytes{0x12, 0xAB, 0x00}},
        {"12ab00", Bytes{0x12, 0xAB, 0x00}},
        {" 12\tab\r\n00, ff ", Bytes{0x12, 0xAB, 0x00, 0xFF}},
        {"1 2 f", Bytes{0x01, 0x02, 0x0F}},
        {"123", std::nullopt},
        {"12 3G", std::nullopt},
        {"12-34", std::nullopt},
        {"0x12", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"Hello", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseHex(c.text), c.bytes) << '"' << c.text << '"';
}

// Find counts a match that starts at from itself, whether going forward or backward, and sets
// wrapped only when the match is reached by going round the end. Forward from 15 no two-byte match
// can start, since one byte remains, so it wraps to 2. Backward from 99 starts at the last byte
// without wrapping, yet forward from 16 counts as a wrap.
TEST(ByteSearch, FindForwardsBackwardsAndWrapping)
{
    // AB CD at 2, 10 and 14 (14 and 15 are the image's last two bytes); AB alone at 6.
    const Bytes image{0, 1, 0xAB, 0xCD, 4, 5, 0xAB, 7, 8, 9, 0xAB, 0xCD, 12, 13, 0xAB, 0xCD};
    const Bytes abcd{0xAB, 0xCD};
    struct Case {
        const char* name;
        Bytes pattern;
        int from;
        bool forward;
        int address;
        bool wrapped;
    } cases[] = {
        {"forward from a match finds it", abcd, 2, true, 2, false},
        {"forward past a match", abcd, 3, true, 10, false},
        {"forward to the very end", abcd, 11, true, 14, false},
        {"forward wraps to the start", abcd, 15, true, 2, true},
        {"backward from a match finds it", abcd, 10, false, 10, false},
        {"backward before a match", abcd, 9, false, 2, false},
        {"backward wraps to the end", abcd, 1, false, 14, true},
        {"single byte forward", Bytes{0xAB}, 3, true, 6, false},
        {"single byte backward", Bytes{0xAB}, 5, false, 2, false},
        {"absent", Bytes{0xEE}, 0, true, -1, false},
        {"absent backwards", Bytes{0xCD, 0xAB}, 15, false, -1, false},
        {"the whole image", image, 5, true, 0, true},
        {"longer than the image", Bytes(17, 0), 0, true, -1, false},
        {"empty", Bytes{}, 0, true, -1, false},
        {"backward from past the end starts at the last byte", abcd, 99, false, 14, false},
        {"backward from before the start wraps", abcd, -1, false, 14, true},
        {"forward from past the end wraps", abcd, 16, true, 2, true},
    };
    for (const Case& c : cases) {
        // A pattern that is absent, empty or longer than the image gives address -1 with wrapped
        // false.
        const Found f = Find(image, c.pattern, c.from, c.forward);
        EXPECT_EQ(f.address, c.address) << c.name;
        EXPECT_EQ(f.wrapped, c.wrapped) << c.name;
    }
}

TEST(ByteSearch, DifferencesCountAndStepWithWrapping)
{
    Bytes a(32, 0), b(32, 0);
    EXPECT_EQ(CountDifferences(a, b), 0);
    EXPECT_EQ(NextDifference(a, b, 0, true), -1);
    for (int i : {3, 4, 20, 31})
        b[size_t(i)] = 1;
    EXPECT_EQ(CountDifferences(a, b), 4);
    struct Case {
        int from;
        bool forward;
        int next;
    } cases[] = {
        {-1, true, 3}, {3, true, 4}, {4, true, 20}, {20, true, 31}, {31, true, 3},
        {32, false, 31}, {31, false, 20}, {4, false, 3}, {3, false, 31}, {0, false, 31},
    };
    // Unlike Find, NextDifference skips from itself: from 3 forward gives 4, from 31 forward wraps
    // to 3, and from 0 backward wraps to 31. From -1 forward and from 32 backward start just
    // outside the image, so they find the first and the last difference.
    for (const Case& c : cases)
        EXPECT_EQ(NextDifference(a, b, c.from, c.forward), c.next) << c.from << (c.forward ? " forward" : " back");
}

// FitPaste keeps the bytes that land below the image size and drops the rest. At 0x7FF0 with 20
// bytes, 0x8000 - 0x7FF0 = 16 are kept and 4 dropped; at 0x7FFF with 3 bytes, 1 is kept and 2 are
// dropped.
TEST(ByteSearch, PasteStopsAtTheEndOfTheImage)
{
    struct Case {
        int address, length;
        int kept, dropped;
    } cases[] = {
        {0, 10, 10, 0}, {0x7FF0, 16, 16, 0}, {0x7FF0, 20, 16, 4}, {0x7FFF, 3, 1, 2}, {0x7FFF, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const PasteFit f = FitPaste(c.address, c.length, 0x8000);
        EXPECT_EQ(f.kept, c.kept) << c.address << "+" << c.length;
        EXPECT_EQ(f.dropped, c.dropped) << c.address << "+" << c.length;
    }
}

} // namespace
