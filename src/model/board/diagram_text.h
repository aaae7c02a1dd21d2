#pragma once
// Texts of the board diagram's IO labels and their chip-pin hints, without widgets.
#include "model/board/slots.h"

#include <string>

// Two-character pin item: "05", "63"; "==" for 0 and for damaged bytes above 64.
std::string PinItem(uint8_t pinByte);

// Caption of a digit's IO label for its effective kind; empty for a digit that is not connected
// (its label is hidden).
std::string DigitLabel(const PeriphSlot& slot, uint8_t effectiveKind);

// Caption of a key's IO label: "IO ==" when not connected or when the pin is 0.
std::string KeyLabel(const PeriphSlot& slot, uint8_t effectiveKind);

// A key's caption once its kind is (re)set: the caption it had while that still belongs to the
// kind (a counter's number, "Up"/"Down" of the other connected kinds), else blank (" "), so an
// unconnected key never keeps the "3" or "Down" of the kind it had before.
std::string KeyCaptionFor(uint8_t effectiveKind, const std::string& current);

// Initial caption of an LED row label.
extern const char* const LedRowEmpty; // "IO ==,==,==,==,==,==,==,=="

// Replaces LED k's field (k = 0..7, counted from the right) of a row label with item.
void SetLedRowField(std::string& caption, int k, const std::string& item);

// Hint of an IO label: "芯片管脚号: " and one chip pin per item on the given board, or "" when the
// caption does not start with "IO". An item that is not a pin number reads as "==".
std::string PinHint(const std::string& caption, int boardIndex);
