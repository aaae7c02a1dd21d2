/*
 * Serialises decoder stacks into a self-checking byte block and parses such blocks back. The block
 * is an 18-byte header (marker, version, payload length, checksum) followed by the payload. In the
 * payload every number is little-endian, every count is one byte capped by the Max limits, and
 * every string is a two-byte length followed by its bytes. Writer appends fields to a vector.
 * Reader takes them from a buffer, and once any take runs short or any limit is broken, it keeps
 * failing and yields zeros.
 */
#include "model/analyser/decoder_settings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr size_t HeaderSize = 8 + 2 + 4 + 4; // marker, version, payload length, checksum
// Bounds a reader holds a block to, far above any real set of decoders.
constexpr size_t MaxStacks = 64, MaxLayers = 16, MaxEntries = 128, MaxString = 1024;

uint32_t Checksum(const uint8_t* p, size_t n) // FNV-1a: enough to tell a block from garbage
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

struct Writer {
    std::vector<uint8_t> out;
    void u8(uint8_t v) { out.push_back(v); }
    // Low byte first: u16(0x0102) appends 02 then 01.
    void u16(uint16_t v) { u8(uint8_t(v)), u8(uint8_t(v >> 8)); }
    void u32(uint32_t v) { u16(uint16_t(v)), u16(uint16_t(v >> 16)); }
    void u64(uint64_t v) { u32(uint32_t(v)), u32(uint32_t(v >> 32)); }
    void str(const std::string& s)
    {
        // Longer strings are cut to MaxString bytes, so a reader never meets one it would refuse.
        const size_t n = std::min(s.size(), MaxString);
        u16(uint16_t(n));
        out.insert(out.end(), s.begin(), s.begin() + std::ptrdiff_t(n));
    }
};

struct Reader {
    const uint8_t* p;
    size_t left;
    bool ok = true;
    uint64_t take(int bytes)
    {
        // ok is sticky: after one failure every take returns 0, so counts read afterwards are 0
        // and the parse loops end without further reads.
        if (!ok || left < size_t(bytes)) {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= uint64_t(p[i]) << (8 * i);
        p += bytes;
        left -= size_t(bytes);
        return v;
    }
    size_t count(size_t max)
    {
        const size_t n = take(1);
        if (n > max)
            ok = false;
        return ok ? n : 0;
    }
    std::string str()
    {
        const size_t n = take(2);
        if (!ok || n > MaxString || n > left) {
            ok = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n;
        left -= n;
        return s;
    }
};

} // namespace

std::vector<uint8_t> EncodeDecoderBlock(const std::vector<DecoderStack>& stacks)
{
    Writer w;
    // Stacks, layers and entries past the limits are dropped silently, which keeps every count
    // within one byte.
    const size_t nStacks = std::min(stacks.size(), MaxStacks);
    w.u8(uint8_t(nStacks));
    for (size_t s = 0; s < nStacks; ++s) {
        const auto& layers = stacks[s].layers;
        const size_t nLayers = std::min(layers.size(), MaxLayers);
        w.u8(uint8_t(nLayers));
        for (size_t l = 0; l < nLayers; ++l) {
            const DecoderLayerSetup& layer = layers[l];
            w.str(layer.decoderId);
            const size_t nCh = std::min(layer.channels.size(), MaxEntries);
            w.u8(uint8_t(nCh));
            for (size_t i = 0; i < nCh; ++i) {
                w.str(layer.channels[i].first);
                w.u8(uint8_t(layer.channels[i].second));
            }
            const size_t nOpt = std::min(layer.options.size(), MaxEntries);
            w.u8(uint8_t(nOpt));
            for (size_t i = 0; i < nOpt; ++i) {
                const auto& [id, v] = layer.options[i];
                w.str(id);
                w.u8(v.kind);
                // Integers are stored as 64-bit two's complement and reals as the double's bit
                // pattern.
                if (v.kind == DecoderOptionValue::Text)
                    w.str(v.text);
                else if (v.kind == DecoderOptionValue::Integer)
                    w.u64(uint64_t(v.integer));
                else
                    w.u64(std::bit_cast<uint64_t>(v.real));
            }
        }
    }
    // The header is built after the payload because it carries the payload's length and checksum.
    Writer block;
    block.out.assign(DecoderBlockMarker, DecoderBlockMarker + 8);
    block.u16(DecoderBlockVersion);
    block.u32(uint32_t(w.out.size()));
    block.u32(Checksum(w.out.data(), w.out.size()));
    block.out.insert(block.out.end(), w.out.begin(), w.out.end());
    return block.out;
}

bool ParseDecoderBlock(const uint8_t* data, size_t size, std::vector<DecoderStack>& stacks)
{
    // Checking size against HeaderSize first keeps size - HeaderSize below from wrapping.
    if (!data || size < HeaderSize || std::memcmp(data, DecoderBlockMarker, 8) != 0)
        return false;
    Reader head{data + 8, HeaderSize - 8};
    const auto version = head.take(2);
    const auto length = head.take(4);
    const auto sum = uint32_t(head.take(4));
    if (version != DecoderBlockVersion || length > size - HeaderSize ||
        Checksum(data + HeaderSize, length) != sum)
        return false;

    // Parsing fills a local vector and moves it into stacks only at the end, so every false return
    // leaves the caller's stacks as they were.
    Reader r{data + HeaderSize, size_t(length)};
    // Each vector is sized from a count already held to its limit, so a damaged block can ask for
    // at most 64 stacks of 16 layers.
    std::vector<DecoderStack> read(r.count(MaxStacks));
    for (DecoderStack& stack : read) {
        stack.layers.resize(r.count(MaxLayers));
        for (DecoderLayerSetup& layer : stack.layers) {
            layer.decoderId = r.str();
            if (layer.decoderId.empty())
                r.ok = false;
            layer.channels.resize(r.count(MaxEntries));
            for (auto& [id, la] : layer.channels) {
                id = r.str();
                // Channel numbers above 7 name no LA channel and fail the block.
                la = int(r.take(1));
                if (la > 7)
                    r.ok = false;
            }
            layer.options.resize(r.count(MaxEntries));
            for (auto& [id, v] : layer.options) {
                id = r.str();
                // Any kind byte other than Text, Integer or Real fails the block.
                const auto kind = r.take(1);
                if (kind == DecoderOptionValue::Text)
                    v = DecoderOptionValue::of(r.str());
                else if (kind == DecoderOptionValue::Integer)
                    v = DecoderOptionValue::of(int64_t(r.take(8)));
                else if (kind == DecoderOptionValue::Real) {
                    v = DecoderOptionValue::ofReal(std::bit_cast<double>(r.take(8)));
                    // No decoder takes NaN or infinity; refused here, not first at decode time.
                    if (!std::isfinite(v.real))
                        r.ok = false;
                }
                else
                    r.ok = false;
            }
            // Returns at the end of the layer that failed, before the next layer is read.
            if (!r.ok)
                return false;
        }
        if (stack.layers.empty())
            r.ok = false;
        if (!r.ok)
            return false;
    }
    if (!r.ok)
        return false;
    stacks = std::move(read);
    return true;
}
