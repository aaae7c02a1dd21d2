/*
 * Turns a group's samples into CSV text: a header of channel names, quoted only where needed, then
 * for each sample a fixed-point time and one 0/1 column per channel bit.
 */
#include "files/capture_csv.h"

#include <algorithm>
#include <cstdio>

namespace {

// A field as RFC 4180 wants it: quoted when it holds a comma, a quote or a line break.
std::string Field(const std::string& s)
{
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    std::string out = "\"";
    for (char c : s) {
        // An embedded quote is doubled, so a"b becomes "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

} // namespace

std::string WriteCaptureCsv(const SampleGroup& group, int32_t count, int64_t periodNs)
{
    count = std::max<int32_t>(count, 0);
    std::string out = "time (s)";
    for (int ch = 0; ch < 8; ++ch)
        out += "," + Field(group.channelNames[ch]);
    out += "\r\n";
    out.reserve(out.size() + size_t(count) * 36);
    char line[64];
    for (int32_t i = 0; i < count; ++i) {
        // With periodNs 1500, sample 3 is 4500 ns and prints as 0.000004500.
        const int64_t ns = int64_t(i) * periodNs;
        int n = std::snprintf(line, sizeof line, "%lld.%09lld", static_cast<long long>(ns / 1000000000),
                              static_cast<long long>(ns % 1000000000));
        const uint8_t v = group.samples[i];
        for (int ch = 0; ch < 8; ++ch) {
            line[n++] = ',';
            // Bit ch of the sample feeds column ch, so 0x05 writes 1,0,1,0,0,0,0,0.
            line[n++] = (v >> ch & 1) ? '1' : '0';
        }
        line[n++] = '\r';
        line[n++] = '\n';
        out.append(line, size_t(n));
    }
    return out;
}
