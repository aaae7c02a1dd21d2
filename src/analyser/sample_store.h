#pragma once
#include <cstdint>

// Six pages of 32768 samples and one spare byte; page 0 holds the live capture.
constexpr int LAPageSize = 32768;
constexpr int LASamplesSize = 6 * LAPageSize + 1;
extern uint8_t LASamples[LASamplesSize];
extern int32_t LASampleCount;
