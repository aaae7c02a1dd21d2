// The .LA reader against arbitrary bytes: whatever it takes stays inside the ranges the waveform
// view indexes with, and what it took saves and loads back unchanged.
#include "analyser/sample_store.h"

#include <cstdlib>
#include <cstring>
#include <vector>

static void check(bool ok)
{
    if (!ok)
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitLAGroups();
    if (!StoreFromLAImage(data, size)) {
        check(size < size_t(LAFileSize));
        return 0;
    }
    check(LASampleCount >= 0 && LASampleCount <= LAPageSize);
    for (const TLAGroup& g : LAGroups) {
        check(g.PrimaryName[0] <= LANameBytes && g.SecondaryName[0] <= LANameBytes);
        for (int c = 0; c < 8; ++c)
            check(g.PrimaryLabels[c].Name[0] <= LANameBytes && g.SecondaryLabels[c].Name[0] <= LANameBytes);
        check(g.RowHeight >= 0 && g.RowHeight <= LAMaxRowHeight);
        check(g.RowUnit >= 0 && g.RowUnit <= LAMaxRowUnit);
    }
    std::vector<uint8_t> once(LAFileSize), twice(LAFileSize);
    StoreToLAImage(once.data());
    check(StoreFromLAImage(once.data(), once.size()));
    StoreToLAImage(twice.data());
    check(once == twice);
    return 0;
}
