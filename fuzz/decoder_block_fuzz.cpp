// The decoder block that may follow a .LA file's fixed part, against arbitrary bytes: a block it
// takes writes back the same, and bytes it refuses leave the settings as they were.
#include "model/analyser/decoder_settings.h"

#include <cstdlib>
#include <cstring>
#include <vector>

static void check(bool ok)
{
    if (!ok)
        std::abort();
}

static void roundTrip(const uint8_t* data, size_t size)
{
    const std::vector<DecoderStack> before{DecoderStack{{DecoderLayerSetup{"uart", {{"rx", 7}}, {}}}}};
    std::vector<DecoderStack> stacks = before;
    if (!ParseDecoderBlock(data, size, stacks)) {
        check(stacks == before);
        return;
    }
    const std::vector<uint8_t> again = EncodeDecoderBlock(stacks);
    std::vector<DecoderStack> reread;
    check(ParseDecoderBlock(again.data(), again.size(), reread));
    check(reread == stacks);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input as it is, and as the payload of a block whose header and checksum are right,
    // so the fuzzer spends its time on the stacks rather than on the checksum.
    roundTrip(data, size);
    std::vector<uint8_t> block = EncodeDecoderBlock({});
    block.resize(18);
    uint32_t sum = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        sum = (sum ^ data[i]) * 16777619u;
    for (int i = 0; i < 4; ++i) {
        block[10 + i] = uint8_t(size >> (8 * i));
        block[14 + i] = uint8_t(sum >> (8 * i));
    }
    if (size > 0)
        block.insert(block.end(), data, data + size);
    roundTrip(block.data(), block.size());
    return 0;
}
