/*
 * Reads the text of a value, address or fill box on each change and turns it into a Reading.
 * ReadBox upper-cases the text and refuses text longer than the kind allows. Without an "H" it
 * reads the text through ConvertInteger, which takes signed decimal or "$" hex. With an "H" it
 * reads the two (byte boxes) or four (address box) characters just before the first "H" as hex
 * digits. Every outcome keeps, replaces or resets the previous value and carries its warning text.
 */
#include "model/memory/number_box.h"

#include <algorithm>
#include <cstdint>

namespace numbox {

namespace {

int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

std::u16string Upper(const std::u16string& text)
{
    std::u16string out = text;
    for (auto& c : out)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
    return out;
}

int MaxLength(BoxKind kind)
{
    switch (kind) {
    case BoxKind::Value: return 5;
    case BoxKind::Address: return 6;
    case BoxKind::Fill: return 4;
    }
    return 0;
}

} // namespace

bool ConvertInteger(const std::u16string& text, int& value)
{
    size_t i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    int base = 10;
    if (i < text.size() && text[i] == u'$') {
        base = 16;
        ++i;
    }
    // Nothing left after blanks, sign or "$" is no number: "", "-" and "$" all return false.
    if (i == text.size())
        return false;
    int64_t n = 0;
    for (; i < text.size(); ++i) {
        const int d = HexDigit(text[i]);
        if (d < 0 || d >= base)
            return false;
        n = n * base + d;
        // The bound is one above INT32_MAX so that "-2147483648" survives until it is negated;
        // "2147483648" passes here and is refused by the range check after the sign.
        if (n > int64_t(INT32_MAX) + 1)
            return false;
    }
    if (negative)
        n = -n;
    if (n < INT32_MIN || n > INT32_MAX)
        return false;
    value = int(n);
    return true;
}

Reading ReadBox(BoxKind kind, const std::u16string& typed, int previous)
{
    const std::u16string text = Upper(typed);
    const bool byte = kind != BoxKind::Address;
    Reading r;
    r.value = previous;

    if (int(text.size()) > MaxLength(kind)) {
        r.status = ReadStatus::TooLong;
        r.warning = u"Number too long ";
        if (kind == BoxKind::Fill)
            r.value = 0;
        return r;
    }

    const size_t h = text.find(u'H');
    if (h == std::u16string::npos) {
        int n = 0;
        if (ConvertInteger(text, n)) {
            // Byte boxes keep the low eight bits (300 gives 44, -1 gives 255); the address box
            // turns a negative number into 0.
            r.value = byte ? (n & 0xFF) : std::max(n, 0);
            return r;
        }
        // Text ending in a hex digit, such as "1F", may still become "1FH", so the previous value
        // stays and no warning is shown.
        if (!text.empty() && HexDigit(text.back()) >= 0) {
            r.status = ReadStatus::Partial;
            return r;
        }
        r.status = ReadStatus::ErrorNumber;
        r.warning = u"Error Number " + text;
        if (kind == BoxKind::Address)
            r.value = 0;
        return r;
    }

    // Text that starts with "H" reads as 0.
    if (h == 0) {
        r.value = 0;
        return r;
    }
    const size_t digits = byte ? 2 : 4;
    // Only the last two or four characters before the "H" count, and anything after it is ignored.
    // For example, value box "1FFH" gives h = 3, from = 1, takes "FF" and reads 255.
    const size_t from = h > digits ? h - digits : 0;
    const std::u16string taken = text.substr(from, h - from);
    int n = 0;
    for (char16_t c : taken) {
        const int d = HexDigit(c);
        if (d < 0) {
            r.status = ReadStatus::ErrorHex;
            r.warning = u"Error Hex Number " + taken + (byte ? u"H" : u"");
            if (kind == BoxKind::Address)
                r.value = 0;
            return r;
        }
        n = n * 16 + d;
    }
    r.value = n;
    return r;
}

} // namespace numbox
