#pragma once
#include <cstdint>

// External-device selection; bits 0..3 travel to the box in the configuration image.
extern int32_t DeviceMask;

// Owner codes of KeyPinOwner that devices write.
enum : uint8_t { ownPADC = 33, ownPDAC = 34, ownSDAC = 35, ownVGA = 36 };

// Name of a KeyPinOwner code: "KEY0".."KEY7" for 25..32, "PADC", "PDAC", "SDAC", "VGA" for 33..36,
// "" otherwise.
const char* OwnerNames(uint8_t code);
