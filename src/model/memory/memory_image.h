#pragma once
#include <cstdint>

// The box's memory, addresses 0000H..7FFFH.
constexpr int MemorySize = 32768;
extern uint8_t MemoryImage[MemorySize];
