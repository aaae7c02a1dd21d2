#pragma once
#include <cstdint>
#include <string>

// The 21-byte reply to the status command: IO levels in bytes 0..7, test points in 10,
// capture complete in 11, key levels in 12, key values in 13..20.
constexpr int BoxStateSize = 21;
constexpr int ConfigImageSize = 134;

// Level of a pin byte in a state block: false for 0 (and for damaged bytes above 64).
bool PinLevel(const uint8_t* state, uint8_t pinByte);

// "00001001(09)": bits 7..0, then the value in two upper-case hex digits.
std::string BitsText(uint8_t value);
