// The whole .LA load against arbitrary bytes: the header, the group records, the pages and the
// decoder block after them, as the window loads a file. Whatever it takes stays inside the ranges
// the view and the decoders index with (no real option that is not finite, no channel past LA.7,
// no decoder without an id), and what it took saves and loads back unchanged.
#include "files/la_file.h"
#include "model/analyser/decoder_settings.h"
#include "model/analyser/sample_store.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

static void check(bool ok)
{
    if (!ok)
        std::abort();
}

static void checkDecoders(const std::vector<DecoderStack>& stacks)
{
    for (const DecoderStack& s : stacks) {
        check(!s.layers.empty());
        for (const DecoderLayerSetup& l : s.layers) {
            check(!l.decoderId.empty());
            for (const auto& [id, la] : l.channels)
                check(la >= 0 && la <= 7);
            for (const auto& [id, v] : l.options)
                check(v.kind != DecoderOptionValue::Real || std::isfinite(v.real));
        }
    }
}

// Input: two bytes give how many of the next bytes are the file's header and group records (the
// rest of those come from a fixed pattern); bit 15 of them cuts the file short there. What
// follows is what comes after the fixed part: the decoder block, or anything else.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto capture = std::make_unique<Capture>();
    static auto again = std::make_unique<Capture>();
    if (size < 2)
        return 0;
    const unsigned word = data[0] | unsigned(data[1]) << 8;
    const bool cut = word & 0x8000;
    const size_t head = std::min<size_t>({word & 0x7FFF, size - 2, size_t(LAFileSamplesOffset)});
    std::vector<uint8_t> file(LAFileSize);
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = uint8_t(i * 7);
    std::memcpy(file.data(), data + 2, head);
    if (cut)
        file.resize(head);
    else
        file.insert(file.end(), data + 2 + head, data + size);

    InitLAGroups(*capture);
    const std::vector<DecoderStack> before = {DecoderStack{{DecoderLayerSetup{"uart", {{"rx", 0}}, {}}}}};
    capture->decoders = before;
    QString reason;
    if (!LoadLAImage(*capture, file.data(), file.size(), &reason)) {
        check(file.size() < size_t(LAFileSize) && !reason.isEmpty());
        check(capture->decoders == before);
        return 0;
    }
    check(capture->sampleCount >= 0 && capture->sampleCount <= LAPageSize);
    checkDecoders(capture->decoders);

    // Saved as the program saves it and loaded again: the same header and decoders.
    std::vector<uint8_t> saved(LAFileSize);
    StoreToLAImage(*capture, saved.data());
    if (!capture->decoders.empty()) {
        const std::vector<uint8_t> block = EncodeDecoderBlock(capture->decoders);
        saved.insert(saved.end(), block.begin(), block.end());
    }
    InitLAGroups(*again);
    check(LoadLAImage(*again, saved.data(), saved.size()));
    check(again->decoders == capture->decoders);
    std::vector<uint8_t> twice(LAFileSize);
    StoreToLAImage(*again, twice.data());
    check(std::memcmp(saved.data(), twice.data(), LAFileSamplesOffset) == 0);
    return 0;
}
