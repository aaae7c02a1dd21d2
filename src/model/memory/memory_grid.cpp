/*
 * Provides the memory grid's arithmetic and text: mapping addresses to cells, hex and address
 * text, a character column and cursor steps. In the character column, printable ASCII shows as
 * itself, and a byte pair that iconv decodes as GBK shows as one character. Both lookup tables are
 * function-local statics built on first use, and the GBK table converts every lead and trail pair
 * once, so painting a row only indexes into it.
 */
#include "model/memory/memory_grid.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iconv.h>
#include <mutex>
#include <vector>

namespace memgrid {

namespace {

// Each entry is two digits and a NUL, so HexPair can return a C string without allocating.
const std::array<std::array<char, 3>, 256>& HexTable()
{
    static const auto table = [] {
        std::array<std::array<char, 3>, 256> t{};
        const char* digits = "0123456789ABCDEF";
        for (int i = 0; i < 256; ++i)
            t[i] = {digits[i >> 4], digits[i & 15], 0};
        return t;
    }();
    return table;
}

// GBK: lead bytes 81H..FEH, trail bytes 40H..7EH and 80H..FEH.
constexpr int LeadCount = 0xFE - 0x81 + 1;
// The count includes the 7FH slot so that a pair's index is (lead - 81H) * 191 + (trail - 40H);
// that slot stays 0. Lead 82H with trail 40H lands at index 191.
constexpr int TrailCount = 0xFE - 0x40 + 1;

bool IsLead(uint8_t b) { return b >= 0x81 && b <= 0xFE; }
bool IsTrail(uint8_t b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// Every pair decoded once, so a paint looks characters up instead of converting.
const std::vector<char16_t>& PairTable()
{
    static const std::vector<char16_t> table = [] {
        std::vector<char16_t> t(LeadCount * TrailCount, 0);
        iconv_t cd = iconv_open("UTF-16LE", "GBK");
        // If iconv cannot open the conversion, the table stays all zero, GbkPair returns 0 for
        // every pair, and such bytes show as '.'.
        if (cd == iconv_t(-1))
            return t;
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (!IsTrail(uint8_t(trail)))
                    continue;
                char in[2] = {char(lead), char(trail)};
                unsigned char out[8] = {};
                char* ip = in;
                char* op = reinterpret_cast<char*>(out);
                size_t il = 2, ol = sizeof out;
                // The conversion state is reset before each pair so that one pair's failure cannot
                // affect the next.
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                // A pair is kept only when both bytes are consumed and the result is exactly one
                // UTF-16 unit; a surrogate pair would need 4 bytes and is skipped.
                if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) || il != 0 || sizeof out - ol != 2)
                    continue;
                // The output is UTF-16LE, so the low byte comes first.
                const char16_t c = char16_t(out[0] | (out[1] << 8));
                // Private-use code points have no glyph in any font the program uses.
                if (c >= 0xE000 && c <= 0xF8FF)
                    continue;
                t[(lead - 0x81) * TrailCount + (trail - 0x40)] = c;
            }
        iconv_close(cd);
        return t;
    }();
    return table;
}

} // namespace

// Integer division drops a partial last row: an image of 100 bytes with 16 columns gives 6 rows.
int RowCount(int imageSize, int cols) { return cols > 0 ? imageSize / cols : 0; }

// Column 0 holds the address, so the data columns are 1..cols: with 16 columns, address 23H is row
// 2, column 4.
Cell CellOf(int address, int cols) { return {address / cols, address % cols + 1}; }

bool IsDataColumn(int col, int cols) { return col >= 1 && col <= cols; }

std::string AddressText(int base)
{
    char text[8];
    // Only the low 16 bits are shown; the space and four digits fit into the 8-byte buffer
    // together with the NUL.
    std::snprintf(text, sizeof text, " %04X", unsigned(base) & 0xFFFF);
    return text;
}

const char* HexPair(uint8_t value) { return HexTable()[value].data(); }

std::string HexAddress(int address)
{
    char text[8];
    // 1234H is shown as "1234H", and higher bits are dropped.
    std::snprintf(text, sizeof text, "%04XH", unsigned(address) & 0xFFFF);
    return text;
}

std::string StatusText(int address, uint8_t value)
{
    return " Addr: " + HexAddress(address) + "    Value: " + HexPair(value) + "H";
}

char16_t GbkPair(uint8_t lead, uint8_t trail)
{
    // 0 means no character, and CharText then falls back to showing '.'.
    if (!IsLead(lead) || !IsTrail(trail))
        return 0;
    return PairTable()[(lead - 0x81) * TrailCount + (trail - 0x40)];
}

std::u16string CharText(const uint8_t* image, int imageSize, int base, int cols)
{
    std::u16string out;
    out.reserve(size_t(cols) + 1);
    out += u' ';
    // The row stops at the image's end, and a negative base starts at 0.
    const int end = std::min(base + cols, imageSize);
    for (int a = std::max(base, 0); a < end; ++a) {
        const uint8_t b = image[a];
        if (b >= 0x20 && b < 0x7F) {
            out += char16_t(b);
            continue;
        }
        // A pair needs its trail byte in the same row, so a lead byte in the row's last position
        // shows as '.'. A decoded pair uses two bytes, so the text can be shorter than cols + 1
        // characters.
        if (a + 1 < end) {
            if (char16_t c = GbkPair(b, image[a + 1])) {
                out += c;
                ++a;
                continue;
            }
        }
        out += u'.';
    }
    return out;
}

int CharColumnByte(int x, int charWidth, int cols)
{
    if (charWidth <= 0 || cols <= 0)
        return 0;
    // Two pixels of margin and the width of the leading space are taken off first: with charWidth
    // 8 and x = 30, offset is 20 and the byte is 2.
    const int offset = x - 2 - charWidth;
    return std::clamp(offset < 0 ? 0 : offset / charWidth, 0, cols - 1);
}

Range SelectionRange(Cell anchor, Cell end, int cols)
{
    const int a = CellAddress(anchor.row, anchor.col, cols);
    const int e = CellAddress(end.row, end.col, cols);
    // The range always runs from the lower address to the higher, whichever way the selection was
    // dragged.
    return a <= e ? Range{a, e} : Range{e, a};
}

Cell StepNext(Cell current, int cols, int rowCount)
{
    // From the address column the cursor moves to column 1; from the last data column of a row it
    // moves to column 1 of the next row. On the last row's last data column it stays where it is,
    // and a cell at column cols + 1 is returned unchanged.
    if (current.col < cols + 1) {
        ++current.col;
        if (current.col == cols + 1) {
            if (current.row < rowCount - 1) {
                ++current.row;
                current.col = 1;
            } else {
                --current.col;
            }
        }
    }
    return current;
}

} // namespace memgrid
