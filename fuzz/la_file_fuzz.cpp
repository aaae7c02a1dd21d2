// The .LA reader against arbitrary bytes: whatever it takes stays inside the ranges the waveform
// view indexes with, and what it took saves and loads back unchanged.
#include "model/analyser/sample_store.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

// The capture each input is loaded into.
static Capture Store;

static void check(bool ok)
{
    if (!ok)
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitLAGroups(Store);
    // The input as it is: anything shorter than a whole file is refused.
    if (!StoreFromLAImage(Store, data, size)) {
        check(size < size_t(LAFileSize));
    } else if (size > size_t(LAFileSamplesOffset)) {
        // The samples are opaque bytes; whole-size inputs only slow the fuzzer down.
        return 0;
    }
    // The input as the header, count and group records of a whole file, the samples filled in,
    // so the fuzzer spends its time on the fields that steer the view.
    static std::vector<uint8_t> file = [] {
        std::vector<uint8_t> f(LAFileSize);
        for (size_t i = 0; i < f.size(); ++i)
            f[i] = uint8_t(i * 7);
        return f;
    }();
    const size_t head = std::min(size, size_t(LAFileSamplesOffset));
    if (head > 0) // an empty input may come as a null pointer
        std::memcpy(file.data(), data, head);
    std::memset(file.data() + head, 0, size_t(LAFileSamplesOffset) - head);
    check(StoreFromLAImage(Store, file.data(), file.size()));
    check(Store.sampleCount >= 0 && Store.sampleCount <= LAPageSize);
    for (const LAGroup& g : Store.groups) {
        check(g.primaryName[0] <= LANameBytes && g.secondaryName[0] <= LANameBytes);
        for (int c = 0; c < 8; ++c)
            check(g.primaryLabels[c].name[0] <= LANameBytes && g.secondaryLabels[c].name[0] <= LANameBytes);
        check(g.rowHeight >= 0 && g.rowHeight <= LAMaxRowHeight);
        check(g.rowUnit >= 0 && g.rowUnit <= LAMaxRowUnit);
    }
    static std::vector<uint8_t> once(LAFileSize), twice(LAFileSize);
    StoreToLAImage(Store, once.data());
    check(StoreFromLAImage(Store, once.data(), once.size()));
    StoreToLAImage(Store, twice.data());
    // The samples are copied as they are; the fields before them must come back the same.
    check(std::memcmp(once.data(), twice.data(), LAFileSamplesOffset) == 0);
    return 0;
}
