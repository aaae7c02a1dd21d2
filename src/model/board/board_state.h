#pragma once
#include "model/board/box_state.h"
#include "model/board/slots.h"

// The board's wiring and live state: what the diagram shows, the panel saves and loads, the
// status display decodes and the start sends. The program owns one and hands it to whoever works
// on it.
struct BoardState {
    SlotTable slotTable{};     // Slots[1..32] ("slots" is a Qt keyword)
    PinOwnerMap keyPinOwner{}; // owner of each IO line: a key slot or a device
    // The last status reply: IO levels, test points, capture complete, key levels and values.
    uint8_t boxState[BoxStateSize]{};
    // Values the host asks the box to drive for keys K0..K7 (command 0x06).
    uint8_t keyDrive[8]{};
    // The wiring sent with command 0x03.
    uint8_t configImage[ConfigImageSize]{};
};
