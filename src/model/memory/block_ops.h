#pragma once
// Fill and move on the memory image. Addresses come from the dialogs and may lie anywhere in
// 0..999999; nothing outside the image is ever read or written.
#include <cstdint>

namespace memops {

enum FillKind : uint8_t { fkConstant = 0, fkIncrease = 1 };

// Brings an address into the image: negative values to 0, values past the end to the last byte.
int ClampAddress(int address, int imageSize);

// The bytes an operation wrote: address and count.
struct Written {
    int address = 0;
    int length = 0;
};

// Every byte from start to end (either order, both included) becomes value; with fkIncrease
// they count up from value, modulo 256.
Written FillBlock(uint8_t* image, int imageSize, int start, int end, uint8_t value, FillKind kind);

// Copies start..end (either order) so that it begins at target, correct when the two overlap;
// bytes whose target lies past the image are dropped.
Written MoveBlock(uint8_t* image, int imageSize, int start, int end, int target);

} // namespace memops
