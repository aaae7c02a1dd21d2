#pragma once
// The board diagram's pictures, drawn in code on first use and kept for the program's life.
#include <QPixmap>
#include <cstdint>

// LEDs, 20 x 20: 0..3 lit red, green, blue, yellow; 4..7 the same dark; 8 grey (not connected).
const QPixmap& LEDImgs(int index);
// Lit red 7-segment digits 0..F, 37 x 51.
const QPixmap& SEGImgs(int digit);
// 37 x 51: 0 the dark digit; 1..8 one lit segment a..g and the point h on a transparent ground.
const QPixmap& SEGRImg(int index);
// Keys, 30 x 20: 0 blank; 1..4 raised with a positive pulse, negative pulse, T, Hex;
// 5..8 the same pressed in; 9 dark grey.
const QPixmap& KEYImgs(int index);

// The dark digit with the segments of mask drawn over it (bit 0 = segment a, bit 7 = point h).
QPixmap SegmentDigit(uint8_t mask);
// Segment mask of a hexadecimal digit as the lit digits show it.
uint8_t HexSegments(int digit);

// Pictures of the digit settings dialog: a 4-16 decoder block (105 x 209) and a digit with its
// segments named a..h (89 x 121).
const QPixmap& HexDecoderPicture();
const QPixmap& SegmentNamesPicture();
