/*
 * Holds the external-device selection mask and turns KeyPinOwner codes into display names.
 */
#include "resources/devices.h"

int32_t DeviceMask = 0;

const char* OwnerNames(uint8_t code)
{
    static const char* const keys[] = {"KEY0", "KEY1", "KEY2", "KEY3",
                                       "KEY4", "KEY5", "KEY6", "KEY7"};
    static const char* const devices[] = {"PADC", "PDAC", "SDAC", "VGA"};
    // Example: code 27 gives keys[2], "KEY2"; code 37 matches neither range and yields "".
    if (code >= 25 && code <= 32)
        return keys[code - 25];
    if (code >= 33 && code <= 36)
        return devices[code - 33];
    return "";
}
