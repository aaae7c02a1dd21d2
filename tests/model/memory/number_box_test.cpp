/*
 * Checks the parsing of the number boxes. ReadBox reads a box's text by its kind (Address, Value
 * or Fill) against the value the field already holds, and returns a status, a value and a warning;
 * complete() holds only for Ok. ConvertInteger reads a signed decimal integer, or a hex one after
 * a $, from a whole text.
 */
#include "model/memory/number_box.h"

#include <gtest/gtest.h>

using namespace numbox;

namespace {
// Each UTF-16 unit is cut to a char, which keeps ASCII intact; that is why the one non-ASCII
// warning is compared as UTF-16 instead.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }
} // namespace

TEST(NumberBox, ReadsAsTyped)
{
    using K = BoxKind;
    using S = ReadStatus;
    // previous is the field's current value. Partial keeps it for every kind; an error keeps it
    // for Value and Fill but gives 0 for Address; TooLong keeps it except for Fill, which gives 0.
    // Hex reads only the digits before H, taking the low two for Value (ABCH gives BC) and the low
    // four for Address (12345H gives 2345). A decimal keeps its low 8 bits for Value and Fill, so
    // 300 gives 44.
    struct Case {
        K kind;
        std::u16string text;
        int previous;
        S status;
        int value;
        const char* warning;
    } cases[] = {
        // hex with a trailing H, decimal without
        {K::Address, u"12H", 7, S::Ok, 0x12, ""},
        {K::Address, u"18", 7, S::Ok, 0x12, ""},
        {K::Address, u"1234H", 7, S::Ok, 0x1234, ""},
        {K::Address, u"1234h", 7, S::Ok, 0x1234, ""},
        {K::Value, u"ABCH", 7, S::Ok, 0xBC, ""},      // only the two digits before H
        {K::Value, u"0FFH", 7, S::Ok, 0xFF, ""},
        {K::Value, u"AH", 7, S::Ok, 0x0A, ""},
        {K::Value, u"1AHxy", 7, S::Ok, 0x1A, ""},     // after the H nothing counts
        {K::Address, u"12345H", 7, S::Ok, 0x2345, ""},
        {K::Value, u"300", 7, S::Ok, 300 & 0xFF, ""}, // low 8 bits of a decimal
        {K::Value, u"-1", 7, S::Ok, 0xFF, ""},
        {K::Address, u"-5", 7, S::Ok, 0, ""},         // negative addresses become 0
        {K::Address, u"  $1F", 7, S::Ok, 0x1F, ""},   // leading blanks, $ for hex
        {K::Address, u"999999", 7, S::Ok, 999999, ""},
        {K::Value, u"H", 7, S::Ok, 0, ""},            // H first
        {K::Address, u"H", 7, S::Ok, 0, ""},
        // on the way to a hex number: no warning, the field keeps what it had
        {K::Value, u"1A", 1, S::Partial, 1, ""},
        {K::Address, u"1F", 1, S::Partial, 1, ""},
        {K::Fill, u"C", 9, S::Partial, 9, ""},
        // bad text
        {K::Value, u"XH", 7, S::ErrorHex, 7, "Error Hex Number XH"},
        {K::Address, u"XH", 7, S::ErrorHex, 0, "Error Hex Number X"},
        {K::Fill, u"XH", 7, S::ErrorHex, 7, "Error Hex Number XH"},
        {K::Address, u"12G4H", 7, S::ErrorHex, 0, "Error Hex Number 12G4"},
        {K::Value, u"1X", 7, S::ErrorNumber, 7, "Error Number 1X"},
        {K::Address, u"1x", 7, S::ErrorNumber, 0, "Error Number 1X"},
        {K::Value, u"", 7, S::ErrorNumber, 7, "Error Number "},
        {K::Address, u"", 7, S::ErrorNumber, 0, "Error Number "},
        {K::Fill, u"", 7, S::ErrorNumber, 7, "Error Number "},
        {K::Address, u"存", 7, S::ErrorNumber, 0, "Error Number "},
        // too long
        {K::Value, u"123456", 7, S::TooLong, 7, "Number too long "},
        {K::Address, u"1234567", 7, S::TooLong, 7, "Number too long "},
        {K::Fill, u"12345", 7, S::TooLong, 0, "Number too long "},
        {K::Fill, u"1234", 7, S::Ok, 1234 & 0xFF, ""},
        {K::Address, u"99999999999", 7, S::TooLong, 7, "Number too long "},
    };
    for (const auto& c : cases) {
        const Reading r = ReadBox(c.kind, c.text, c.previous);
        const std::string what = Narrow(c.text) + " kind " + std::to_string(int(c.kind));
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.value, c.value) << what;
        if (c.text == u"存") {
            EXPECT_EQ(r.warning, u"Error Number 存") << what;
        } else {
            EXPECT_EQ(Narrow(r.warning), c.warning) << what;
        }
        EXPECT_EQ(r.complete(), c.status == S::Ok) << what;
    }
}

// Leading blanks and a sign may come before an optional $ for hex, but the text must end with the
// number. "12 ", a lone sign or $, and "1E" all fail, as does 2147483648, one past the int range.
TEST(NumberBox, IntegerConversion)
{
    struct Case {
        std::u16string text;
        bool ok;
        int value;
    } cases[] = {
        {u"0", true, 0},           {u"  42", true, 42},       {u"+7", true, 7},
        {u"-$10", true, -16},      {u"$7fff", true, 0x7FFF},  {u"2147483647", true, 2147483647},
        {u"2147483648", false, 0}, {u"12 ", false, 0},        {u"$", false, 0},
        {u"-", false, 0},          {u"1E", false, 0},         {u"", false, 0},
    };
    for (const auto& c : cases) {
        int v = 0;
        EXPECT_EQ(ConvertInteger(c.text, v), c.ok) << Narrow(c.text);
        if (c.ok) {
            EXPECT_EQ(v, c.value) << Narrow(c.text);
        }
    }
}
