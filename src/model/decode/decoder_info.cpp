/*
 * Looks up decoders in a catalogue and checks a decoder stack's setup against it. It tells which
 * decoders read raw samples, which can sit on which, whether a layer's channels and option values
 * are valid, and how a stack reads as text. Stored option values are turned into text and parsed
 * back by ParseOptionValue, so they pass the same rules as typed ones. DecoderMatches filters the
 * catalogue by a typed string.
 */
#include "model/decode/decoder_info.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

const DecoderInfo* DecoderCatalogue::find(const std::string& id) const
{
    // Linear search in which the first decoder with the id wins.
    for (const DecoderInfo& d : decoders)
        if (d.id == id)
            return &d;
    return nullptr;
}

bool ReadsSamples(const DecoderInfo& d)
{
    return std::find(d.inputs.begin(), d.inputs.end(), "logic") != d.inputs.end();
}

bool Stacks(const DecoderInfo& lower, const DecoderInfo& upper)
{
    // True as soon as one output of the lower decoder is among the inputs of the upper one.
    for (const std::string& out : lower.outputs)
        if (std::find(upper.inputs.begin(), upper.inputs.end(), out) != upper.inputs.end())
            return true;
    return false;
}

std::string OptionValueText(const DecoderOptionValue& v)
{
    switch (v.kind) {
    case DecoderOptionValue::Integer: return std::to_string(v.integer);
    case DecoderOptionValue::Real: {
        char text[40];
        std::snprintf(text, sizeof text, "%.10g", v.real);
        return text;
    }
    default: return v.text;
    }
}

bool ParseOptionValue(const DecoderInfo& d, const DecoderOptionInfo& o, const std::string& text,
                      DecoderOptionValue& out, std::string& error)
{
    DecoderOptionValue v;
    // The kind comes from the option's default, so the same text parses differently for integer,
    // real and text options.
    v.kind = o.def.kind;
    bool ok = true;
    if (v.kind == DecoderOptionValue::Text) {
        v.text = text;
    } else {
        const size_t b = text.find_first_not_of(" \t");
        const size_t e = text.find_last_not_of(" \t");
        // Numbers may carry surrounding spaces and tabs but nothing else. " 9600 " parses as 9600,
        // while "96k" leaves end on 'k' and fails. errno rejects values out of range, and
        // std::isfinite rejects infinities and NaN for reals.
        const std::string t = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
        char* end = nullptr;
        errno = 0;
        if (v.kind == DecoderOptionValue::Integer)
            v.integer = std::strtoll(t.c_str(), &end, 10);
        else
            v.real = std::strtod(t.c_str(), &end);
        ok = !t.empty() && end && *end == '\0' && errno == 0 &&
             (v.kind != DecoderOptionValue::Real || std::isfinite(v.real));
    }
    // An option with listed values accepts only one of them, compared after parsing.
    if (ok && !o.values.empty())
        ok = std::find(o.values.begin(), o.values.end(), v) != o.values.end();
    // On failure, out is left untouched, and error names the decoder, the option's description and
    // the text exactly as typed.
    if (!ok) {
        const char* kind = v.kind == DecoderOptionValue::Integer ? "整数"
                           : v.kind == DecoderOptionValue::Real  ? "数值"
                                                                 : "可选的值";
        error = d.name + " 的选项 " + o.desc + " 不能取 \"" + text + "\": 应为" +
                (o.values.empty() ? std::string(kind) : std::string("列出的值之一"));
        return false;
    }
    out = v;
    return true;
}

std::string StackText(const DecoderStack& stack, const DecoderCatalogue& catalogue)
{
    std::string out;
    for (const DecoderLayerSetup& layer : stack.layers) {
        const DecoderInfo* d = catalogue.find(layer.decoderId);
        if (!out.empty())
            out += " > ";
        // A decoder missing from the catalogue shows by its id, and its channels by their ids.
        out += d ? d->name : layer.decoderId;
        if (layer.channels.empty())
            continue;
        out += '(';
        for (size_t i = 0; i < layer.channels.size(); ++i) {
            const auto& [id, la] = layer.channels[i];
            std::string name = id;
            if (d)
                for (const auto* list : {&d->channels, &d->optChannels})
                    for (const DecoderChannelInfo& c : *list)
                        if (c.id == id)
                            name = c.name;
            // Channels within a layer are separated by spaces, as in "UART(RX=LA.0)", and layers
            // by " > ".
            out += (i ? " " : "") + name + "=LA." + std::to_string(la);
        }
        out += ')';
    }
    return out;
}

std::string CheckLayer(const DecoderInfo& d, const DecoderLayerSetup& layer)
{
    auto mapped = [&](const std::string& id) {
        for (const auto& [ch, la] : layer.channels)
            if (ch == id)
                return true;
        return false;
    };
    // The checks run in order and return the first problem. Every required channel must be mapped;
    // each mapped channel must be known and on LA.0 to LA.7; each option must be known and valid.
    // An empty result means the layer passes.
    for (const DecoderChannelInfo& c : d.channels)
        if (!mapped(c.id))
            return d.name + " 的通道 " + c.name + " 必须接到 LA.0..LA.7 之一";
    for (const auto& [ch, la] : layer.channels) {
        auto known = [&](const std::vector<DecoderChannelInfo>& list) {
            return std::any_of(list.begin(), list.end(), [&](const auto& c) { return c.id == ch; });
        };
        if (!known(d.channels) && !known(d.optChannels))
            return d.name + " 没有通道 " + ch;
        if (la < 0 || la > 7)
            return d.name + " 的通道 " + ch + " 接在 LA.0..LA.7 以外";
    }
    for (const auto& [id, v] : layer.options) {
        const auto o = std::find_if(d.options.begin(), d.options.end(), [&](const auto& x) { return x.id == id; });
        if (o == d.options.end())
            return d.name + " 没有选项 " + id;
        std::string error;
        DecoderOptionValue parsed;
        // When the kind differs from the default's, the parse is skipped and error stays empty, so
        // the generic type message is returned.
        if (v.kind != o->def.kind || !ParseOptionValue(d, *o, OptionValueText(v), parsed, error))
            return error.empty() ? d.name + " 的选项 " + o->desc + " 的值类型不对" : error;
    }
    return {};
}

namespace {

// Lower-case ASCII letters; the superscript digits ¹ ² ³ (UTF-8 C2 B9, C2 B2, C2 B3) as 1 2 3.
std::string Folded(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0xC2 && i + 1 < text.size()) {
            const unsigned char n = static_cast<unsigned char>(text[i + 1]);
            if (n == 0xB9 || n == 0xB2 || n == 0xB3) {
                out += n == 0xB9 ? '1' : n == 0xB2 ? '2' : '3';
                ++i;
                continue;
            }
        }
        out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c);
    }
    return out;
}

} // namespace

bool DecoderMatches(const DecoderInfo& d, const std::string& filter)
{
    // Leading and trailing blanks typed with the filter do not count.
    const size_t first = filter.find_first_not_of(' ');
    // An empty filter, or one of only spaces, matches every decoder; tabs are not trimmed.
    if (first == std::string::npos)
        return true;
    // Both sides are folded, so a typed "I²C" finds a field reading "i2c" or "I2C".
    const std::string want = Folded(filter.substr(first, filter.find_last_not_of(' ') - first + 1));
    for (const std::string* field : {&d.id, &d.name, &d.longname, &d.desc})
        if (Folded(*field).find(want) != std::string::npos)
            return true;
    return false;
}
