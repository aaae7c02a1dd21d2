#pragma once
#include <cstdint>

// The box's memory, addresses 0000H..7FFFH.
constexpr int MemorySize = 32768;

// The image of the box's memory that the editor shows and the transfers fill and send. The
// program owns one and hands it to whoever works on it.
struct MemoryImage {
    uint8_t bytes[MemorySize]{};

    uint8_t& operator[](int address) { return bytes[address]; }
    uint8_t operator[](int address) const { return bytes[address]; }
};
