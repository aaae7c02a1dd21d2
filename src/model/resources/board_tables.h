#pragma once
#include <cstdint>
#include <string>

// The plug-in board in use, 0..7. Whatever sets it keeps it in range: every reader indexes with it.
extern uint8_t BoardIndex;

constexpr int BoardCount = 8;
extern const char* const BoardNames[BoardCount];
// Chip pin of IO0..IO63 per board: "P" + number, or "NC".
extern const char* const PinNames[BoardCount][64];

// Sets BoardIndex, falling back to 0 for a value outside 0..7.
void SetBoardIndex(int index);

// " " + the chip pin of io on the selected board + " ".
std::string PinText(int io);
