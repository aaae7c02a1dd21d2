// The sigrok session reader against arbitrary bytes: it reads or refuses with a reason, and
// what it opens is the count of samples asked for, with no bit set past the channels it found.
#include "files/sigrok_session.h"

#include <cstdlib>

static void check(bool ok)
{
    if (!ok)
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (int64_t period : {int64_t(20), int64_t(1000000)}) {
        WaveImport w;
        ReadError error;
        if (!ImportSigrokSession(data, size, period, 64, w, error)) {
            check(!error.reason.empty());
            continue;
        }
        check(w.found >= 1 && w.found <= 8 && w.samples.size() == 64);
        for (uint8_t s : w.samples)
            check(w.found == 8 || (s >> w.found) == 0);
    }
    return 0;
}
