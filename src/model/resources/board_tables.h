#pragma once
#include <cstdint>
#include <string>

constexpr int BoardCount = 8;
extern const char* const BoardNames[BoardCount];
// Chip pin of IO0..IO63 per board: "P" + number, or "NC".
extern const char* const PinNames[BoardCount][64];

// " " + the chip pin of io on board boardIndex (0 for one outside 0..7) + " ".
std::string PinText(int io, int boardIndex);
