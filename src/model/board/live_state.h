#pragma once
#include "model/board/slots.h"

// Decodes a status block into the slots' Value bytes and KeyDrive: the part of the live display
// that touches no widget, so it can be tested and timed without a display.
void DecodeState(SlotTable& slots, const uint8_t* state, uint8_t (&keyDrive)[8]);
