#include "files/vcd.h"

#include "model/analyser/measure.h"
#include "model/analyser/steps.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <cctype>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <unordered_map>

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

WaveSource MemorySource(const char* data, size_t size)
{
    auto at = std::make_shared<size_t>(0);
    return {[data, size, at](char* into, size_t n) -> int64_t {
                const size_t take = std::min(n, size - *at);
                std::memcpy(into, data + *at, take);
                *at += take;
                return int64_t(take);
            },
            int64_t(size)};
}

namespace {

// A word may be as long as a vector value of the widest variable this reader takes.
constexpr int MaxVcdWidth = 65536;
constexpr size_t MaxWordBytes = MaxVcdWidth + 2;

bool Fail(ReadError& error, int line, std::string reason)
{
    error.line = line;
    error.reason = std::move(reason);
    return false;
}

// Whitespace-separated words with the line each starts on, read from a source in pieces: only
// the word at hand is ever held.
class Words {
public:
    Words(WaveSource& source, const WaveReadControl& control, WaveReadCounters& counters)
        : source_(source), control_(control), counters_(counters), buffer_(1 << 16)
    {
    }
    // False at the end or on a fault (then failed() says so). A name is held to a shorter length
    // than other words (vector values may be long).
    bool next(std::string& word, bool name = false)
    {
        const size_t most = name ? MaxWaveNameBytes : MaxWordBytes;
        word.clear();
        // White space first, then the word's characters, a buffer's run at a time.
        for (;;) {
            if (!fill())
                return false;
            while (pos_ < have_ && std::isspace(static_cast<unsigned char>(buffer_[pos_]))) {
                if (buffer_[pos_] == '\n')
                    ++line_;
                ++pos_;
            }
            if (pos_ < have_)
                break;
        }
        wordLine_ = line_;
        for (;;) {
            const size_t start = pos_;
            while (pos_ < have_ && !std::isspace(static_cast<unsigned char>(buffer_[pos_])))
                ++pos_;
            if (word.size() + (pos_ - start) > most) {
                fault_ = (name ? "名称太长 (超过 " : "单词太长 (超过 ") + std::to_string(most) + " 字节)";
                return false;
            }
            word.append(buffer_.data() + start, pos_ - start);
            if (pos_ < have_ || !fill())
                return true;
        }
    }
    // Line of the last word read.
    int line() const { return wordLine_; }
    const std::string& fault() const { return fault_; }
    bool failed() const { return !fault_.empty(); }
    // Skips words up to "$end"; false when the text ends first.
    bool skipToEnd()
    {
        std::string w;
        while (next(w))
            if (w == "$end")
                return true;
        return false;
    }

private:
    // More bytes when the buffer is used up; false at the end or on a fault.
    bool fill()
    {
        if (pos_ < have_)
            return true;
        if (ended_ || !fault_.empty())
            return false;
        if (control_.cancel && control_.cancel->load()) {
            fault_ = "已取消";
            return false;
        }
        const int64_t n = source_.read(buffer_.data(), buffer_.size());
        if (n < 0) {
            fault_ = "读文件出错";
            return false;
        }
        if (n == 0) {
            ended_ = true;
            return false;
        }
        pos_ = 0;
        have_ = size_t(n);
        counters_.bytesRead += uint64_t(n);
        if (control_.progress && source_.size > 0)
            control_.progress(int(std::min<uint64_t>(100, counters_.bytesRead * 100 / uint64_t(source_.size))));
        return true;
    }

    WaveSource& source_;
    const WaveReadControl& control_;
    WaveReadCounters& counters_;
    std::vector<char> buffer_;
    size_t pos_ = 0, have_ = 0;
    bool ended_ = false;
    std::string fault_;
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

// One declaration as the parser hands it on.
struct VarDecl {
    std::string type, id, name;
    int width = 1;
    size_t scope = 0;  // index into the parser's scopes
    std::string range; // "[3:0]", "[5]" or empty
};

// What the parser tells its reader. Returning false from onTime or onValue stops the read
// (the file is whole enough), from onVar refuses it with the reason set.
struct VcdSink {
    std::function<bool(const VarDecl&, std::string& refusal)> onVar;
    std::function<bool()> onDefinitionsEnd;
    std::function<bool(int64_t time)> onTime;
    // The identifier's value; false when the identifier is not declared.
    std::function<bool(const std::string& id, uint64_t value, bool& stop)> onValue;
};

// Scopes as a tree: each is its own name and its parent, so a deep or long path is kept once.
struct ScopeTree {
    struct Node {
        std::string name;
        size_t parent; // 0: the top
    };
    std::vector<Node> nodes{{"", 0}};
    std::string path(size_t i) const
    {
        std::vector<size_t> chain;
        for (; i != 0; i = nodes[i].parent)
            chain.push_back(i);
        std::string out;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            out += (out.empty() ? "" : ".") + nodes[*it].name;
        return out;
    }
};

bool ParseVcd(WaveSource& source, const WaveReadControl& control, VcdSink& sink, int64_t& tickFs,
              std::string& timescale, ScopeTree& scopes, WaveReadCounters& counters, ReadError& error)
{
    error = ReadError{};
    Words in(source, control, counters);
    auto broken = [&](int line, const std::string& why) {
        return in.failed() ? Fail(error, in.line(), in.fault()) : Fail(error, line, why);
    };
    std::string tok, w;
    size_t scope = 0;
    size_t declared = 0;
    bool definitions = true;
    bool haveTime = false;
    int64_t now = 0;
    while (in.next(tok)) {
        const int line = in.line();
        if (definitions) {
            if (tok == "$enddefinitions") {
                if (!in.skipToEnd())
                    return broken(line, "$enddefinitions 没有 $end");
                definitions = false;
                if (sink.onDefinitionsEnd && !sink.onDefinitionsEnd())
                    return false;
            } else if (tok == "$timescale") {
                timescale.clear();
                while (in.next(w) && w != "$end") {
                    if (timescale.size() > 32)
                        return Fail(error, line, "无法识别的时间单位: " + timescale.substr(0, 32));
                    timescale += (timescale.empty() ? "" : " ") + w;
                }
                if (w != "$end")
                    return broken(line, "$timescale 没有 $end");
                if (!ParseTimescale(timescale, tickFs))
                    return Fail(error, line, "无法识别的时间单位: " + timescale);
            } else if (tok == "$scope") {
                std::vector<std::string> body;
                while (in.next(w, true) && w != "$end" && body.size() < 3)
                    body.push_back(w);
                if (w != "$end")
                    return broken(line, body.size() >= 3 ? "$scope 格式错误: " + body[0] + " " + body[1].substr(0, 64)
                                                         : "$scope 没有 $end");
                if (body.size() != 2)
                    return Fail(error, line, "$scope 格式错误: " + (body.empty() ? std::string() : body[0]));
                if (body[1].size() > MaxWaveNameBytes)
                    return Fail(error, line, "名称太长 (超过 " + std::to_string(MaxWaveNameBytes) + " 字节)");
                if (scopes.nodes.size() > MaxWaveSignals)
                    return Fail(error, line, "范围太多 (超过 " + std::to_string(MaxWaveSignals) + " 个)");
                counters.bytesKept += body[1].size() + sizeof(ScopeTree::Node);
                scopes.nodes.push_back({body[1], scope});
                scope = scopes.nodes.size() - 1;
            } else if (tok == "$upscope") {
                if (!in.skipToEnd())
                    return broken(line, "$upscope 没有 $end");
                if (scope == 0)
                    return Fail(error, line, "多余的 $upscope");
                scope = scopes.nodes[scope].parent;
            } else if (tok == "$var") {
                std::vector<std::string> body;
                bool ended = false;
                while (in.next(w, true)) {
                    if (w == "$end") {
                        ended = true;
                        break;
                    }
                    // A keyword inside means this $var's own $end is missing.
                    if (w == "$enddefinitions" || w == "$var" || w == "$scope" || w == "$upscope")
                        break;
                    if (body.size() == 6)
                        break;
                    if (w.size() > MaxWaveNameBytes)
                        return Fail(error, line, "名称太长 (超过 " + std::to_string(MaxWaveNameBytes) + " 字节)");
                    body.push_back(w);
                }
                auto joined = [&body] {
                    std::string j;
                    for (const std::string& b : body)
                        j += (j.empty() ? "" : " ") + b;
                    return j;
                };
                if (!ended)
                    return broken(line, body.size() == 6 ? "$var 格式错误: " + joined() : "$var 没有 $end");
                int width = 0;
                if (body.size() >= 4) {
                    try {
                        size_t used = 0;
                        width = std::stoi(body[1], &used);
                        if (used != body[1].size())
                            width = 0;
                    } catch (...) {
                        width = 0;
                    }
                }
                if (body.size() < 4 || width < 1 || width > MaxVcdWidth)
                    return Fail(error, line, "$var 格式错误: " + joined());
                if (++declared > MaxWaveSignals)
                    return Fail(error, line, "声明的信号太多 (超过 " + std::to_string(MaxWaveSignals) + " 个)");
                VarDecl v{std::move(body[0]), std::move(body[2]), std::move(body[3]), width, scope,
                          body.size() >= 5 ? std::move(body[4]) : std::string()};
                std::string refusal;
                if (!sink.onVar(v, refusal))
                    return Fail(error, line, refusal);
                if (counters.bytesKept > MaxWaveKeptBytes)
                    return Fail(error, line, "声明的名称太多 (超过 " + std::to_string(MaxWaveKeptBytes >> 20) + " MB)");
            } else if (tok[0] == '$') {
                if (!in.skipToEnd())
                    return broken(line, tok.substr(0, 64) + " 没有 $end");
            } else {
                return Fail(error, line, "定义部分中无法识别: " + tok.substr(0, 64));
            }
            continue;
        }
        if (tok == "$dumpvars" || tok == "$end" || tok == "$dumpall" || tok == "$dumpon" || tok == "$dumpoff")
            continue;
        if (tok == "$comment") {
            if (!in.skipToEnd())
                return broken(line, "$comment 没有 $end");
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
                return Fail(error, line, "时间错误: " + tok.substr(0, 64));
            if (haveTime && t < now)
                return Fail(error, line, "时间倒退: " + tok);
            now = t;
            haveTime = true;
            if (!sink.onTime(t))
                return true;
            continue;
        }
        uint64_t v = 0;
        std::string id;
        if (tok[0] == 'b' || tok[0] == 'B') {
            if (!ParseValue(tok.substr(1), v))
                return Fail(error, line, "向量值错误: " + tok.substr(0, 64));
            if (!in.next(id))
                return broken(line, "向量值后缺少标识符: " + tok.substr(0, 64));
        } else if (tok[0] == 'r' || tok[0] == 'R') {
            // A real value: kept as 0, only its identifier must be known.
            if (!in.next(id))
                return broken(line, "实数值后缺少标识符: " + tok.substr(0, 64));
        } else if (std::strchr("01xXzZ", tok[0]) != nullptr) {
            v = tok[0] == '1';
            id = tok.substr(1);
            // "1 !" with a space is not VCD, but the identifier is plain enough to take.
            if (id.empty() && !in.next(id))
                return broken(line, "值后缺少标识符: " + tok);
        } else {
            return Fail(error, in.line(), "无法识别: " + tok.substr(0, 64));
        }
        bool stop = false;
        if (!sink.onValue(id, v, stop))
            return Fail(error, in.line(), "未定义的标识符: " + id.substr(0, 64));
        if (stop)
            return true;
    }
    if (in.failed())
        return Fail(error, in.line(), in.fault());
    if (definitions)
        return Fail(error, 0, "缺少 $enddefinitions");
    return true;
}

} // namespace

bool ReadVcd(const std::string& text, VcdFile& out, ReadError& error)
{
    out = VcdFile{};
    VcdFile file;
    std::map<std::string, size_t> byId;
    WaveReadCounters counters;
    ScopeTree scopes;
    int64_t now = 0;
    VcdSink sink;
    std::vector<std::pair<size_t, size_t>> varScope; // var -> scope node, paths made at the end
    sink.onVar = [&](const VarDecl& d, std::string&) {
        VcdVar v;
        v.name = d.name;
        v.id = d.id;
        v.width = d.width;
        v.real = d.type == "real" || d.type == "realtime";
        v.signal = byId.emplace(v.id, file.vars.size()).first->second;
        counters.bytesKept += d.name.size() + d.id.size() + sizeof(VcdVar);
        varScope.push_back({file.vars.size(), d.scope});
        file.vars.push_back(std::move(v));
        return true;
    };
    sink.onTime = [&](int64_t t) {
        now = t;
        file.endTime = t;
        return true;
    };
    sink.onValue = [&](const std::string& id, uint64_t v, bool&) {
        auto it = byId.find(id);
        if (it == byId.end())
            return false;
        // Values before the first timestamp (some writers dump them so) belong to time 0.
        file.changes.push_back({now, it->second, v});
        return true;
    };
    WaveSource source = MemorySource(text.data(), text.size());
    if (!ParseVcd(source, {}, sink, file.tickFs, file.timescale, scopes, counters, error))
        return false;
    // Each path is made once per scope, however many variables it holds.
    std::map<size_t, std::string> paths;
    for (auto [var, node] : varScope) {
        auto it = paths.find(node);
        if (it == paths.end())
            it = paths.emplace(node, scopes.path(node)).first;
        file.vars[var].scope = it->second;
    }
    out = std::move(file);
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

namespace {

// Femtoseconds of a number of ticks, held below the largest int64 (a file's ticks may be
// anything up to 2^63).
int64_t TicksFs(int64_t ticks, int64_t tickFs)
{
    const __int128 fs = __int128(ticks) * tickFs;
    return fs > std::numeric_limits<int64_t>::max() ? std::numeric_limits<int64_t>::max() : int64_t(fs);
}

// The range of a declaration, "[7:4]" or "[5]", as its most and least significant indices;
// false for none or one this reader does not understand.
bool ParseRange(std::string range, int64_t& msb, int64_t& lsb)
{
    if (range.size() < 3 || range.front() != '[' || range.back() != ']')
        return false;
    range = range.substr(1, range.size() - 2);
    const size_t colon = range.find(':');
    try {
        size_t used = 0;
        msb = std::stoll(range.substr(0, colon), &used);
        if (used != (colon == std::string::npos ? range.size() : colon))
            return false;
        lsb = msb;
        if (colon != std::string::npos) {
            const std::string right = range.substr(colon + 1);
            lsb = std::stoll(right, &used);
            if (used != right.size())
                return false;
        }
    } catch (...) {
        return false;
    }
    return true;
}

// The name of bit `bit` (0 the lowest) of a declaration: "cnt[0]" for a vector declared
// "cnt [3:0]", the name itself for a plain 1-bit signal, "data[5]" for one declared "[5]". A
// name written with its range ("cnt[3:0]") is read the same way.
std::string BitName(std::string name, std::string range, int width, int bit)
{
    if (range.empty() && !name.empty() && name.back() == ']') {
        const size_t open = name.rfind('[');
        if (open != std::string::npos && open > 0) {
            range = name.substr(open);
            name.resize(open);
        }
    }
    int64_t msb = 0, lsb = 0;
    if (!ParseRange(range, msb, lsb)) {
        if (width == 1)
            return name;
        msb = width - 1;
        lsb = 0;
    }
    const int64_t index = msb >= lsb ? lsb + bit : lsb - bit;
    return name + "[" + std::to_string(index) + "]";
}

} // namespace

bool ImportVcd(WaveSource& source, int64_t periodNs, int32_t count, WaveImport& out, ReadError& error,
               const WaveReadControl& control, const std::vector<WaveSignal>& chosen)
{
    WaveImport result;
    count = std::clamp<int32_t>(count, 0, MaxWaveSamples);
    // Where each identifier's value goes: pairs of (bit of the value, channel). Every identifier
    // is kept (to refuse a value of one never declared); only the chosen ones have a route.
    std::map<std::string, int> routeOf;
    std::vector<std::vector<std::pair<int, int>>> routes;
    std::map<std::string, std::vector<std::pair<int, int>>> wanted;
    for (size_t k = 0; k < chosen.size() && k < size_t(MaxChosenSignals); ++k) {
        wanted[chosen[k].id].push_back({std::clamp(chosen[k].bit, 0, MaxOfferedBits - 1), int(k)});
        result.names[k] = chosen[k].name;
        result.found = int(k) + 1;
    }
    std::vector<std::string> reals;
    int64_t tickFs = 1000000;
    std::string timescale;
    ScopeTree scopes;
    VcdSink sink;
    sink.onVar = [&](const VarDecl& d, std::string&) {
        ++result.declared;
        const bool real = d.type == "real" || d.type == "realtime";
        if (real && reals.size() < 8)
            reals.push_back(d.name);
        else if (real)
            reals.push_back({});
        auto [it, added] = routeOf.emplace(d.id, -1);
        if (added)
            result.counters.bytesKept += d.id.size() + 48;
        // A simulator declares one net in every scope it passes through under one identifier:
        // only its first declaration is a signal.
        if (!added || real)
            return true;
        if (!chosen.empty()) {
            auto w = wanted.find(d.id);
            if (w != wanted.end()) {
                it->second = int(routes.size());
                routes.push_back(w->second);
            }
        } else if (d.width == 1 && result.found < 8) {
            it->second = int(routes.size());
            routes.push_back({{0, result.found}});
            result.names[result.found++] = d.name;
            result.counters.bytesKept += d.name.size();
        }
        return true;
    };
    // Sample i starts at i * period; a change at tick t is in force from t * tick on. Both in
    // femtoseconds, in 128 bits: a file's ticks may be anything up to 2^63.
    const __int128 periodFs = __int128(std::max<int64_t>(periodNs, 1)) * 1000000;
    uint8_t levels = 0;
    int32_t filled = 0;
    bool full = false; // every sample taken: a change from here on is past them
    sink.onDefinitionsEnd = [&] {
        if (result.found == 0)
            return Fail(error, 0, "文件中没有1位信号");
        result.samples.assign(size_t(count), 0);
        result.counters.bytesKept += size_t(count);
        result.stepFs = tickFs;
        return true;
    };
    sink.onTime = [&](int64_t t) {
        // The samples before this instant take the levels so far.
        const __int128 at = __int128(t) * tickFs;
        while (filled < count && periodFs * filled < at)
            result.samples[size_t(filled++)] = levels;
        full = filled >= count;
        return true;
    };
    sink.onValue = [&](const std::string& id, uint64_t v, bool& stop) {
        auto it = routeOf.find(id);
        if (it == routeOf.end())
            return false;
        if (full) {
            // A change past the last sample: the rest of the file is not read.
            result.cut = true;
            stop = true;
            return true;
        }
        if (it->second >= 0)
            for (auto [bit, channel] : routes[size_t(it->second)]) {
                const uint8_t mask = uint8_t(1u << channel);
                levels = uint8_t((levels & ~mask) | ((v >> bit & 1) ? mask : 0));
            }
        return true;
    };
    if (!ParseVcd(source, control, sink, tickFs, timescale, scopes, result.counters, error)) {
        out.counters = result.counters; // what a refused file cost, for whoever checks
        return false;
    }
    // Past the file's end the last values hold.
    while (filled < count)
        result.samples[size_t(filled++)] = levels;
    if (result.cut)
        result.notes.push_back("文件在 " + TimeText(int64_t(count) * std::max<int64_t>(periodNs, 1)) + " 处截断 (只读入 " +
                               std::to_string(count) + " 个采样)");
    if (!reals.empty()) {
        std::string names;
        for (size_t i = 0; i < reals.size() && i < 8; ++i)
            names += (i ? ", " : "") + reals[i];
        if (reals.size() > 8)
            names += " ...";
        result.notes.push_back("跳过 " + std::to_string(reals.size()) + " 个实数信号 (不是逻辑信号): " + names);
    }
    out = std::move(result);
    return true;
}

bool SurveyVcd(WaveSource& source, WaveSurvey& out, ReadError& error, const WaveReadControl& control,
               WaveReadCounters* counters)
{
    WaveSurvey result;
    result.skippedKind = "实数信号";
    WaveReadCounters own;
    WaveReadCounters& spent = counters ? *counters : own;
    // What each offered identifier's bits last did, in ticks.
    struct Listed {
        size_t first; // its bit 0 in result.signals
        int bits;
        uint64_t value = 0;
        bool seen = false;
    };
    struct Changes {
        int64_t last = -1, before = -1; // the last two changes
        int64_t pulse = 0, cycle = 0;   // the shortest so far
    };
    std::unordered_map<std::string, int> listedOf; // every identifier; -1 when nothing of it is offered
    std::vector<Listed> listed;
    std::vector<Changes> changes; // per offered signal
    std::vector<size_t> scopeOf;  // per offered signal
    int64_t tickFs = 1000000;
    std::string timescale;
    ScopeTree scopes;
    int64_t now = 0, step = 0, lastChange = 0;
    bool haveTime = false;
    VcdSink sink;
    sink.onVar = [&](const VarDecl& d, std::string&) {
        ++result.declared;
        auto [it, added] = listedOf.emplace(d.id, -1);
        if (!added)
            return true;
        spent.bytesKept += d.id.size() + 48;
        if (d.type == "real" || d.type == "realtime") {
            if (result.skippedCount++ < 8) {
                result.skipped.push_back(d.name);
                spent.bytesKept += d.name.size();
            }
            return true;
        }
        const int bits = std::min(d.width, MaxOfferedBits);
        const int take = int(std::min<size_t>(size_t(bits), MaxOfferedSignals - result.offered.size()));
        result.unlisted += size_t(d.width - take);
        if (take == 0)
            return true;
        it->second = int(listed.size());
        listed.push_back({result.offered.size(), take});
        for (int b = 0; b < take; ++b) {
            WaveSignal s;
            s.name = BitName(d.name, d.range, d.width, b);
            s.id = d.id;
            s.bit = b;
            s.width = d.width;
            spent.bytesKept += s.name.size() + s.id.size() + sizeof(WaveSignal) + sizeof(Changes);
            result.offered.push_back(std::move(s));
            changes.push_back({});
            scopeOf.push_back(d.scope);
        }
        return true;
    };
    sink.onDefinitionsEnd = [&] { return true; };
    sink.onTime = [&](int64_t t) {
        if (haveTime && t > now && (step == 0 || t - now < step))
            step = t - now;
        now = t;
        haveTime = true;
        return true;
    };
    sink.onValue = [&](const std::string& id, uint64_t v, bool&) {
        auto it = listedOf.find(id);
        if (it == listedOf.end())
            return false;
        lastChange = now;
        if (it->second < 0)
            return true;
        Listed& l = listed[size_t(it->second)];
        const uint64_t mask = l.bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << l.bits) - 1;
        if (!l.seen) {
            // The first value is where the signal starts, not a change.
            l.value = v & mask;
            l.seen = true;
            return true;
        }
        for (uint64_t changed = (v ^ l.value) & mask; changed != 0; changed &= changed - 1) {
            Changes& c = changes[l.first + size_t(std::countr_zero(changed))];
            if (c.last == now)
                continue; // two values at one instant: the later one stands
            if (c.last >= 0 && (c.pulse == 0 || now - c.last < c.pulse))
                c.pulse = now - c.last;
            if (c.before >= 0 && (c.cycle == 0 || now - c.before < c.cycle))
                c.cycle = now - c.before;
            c.before = c.last;
            c.last = now;
        }
        l.value = v & mask;
        return true;
    };
    if (!ParseVcd(source, control, sink, tickFs, timescale, scopes, spent, error))
        return false;
    if (result.offered.empty())
        return Fail(error, 0, "文件中没有1位信号");
    result.stepFs = TicksFs(step, tickFs);
    result.endFs = TicksFs(now, tickFs);
    result.lastChangeFs = TicksFs(lastChange, tickFs);
    std::map<size_t, std::string> paths;
    for (size_t i = 0; i < result.offered.size(); ++i) {
        WaveSignal& s = result.offered[i];
        s.shortestPulseFs = TicksFs(changes[i].pulse, tickFs);
        s.shortestCycleFs = TicksFs(changes[i].cycle, tickFs);
        auto p = paths.find(scopeOf[i]);
        if (p == paths.end())
            p = paths.emplace(scopeOf[i], scopes.path(scopeOf[i])).first;
        s.scope = p->second;
    }
    out = std::move(result);
    return true;
}

bool SurveyVcd(const std::string& text, WaveSurvey& out, ReadError& error)
{
    WaveSource source = MemorySource(text.data(), text.size());
    return SurveyVcd(source, out, error);
}

bool ImportVcd(const std::string& text, int64_t periodNs, int32_t count, WaveImport& out, ReadError& error)
{
    WaveSource source = MemorySource(text.data(), text.size());
    return ImportVcd(source, periodNs, count, out, error, {});
}
