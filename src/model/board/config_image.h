#pragma once
#include "model/board/box_state.h"
#include "model/board/slots.h"

// Compiles the wiring into the 134-byte image of command 0x03. clock0/clock1 are the selectors'
// item indexes (-1 when none is selected, sent as the byte 0xFF).
void BuildConfigImage(const SlotTable& slots, int32_t deviceMask, int clock0, int clock1,
                      uint8_t (&image)[ConfigImageSize]);
