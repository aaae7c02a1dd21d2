/*
 * Reads a pin's level from a status block and writes a byte as bits and hex for the display.
 */
#include "model/board/box_state.h"

#include "model/board/slots.h"

#include <cstdio>


bool PinLevel(const uint8_t* state, uint8_t pinByte)
{
    int io = PinIO(pinByte);
    if (io < 0)
        return false;
    // IO 10 is bit 2 of byte 1.
    return (state[io / 8] >> (io % 8)) & 1;
}

std::string BitsText(uint8_t value)
{
    std::string s;
    for (int b = 7; b >= 0; --b)
        s += ((value >> b) & 1) ? '1' : '0';
    char hex[8];
    std::snprintf(hex, sizeof hex, "(%02X)", value);
    return s + hex;
}
