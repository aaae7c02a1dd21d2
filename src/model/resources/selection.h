#pragma once
#include <cstdint>

// What the user chose the experiment runs with: the external devices and the plug-in board. The
// program owns one and hands it to the windows that show or change it.
struct Selection {
    // External-device selection; bits 0..3 travel to the box in the configuration image. A
    // mode file or a reset may set it to the devices wanted; ApplyDeviceMask (devices.h) then
    // switches them one by one under the shared-line rules.
    int32_t deviceMask = 0;
    // The devices switched on (their bits of deviceMask) as the rules last let them through:
    // what the devices view shows, whether or not it has been built yet.
    int32_t devicesOn = 0;
    // The plug-in board in use, 0..7. setBoardIndex keeps it in range: every reader indexes with it.
    uint8_t boardIndex = 0;

    // Sets boardIndex, falling back to 0 for a value outside 0..7.
    void setBoardIndex(int index);
};
