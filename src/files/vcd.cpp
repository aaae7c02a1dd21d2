#include "files/vcd.h"

#include "model/analyser/steps.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <map>
#include <numeric>
#include <set>

VcdTimescale VcdTimescaleFor(int rateIndex)
{
    static const VcdTimescale table[RateItemCount] = {{"10 ns", 2}, {"10 ns", 4}, {"100 ns", 1},
                                                  {"1 us", 1},  {"10 us", 1}, {"100 us", 1},
                                                  {"1 ms", 1}};
    return table[NormaliseRateIndex(rateIndex)];
}

VcdTimescale VcdTimescaleForPeriods(const std::vector<int64_t>& periodsNs)
{
    int64_t common = 0;
    for (int64_t p : periodsNs)
        common = std::gcd(common, std::max<int64_t>(p, 1));
    if (common == 0)
        return VcdTimescaleFor(DefaultRateItem);
    static const char* const units[] = {"1 ns",  "10 ns",  "100 ns", "1 us", "10 us",
                                        "100 us", "1 ms", "10 ms",  "100 ms", "1 s"};
    int64_t tick = 1;
    int u = 0;
    while (u + 1 < int(std::size(units)) && common % (tick * 10) == 0) {
        tick *= 10;
        ++u;
    }
    return {units[u], std::max<int64_t>(periodsNs.empty() ? 1 : periodsNs[0], 1) / tick};
}

std::string VcdName(const std::string& name, const std::string& fallback)
{
    std::string out;
    for (unsigned char c : name)
        out += (c <= ' ' || c == 0x7F) ? '_' : char(c);
    if (out.empty())
        return fallback;
    if (out[0] == '$')
        out.insert(out.begin(), '_');
    return out;
}

namespace {

// Short identifier codes from the printable characters '!'..'~'.
std::string IdCode(int n)
{
    std::string id;
    do {
        id += char('!' + n % 94);
        n /= 94;
    } while (n > 0);
    return id;
}

void AppendBits(std::string& out, uint8_t v)
{
    out += 'b';
    for (int b = 7; b >= 0; --b)
        out += (v >> b & 1) ? '1' : '0';
}

} // namespace

std::string WriteVcd(const std::vector<SampleGroup>& groups, int32_t count, int rateIndex, bool vectors)
{
    // Each group at its own period, all on one timescale.
    std::vector<int64_t> periods;
    for (const SampleGroup& g : groups)
        periods.push_back(g.periodNs > 0 ? g.periodNs : SamplePeriodNs(NormaliseRateIndex(rateIndex)));
    if (periods.empty())
        periods.push_back(SamplePeriodNs(NormaliseRateIndex(rateIndex)));
    const VcdTimescale ts = VcdTimescaleForPeriods(periods);
    const int64_t tickNs = periods[0] / ts.ticksPerSample;
    std::vector<int64_t> ticks;
    for (int64_t p : periods)
        ticks.push_back(p / tickNs);
    count = std::max<int32_t>(count, 0);
    std::string out;
    // About one change per sample and group; growing the string costs more than the guess.
    out.reserve(512 + size_t(count) * groups.size() * 12);
    out += "$version TOLMERA logic analyser $end\n";
    out += std::string("$timescale ") + ts.text + " $end\n";

    struct Signal {
        size_t group;
        int bit; // -1: the whole byte as a vector
        std::string id;
    };
    std::vector<Signal> signals;
    std::set<std::string> scopes;
    int nextId = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        // Two groups of one name would merge into one scope in a viewer.
        std::string scope = VcdName(groups[g].name, "G" + std::to_string(g));
        while (!scopes.insert(scope).second)
            scope += "_" + std::to_string(g);
        out += "$scope module " + scope + " $end\n";
        std::set<std::string> names;
        for (int ch = 0; ch < 8; ++ch) {
            std::string name = VcdName(groups[g].channelNames[ch], "ch" + std::to_string(ch));
            while (!names.insert(name).second)
                name += "_" + std::to_string(ch);
            signals.push_back({g, ch, IdCode(nextId++)});
            out += "$var wire 1 " + signals.back().id + " " + name + " $end\n";
        }
        if (vectors) {
            std::string name = scope;
            while (!names.insert(name).second)
                name += "_bus";
            signals.push_back({g, -1, IdCode(nextId++)});
            out += "$var wire 8 " + signals.back().id + " " + name + " [7:0] $end\n";
        }
        out += "$upscope $end\n";
    }
    out += "$enddefinitions $end\n";

    auto append = [&](const Signal& s, uint8_t sample) {
        if (s.bit < 0) {
            AppendBits(out, sample);
            out += ' ';
        } else {
            out += (sample >> s.bit & 1) ? '1' : '0';
        }
        out += s.id;
        out += '\n';
    };
    if (count > 0) {
        out += "#0\n$dumpvars\n";
        for (const Signal& s : signals)
            append(s, groups[s.group].samples[0]);
        out += "$end\n";
    }
    // Sample i of group g lies at tick i * ticks[g]; the groups' changes are merged in time.
    std::vector<int32_t> next(groups.size(), 1);
    for (;;) {
        int64_t t = -1;
        for (size_t g = 0; g < groups.size(); ++g)
            if (next[g] < count && (t < 0 || next[g] * ticks[g] < t))
                t = next[g] * ticks[g];
        if (t < 0)
            break;
        bool stamped = false;
        for (const Signal& s : signals) {
            const int32_t i = next[s.group];
            if (i >= count || i * ticks[s.group] != t)
                continue;
            const uint8_t now = groups[s.group].samples[i];
            const uint8_t before = groups[s.group].samples[i - 1];
            const uint8_t mask = s.bit < 0 ? 0xFF : uint8_t(1u << s.bit);
            if (((now ^ before) & mask) == 0)
                continue;
            if (!stamped) {
                out += '#';
                out += std::to_string(t);
                out += '\n';
                stamped = true;
            }
            append(s, now);
        }
        for (size_t g = 0; g < groups.size(); ++g)
            if (next[g] < count && next[g] * ticks[g] == t)
                ++next[g];
    }
    int64_t end = 0;
    for (int64_t k : ticks)
        end = std::max(end, int64_t(count) * k);
    out += "#" + std::to_string(end) + "\n";
    return out;
}

// ---- reading ----------------------------------------------------------------------------------

namespace {

// Whitespace-separated words with the line each starts on.
class Words {
public:
    explicit Words(const std::string& text) : text_(text) {}
    bool next(std::string& word)
    {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) {
            if (text_[pos_] == '\n')
                ++line_;
            ++pos_;
        }
        if (pos_ >= text_.size())
            return false;
        wordLine_ = line_;
        const size_t start = pos_;
        while (pos_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
        word.assign(text_, start, pos_ - start);
        return true;
    }
    // Line of the last word read.
    int line() const { return wordLine_; }
    // Words up to "$end", joined by single spaces.
    bool untilEnd(std::string& body)
    {
        body.clear();
        std::string w;
        while (next(w)) {
            if (w == "$end")
                return true;
            if (!body.empty())
                body += ' ';
            body += w;
        }
        return false;
    }

private:
    const std::string& text_;
    size_t pos_ = 0;
    int line_ = 1;
    int wordLine_ = 1;
};

// A value of any width: the low 64 bits are kept; x and z read 0.
bool ParseValue(const std::string& bits, uint64_t& v)
{
    v = 0;
    if (bits.empty())
        return false;
    for (char c : bits) {
        v <<= 1;
        if (c == '1')
            v |= 1;
        else if (c != '0' && c != 'x' && c != 'X' && c != 'z' && c != 'Z')
            return false;
    }
    return true;
}

// "1 ns", "10ps", "100 us" as femtoseconds per tick.
bool ParseTimescale(const std::string& text, int64_t& fs)
{
    std::string t;
    for (char c : text)
        if (c != ' ')
            t += c;
    size_t digits = 0;
    while (digits < t.size() && std::isdigit(static_cast<unsigned char>(t[digits])))
        ++digits;
    const std::string number = t.substr(0, digits), unit = t.substr(digits);
    if (number != "1" && number != "10" && number != "100")
        return false;
    static const std::pair<const char*, int64_t> units[] = {
        {"s", 1000000000000000}, {"ms", 1000000000000}, {"us", 1000000000},
        {"ns", 1000000},         {"ps", 1000},          {"fs", 1}};
    for (auto [name, value] : units)
        if (unit == name) {
            fs = value * std::stoll(number);
            return true;
        }
    return false;
}

bool Fail(ReadError& error, int line, std::string reason)
{
    error.line = line;
    error.reason = std::move(reason);
    return false;
}

} // namespace

bool ReadVcd(const std::string& text, VcdFile& out, ReadError& error)
{
    out = VcdFile{};
    error = ReadError{};
    Words in(text);
    std::string tok, body;
    std::vector<std::string> scopes;
    std::map<std::string, size_t> byId;
    bool definitions = true;
    bool haveTime = false;
    int64_t now = 0;
    while (in.next(tok)) {
        const int line = in.line();
        if (definitions) {
            if (tok == "$enddefinitions") {
                if (!in.untilEnd(body))
                    return Fail(error, line, "$enddefinitions 没有 $end");
                definitions = false;
            } else if (tok == "$timescale") {
                if (!in.untilEnd(out.timescale))
                    return Fail(error, line, "$timescale 没有 $end");
                if (!ParseTimescale(out.timescale, out.tickFs))
                    return Fail(error, line, "无法识别的时间单位: " + out.timescale);
            } else if (tok == "$scope") {
                if (!in.untilEnd(body))
                    return Fail(error, line, "$scope 没有 $end");
                const size_t space = body.find(' ');
                if (space == std::string::npos)
                    return Fail(error, line, "$scope 格式错误: " + body);
                scopes.push_back(body.substr(space + 1));
            } else if (tok == "$upscope") {
                if (!in.untilEnd(body))
                    return Fail(error, line, "$upscope 没有 $end");
                if (scopes.empty())
                    return Fail(error, line, "多余的 $upscope");
                scopes.pop_back();
            } else if (tok == "$var") {
                if (!in.untilEnd(body))
                    return Fail(error, line, "$var 没有 $end");
                std::vector<std::string> w;
                for (size_t a = 0; a < body.size();) {
                    const size_t b = std::min(body.find(' ', a), body.size());
                    w.push_back(body.substr(a, b - a));
                    a = b + 1;
                }
                // A keyword inside means this $var's own $end is missing.
                for (const std::string& word : w)
                    if (word == "$enddefinitions" || word == "$var" || word == "$scope" || word == "$upscope")
                        return Fail(error, line, "$var 没有 $end");
                int width = 0;
                if (w.size() >= 4) {
                    try {
                        size_t used = 0;
                        width = std::stoi(w[1], &used);
                        if (used != w[1].size())
                            width = 0;
                    } catch (...) {
                        width = 0;
                    }
                }
                if (w.size() < 4 || width < 1 || width > (1 << 20))
                    return Fail(error, line, "$var 格式错误: " + body);
                VcdVar v;
                for (size_t i = 0; i < scopes.size(); ++i)
                    v.scope += (i ? "." : "") + scopes[i];
                v.name = w[3];
                v.id = w[2];
                v.width = width;
                v.signal = byId.emplace(v.id, out.vars.size()).first->second;
                out.vars.push_back(v);
            } else if (tok[0] == '$') {
                if (!in.untilEnd(body))
                    return Fail(error, line, tok + " 没有 $end");
            } else {
                return Fail(error, line, "定义部分中无法识别: " + tok);
            }
            continue;
        }
        if (tok == "$dumpvars" || tok == "$end" || tok == "$dumpall" || tok == "$dumpon"
            || tok == "$dumpoff")
            continue;
        if (tok == "$comment") {
            if (!in.untilEnd(body))
                return Fail(error, line, "$comment 没有 $end");
            continue;
        }
        if (tok[0] == '#') {
            int64_t t = -1;
            try {
                size_t used = 0;
                t = std::stoll(tok.substr(1), &used);
                if (used + 1 != tok.size() || t < 0)
                    t = -1;
            } catch (...) {
                t = -1;
            }
            if (t < 0)
                return Fail(error, line, "时间错误: " + tok);
            if (haveTime && t < now)
                return Fail(error, line, "时间倒退: " + tok);
            now = t;
            haveTime = true;
            out.endTime = t;
            continue;
        }
        uint64_t v = 0;
        std::string id;
        if (tok[0] == 'b' || tok[0] == 'B') {
            if (!ParseValue(tok.substr(1), v))
                return Fail(error, line, "向量值错误: " + tok);
            if (!in.next(id))
                return Fail(error, line, "向量值后缺少标识符: " + tok);
        } else if (tok[0] == 'r' || tok[0] == 'R') {
            // A real value: kept as 0, only its identifier must be known.
            if (!in.next(id))
                return Fail(error, line, "实数值后缺少标识符: " + tok);
        } else if (std::strchr("01xXzZ", tok[0]) != nullptr) {
            v = tok[0] == '1';
            id = tok.substr(1);
            // "1 !" with a space is not VCD, but the identifier is plain enough to take.
            if (id.empty() && !in.next(id))
                return Fail(error, line, "值后缺少标识符: " + tok);
        } else {
            return Fail(error, in.line(), "无法识别: " + tok);
        }
        auto it = byId.find(id);
        if (it == byId.end())
            return Fail(error, in.line(), "未定义的标识符: " + id);
        // Values before the first timestamp (some writers dump them so) belong to time 0.
        out.changes.push_back({now, it->second, v});
    }
    if (definitions)
        return Fail(error, 0, "缺少 $enddefinitions");
    return true;
}

std::vector<uint64_t> VcdSamples(const VcdFile& file, size_t var, int32_t count, int64_t ticksPerSample)
{
    std::vector<uint64_t> out(size_t(count < 0 ? 0 : count), 0);
    if (var >= file.vars.size())
        return out;
    const size_t signal = file.vars[var].signal;
    uint64_t value = 0;
    size_t next = 0;
    std::vector<const VcdChange*> mine;
    for (const VcdChange& c : file.changes)
        if (c.var == signal)
            mine.push_back(&c);
    for (int32_t i = 0; i < count; ++i) {
        const int64_t t = int64_t(i) * ticksPerSample;
        while (next < mine.size() && mine[next]->time <= t)
            value = mine[next++]->value;
        out[size_t(i)] = value;
    }
    return out;
}

bool ImportVcd(const std::string& text, int64_t periodNs, int32_t count, WaveImport& out, ReadError& error)
{
    VcdFile file;
    if (!ReadVcd(text, file, error))
        return false;
    // Signal k of the import is the file's var slot[k].
    std::vector<size_t> slot;
    for (size_t i = 0; i < file.vars.size() && slot.size() < 8; ++i)
        if (file.vars[i].width == 1 && file.vars[i].signal == i)
            slot.push_back(i);
    if (slot.empty())
        return Fail(error, 0, "文件中没有1位信号");
    WaveImport result;
    result.found = int(slot.size());
    for (size_t k = 0; k < slot.size(); ++k)
        result.names[k] = file.vars[slot[k]].name;
    std::vector<int> bit(file.vars.size(), -1);
    for (size_t k = 0; k < slot.size(); ++k)
        bit[slot[k]] = int(k);
    count = std::max<int32_t>(count, 0);
    result.samples.assign(size_t(count), 0);
    // Sample i starts at i * period; a change at tick t is in force from t * tick on. Both in
    // femtoseconds, in 128 bits: a file's ticks may be anything up to 2^63.
    const __int128 periodFs = __int128(std::max<int64_t>(periodNs, 1)) * 1000000;
    uint8_t levels = 0;
    size_t next = 0;
    for (int32_t i = 0; i < count; ++i) {
        const __int128 at = periodFs * i;
        while (next < file.changes.size() && __int128(file.changes[next].time) * file.tickFs <= at) {
            const VcdChange& c = file.changes[next++];
            if (bit[c.var] < 0)
                continue;
            const uint8_t mask = uint8_t(1u << bit[c.var]);
            levels = uint8_t((levels & ~mask) | ((c.value & 1) ? mask : 0));
        }
        result.samples[size_t(i)] = levels;
    }
    out = std::move(result);
    return true;
}
