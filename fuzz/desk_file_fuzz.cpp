// The TOLMERA.DSK reader against arbitrary bytes: values stay in their ranges and a name is
// either taken whole from the data or not at all.
#include "files/desktop_state_file.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::optional<DeskFields> f = ParseDeskImage(data, size);
    if (!f)
        return 0;
    if (f->PortNumber > 4 || f->BoardIndex > 7 || f->ModeName.size() > size_t(DeskMaxNameBytes))
        std::abort();
    if (!f->ModeName.empty() &&
        std::memcmp(f->ModeName.data(), data + DeskHeaderSize, f->ModeName.size()) != 0)
        std::abort();
    std::vector<uint8_t> image = BuildDeskImage(f->PortNumber, f->BoardIndex, f->ModeName);
    std::optional<DeskFields> again = ParseDeskImage(image.data(), image.size());
    if (!again || again->PortNumber != f->PortNumber || again->BoardIndex != f->BoardIndex ||
        again->ModeName != f->ModeName)
        std::abort();
    return 0;
}
