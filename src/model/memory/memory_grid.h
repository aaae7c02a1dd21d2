#pragma once
// Arithmetic and texts of the memory grid: which address a cell stands for, what each cell shows,
// which addresses the block selection covers. No widgets; the grid paints what these compute.
#include <cstdint>
#include <string>

namespace memgrid {

// Grid row and grid column (0 = address column, 1..C = data, C+1 = character column).
struct Cell {
    int row = 0;
    int col = 0;
    bool operator==(const Cell&) const = default;
};

// The image address a cell stands for: row*C + col - 1. Outside the data columns this names a
// neighbouring row's byte, or lies outside the image.
inline int CellAddress(int row, int col, int cols) { return row * cols + col - 1; }
int RowCount(int imageSize, int cols);
// The data cell that shows address (0..imageSize-1).
Cell CellOf(int address, int cols);
bool IsDataColumn(int col, int cols);

// Address column: a space and four upper-case hex digits of the row's first address.
std::string AddressText(int base);
// Two upper-case hex digits; a table of the 256 pairs.
const char* HexPair(uint8_t value);
// Four hex digits and "H", as 01F3H.
std::string HexAddress(int address);
// Status line: " Addr: 01F3H    Value: 5AH".
std::string StatusText(int address, uint8_t value);

// Character column: a space, then the row's bytes: below 20H and 7FH as ".", 20H..7EH as
// themselves, a GBK lead byte with its trail byte in the same row as one (double-width)
// character, any other byte of 80H or above as ".". UTF-16.
std::u16string CharText(const uint8_t* image, int imageSize, int base, int cols);
// The character a GBK pair stands for, or 0 when the pair is no character.
char16_t GbkPair(uint8_t lead, uint8_t trail);

// Which byte of its row a point in the character column stands for (0..cols-1), x counted from
// the column's left edge: the text starts 2 px in with one space, and every byte takes one
// character width (a GBK pair is one double-width character).
int CharColumnByte(int x, int charWidth, int cols);

// The block selection, from the anchor cell's address to the end cell's, in either order.
struct Range {
    int lo = 0;
    int hi = 0;
    bool contains(int address) const { return address >= lo && address <= hi; }
};
Range SelectionRange(Cell anchor, Cell end, int cols);

// The byte after the current one, as a committed key entry moves on: the next data column,
// wrapping to column 1 of the next row; the last byte of the image stays.
Cell StepNext(Cell current, int cols, int rowCount);

} // namespace memgrid
