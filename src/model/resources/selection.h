#pragma once
#include <cstdint>

// What the user chose the experiment runs with: the external devices and the plug-in board. The
// program owns one and hands it to the windows that show or change it.
struct Selection {
    // External-device selection; bits 0..3 travel to the box in the configuration image.
    int32_t deviceMask = 0;
    // The plug-in board in use, 0..7. setBoardIndex keeps it in range: every reader indexes with it.
    uint8_t boardIndex = 0;

    // Sets boardIndex, falling back to 0 for a value outside 0..7.
    void setBoardIndex(int index);
};
