#include "files/vcd.h"

#include "model/analyser/steps.h"

#include <map>
#include <set>
#include <sstream>

VcdTimescale VcdTimescaleFor(int rateIndex)
{
    static const VcdTimescale table[RateItemCount] = {{"10 ns", 2}, {"10 ns", 4}, {"100 ns", 1},
                                                  {"1 us", 1},  {"10 us", 1}, {"100 us", 1},
                                                  {"1 ms", 1}};
    return table[NormaliseRateIndex(rateIndex)];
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

std::string Bits(uint8_t v)
{
    std::string s = "b";
    for (int b = 7; b >= 0; --b)
        s += (v >> b & 1) ? '1' : '0';
    return s;
}

} // namespace

std::string WriteVcd(const std::vector<VcdGroup>& groups, int32_t count, int rateIndex)
{
    const VcdTimescale ts = VcdTimescaleFor(rateIndex);
    std::string out;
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
        if (groups[g].bus) {
            std::string name = scope;
            while (!names.insert(name).second)
                name += "_bus";
            signals.push_back({g, -1, IdCode(nextId++)});
            out += "$var wire 8 " + signals.back().id + " " + name + " [7:0] $end\n";
        }
        out += "$upscope $end\n";
    }
    out += "$enddefinitions $end\n";

    auto valueText = [&](const Signal& s, uint8_t sample) {
        if (s.bit < 0)
            return Bits(sample) + " " + s.id;
        return std::string(1, (sample >> s.bit & 1) ? '1' : '0') + s.id;
    };
    if (count > 0) {
        out += "#0\n$dumpvars\n";
        for (const Signal& s : signals)
            out += valueText(s, groups[s.group].samples[0]) + "\n";
        out += "$end\n";
    }
    for (int32_t i = 1; i < count; ++i) {
        bool stamped = false;
        for (const Signal& s : signals) {
            const uint8_t now = groups[s.group].samples[i];
            const uint8_t before = groups[s.group].samples[i - 1];
            const uint8_t mask = s.bit < 0 ? 0xFF : uint8_t(1u << s.bit);
            if (((now ^ before) & mask) == 0)
                continue;
            if (!stamped) {
                out += "#" + std::to_string(i * ts.ticksPerSample) + "\n";
                stamped = true;
            }
            out += valueText(s, now) + "\n";
        }
    }
    out += "#" + std::to_string(int64_t(count < 0 ? 0 : count) * ts.ticksPerSample) + "\n";
    return out;
}

// ---- reading ----------------------------------------------------------------------------------

namespace {

bool NextToken(std::istringstream& in, std::string& tok) { return bool(in >> tok); }

// Words up to "$end", joined by single spaces.
bool UntilEnd(std::istringstream& in, std::string& text)
{
    text.clear();
    std::string tok;
    while (NextToken(in, tok)) {
        if (tok == "$end")
            return true;
        if (!text.empty())
            text += ' ';
        text += tok;
    }
    return false;
}

bool ParseValue(const std::string& bits, uint64_t& v)
{
    v = 0;
    if (bits.empty() || bits.size() > 64)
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

} // namespace

bool ReadVcd(const std::string& text, VcdFile& out, std::string& error)
{
    out = VcdFile{};
    std::istringstream in(text);
    std::string tok, body;
    std::vector<std::string> scopes;
    std::map<std::string, size_t> byId;
    bool definitions = true;
    bool haveTime = false;
    int64_t now = 0;
    while (NextToken(in, tok)) {
        if (definitions) {
            if (tok == "$enddefinitions") {
                if (!UntilEnd(in, body))
                    return error = "unterminated $enddefinitions", false;
                definitions = false;
            } else if (tok == "$timescale") {
                if (!UntilEnd(in, out.timescale))
                    return error = "unterminated $timescale", false;
            } else if (tok == "$scope") {
                std::istringstream words;
                if (!UntilEnd(in, body))
                    return error = "unterminated $scope", false;
                std::istringstream w(body);
                std::string kind, name;
                if (!(w >> kind >> name))
                    return error = "bad $scope", false;
                scopes.push_back(name);
            } else if (tok == "$upscope") {
                if (!UntilEnd(in, body) || scopes.empty())
                    return error = "bad $upscope", false;
                scopes.pop_back();
            } else if (tok == "$var") {
                if (!UntilEnd(in, body))
                    return error = "unterminated $var", false;
                std::istringstream w(body);
                std::string kind, id, name;
                int width = 0;
                if (!(w >> kind >> width >> id >> name) || width < 1 || width > 64)
                    return error = "bad $var: " + body, false;
                VcdVar v;
                for (size_t i = 0; i < scopes.size(); ++i)
                    v.scope += (i ? "." : "") + scopes[i];
                v.name = name;
                v.id = id;
                v.width = width;
                if (!byId.emplace(id, out.vars.size()).second)
                    return error = "identifier used twice: " + id, false;
                out.vars.push_back(v);
            } else if (tok[0] == '$') {
                if (!UntilEnd(in, body))
                    return error = "unterminated " + tok, false;
            } else {
                return error = "unexpected in the header: " + tok, false;
            }
            continue;
        }
        if (tok == "$dumpvars" || tok == "$end" || tok == "$dumpall" || tok == "$dumpon"
            || tok == "$dumpoff")
            continue;
        if (tok == "$comment") {
            if (!UntilEnd(in, body))
                return error = "unterminated $comment", false;
            continue;
        }
        if (tok[0] == '#') {
            int64_t t = 0;
            try {
                size_t used = 0;
                t = std::stoll(tok.substr(1), &used);
                if (used + 1 != tok.size())
                    throw std::invalid_argument(tok);
            } catch (...) {
                return error = "bad timestamp " + tok, false;
            }
            if (haveTime && t < now)
                return error = "time runs backwards at " + tok, false;
            now = t;
            haveTime = true;
            out.endTime = t;
            continue;
        }
        uint64_t v = 0;
        std::string id;
        if (tok[0] == 'b' || tok[0] == 'B') {
            if (!ParseValue(tok.substr(1), v) || !NextToken(in, id))
                return error = "bad vector change " + tok, false;
        } else if (std::string("01xXzZ").find(tok[0]) != std::string::npos) {
            v = tok[0] == '1';
            id = tok.substr(1);
        } else {
            return error = "unexpected " + tok, false;
        }
        auto it = byId.find(id);
        if (it == byId.end())
            return error = "unknown identifier " + id, false;
        if (!haveTime)
            return error = "value change before the first timestamp", false;
        out.changes.push_back({now, it->second, v});
    }
    if (definitions)
        return error = "no $enddefinitions", false;
    return true;
}

std::vector<uint64_t> VcdSamples(const VcdFile& file, size_t var, int32_t count, int64_t ticksPerSample)
{
    std::vector<uint64_t> out(size_t(count < 0 ? 0 : count), 0);
    uint64_t value = 0;
    size_t next = 0;
    std::vector<const VcdChange*> mine;
    for (const VcdChange& c : file.changes)
        if (c.var == var)
            mine.push_back(&c);
    for (int32_t i = 0; i < count; ++i) {
        const int64_t t = int64_t(i) * ticksPerSample;
        while (next < mine.size() && mine[next]->time <= t)
            value = mine[next++]->value;
        out[size_t(i)] = value;
    }
    return out;
}
