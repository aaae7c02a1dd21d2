// The VCD reader against arbitrary text: it reads or refuses with a reason, and what it opens
// is the count of samples asked for, with no bit set past the signals it found.
#include "files/vcd.h"

#include <cstdlib>
#include <string>

static void check(bool ok)
{
    if (!ok)
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int64_t period : {int64_t(20), int64_t(1000000)}) {
        WaveImport w;
        ReadError error;
        if (!ImportVcd(text, period, 64, w, error)) {
            check(!error.reason.empty() && error.line >= 0);
            continue;
        }
        check(w.found >= 1 && w.found <= 8 && w.samples.size() == 64);
        for (uint8_t s : w.samples)
            check(w.found == 8 || (s >> w.found) == 0);
    }
    return 0;
}
