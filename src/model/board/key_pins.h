#pragma once
// Key lines: the pin checks when a key's settings are accepted, and the values a key drives.
#include "model/board/slots.h"

#include <string>
#include <vector>

struct KeyPinResult {
    std::string label;                 // caption of the key's IO label
    bool labelVisible = false;
    std::vector<std::string> messages; // one error text per rejected pin, in order
};

// Checks the new record of key slot `slot` against the other owners of its lines and against
// itself, clears rejected pins in newRec, and updates owner: the lines of the positions the new
// kind uses that the old record held are released, and so are the lines of positions the new kind
// drops (a counter's bits 2..0 when it becomes a one-line key); accepted lines are taken by the slot.
// A line is only released while this slot owns it, so a line the key still uses, or one that
// another owner holds, is never freed by mistake.
KeyPinResult CheckKeyPins(int slot, const PeriphSlot& oldRec, PeriphSlot& newRec,
                          PinOwnerMap& owner);

// KeyDrive byte of a key at a left-button press; `current` is the byte before.
uint8_t KeyPressDrive(const PeriphSlot& key, uint8_t effectiveKind, const uint8_t* state,
                      uint8_t current);
// KeyDrive byte at the release.
uint8_t KeyReleaseDrive(uint8_t effectiveKind, uint8_t current);
