// The .MOD reader against arbitrary bytes: it must never read outside the data, and what it takes
// must come out as a mode the rest of the program can use.
#include "files/mode_file.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ModeFields fields;
    fields.Clock0 = 2;
    fields.Clock1 = 2;
    ReadModeImage(data, size, fields);
    if (fields.Clock0 < -1 || fields.Clock0 >= ClockItemCount || fields.Clock1 < -1 ||
        fields.Clock1 >= ClockItemCount)
        std::abort();
    // Whatever was read saves and reads back to the same fields.
    ModeImage image = BuildModeImage(fields.DeviceMask, fields.Clock0, fields.Clock1, fields.Slots);
    ModeFields again;
    ReadModeImage(image.data(), image.size(), again);
    if (again.DeviceMask != fields.DeviceMask || again.Clock0 != fields.Clock0 ||
        again.Clock1 != fields.Clock1 ||
        std::memcmp(&again.Slots[1], &fields.Slots[1], sizeof(PeriphSlot) * SlotCount) != 0)
        std::abort();
    return 0;
}
