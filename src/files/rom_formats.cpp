/*
 * Reads and writes 8-bit memory images in four text formats: Intel HEX, MIF, COE and Verilog
 * $readmemh. Each reader parses its own syntax and passes bytes to a Collector. The Collector
 * bounds addresses to the limit, marks which bytes were given, and keeps only the first error with
 * its line. Done then returns the image, or on any error an empty image with that reason. Writers
 * emit the whole buffer from address 0. FormatForName picks the format from the file extension,
 * and Read and Write dispatch on it.
 */
#include "files/rom_formats.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace rom {

namespace {

std::string Lower(std::string s)
{
    for (auto& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Upper(std::string s)
{
    for (auto& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "%0*X" pads to at least `digits` upper-case hex digits; a wider value prints in full.
std::string Hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// 99 marks a non-digit. It exceeds every radix used here (2, 8, 10, 16), so the check d >= radix
// rejects it.
int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

// A number in the given radix, underscores allowed between digits. Values above `max` fail.
bool ParseNumber(const std::string& text, int radix, long max, long& value)
{
    value = 0;
    bool any = false;
    for (char c : text) {
        // An underscore is skipped only after a digit has been read: "1_0" is 10 in radix 10,
        // while a leading "_" fails as a non-digit. Example: "FF" in radix 16 gives 15, then 255.
        if (c == '_' && any)
            continue;
        const int d = DigitValue(c);
        if (d >= radix)
            return false;
        value = value * radix + d;
        // Checked after each digit, so the value stays bounded while the text is read.
        if (value > max)
            return false;
        any = true;
    }
    // Empty text gives false.
    return any;
}

// Collects bytes and reports the first error.
class Collector {
public:
    explicit Collector(int limit)
    {
        // Both vectors are sized to the limit. A negative limit gives empty vectors, and every Put
        // then fails its address check.
        r.image.data.assign(size_t(std::max(limit, 0)), 0);
        r.image.given.assign(size_t(std::max(limit, 0)), false);
        FLimit = limit;
    }
    bool Fail(int line, std::string reason)
    {
        if (r.line == 0) {
            r.line = line;
            r.reason = std::move(reason);
        }
        return false;
    }
    bool Put(int line, long address, long value)
    {
        if (address < 0 || address >= FLimit)
            return Fail(line, "address " + Hex(unsigned(address), 4) + "H lies beyond the " +
                                  std::to_string(FLimit) + " bytes that can be read here");
        if (value < 0 || value > 0xFF)
            return Fail(line, "value " + Hex(unsigned(value), 2) + "H does not fit in 8 bits");
        // count counts distinct addresses: an address written twice counts once, and the later
        // value wins.
        if (!r.image.given[size_t(address)])
            ++r.image.count;
        r.image.given[size_t(address)] = true;
        r.image.data[size_t(address)] = uint8_t(value);
        return true;
    }
    ReadResult Done()
    {
        // A failed read returns no partial image.
        if (r.line != 0) {
            r.ok = false;
            r.image = Image{};
        } else {
            r.ok = true;
        }
        return std::move(r);
    }
    bool Failed() const { return r.line != 0; }

private:
    ReadResult r;
    int FLimit = 0;
};

// Splits on "\n", "\r" or "\r\n", each of which ends one line. A trailing terminator adds no empty
// last line, but blank lines in between are kept so line numbers match the text.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        lines.push_back(cur);
    return lines;
}

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// ---- Intel HEX ---------------------------------------------------------------------------------

std::string WriteIntelHex(const uint8_t* data, int size)
{
    std::string out;
    // Writes one data record per 16 bytes: ':', count, 16-bit address, type 00, data, checksum.
    for (int at = 0; at < size; at += 16) {
        const int n = std::min(16, size - at);
        // The checksum is the two's complement of the byte sum. Example: one byte 0x55 at address
        // 0 sums to 1+0+0+0x55 = 0x56, so the checksum is 0x100-0x56 = 0xAA, giving
        // ":0100000055AA".
        unsigned sum = unsigned(n) + unsigned(at >> 8) + unsigned(at & 0xFF);
        std::string line = ":" + Hex(unsigned(n), 2) + Hex(unsigned(at), 4) + "00";
        for (int i = 0; i < n; ++i) {
            line += Hex(data[at + i], 2);
            sum += data[at + i];
        }
        line += Hex((0x100 - (sum & 0xFF)) & 0xFF, 2);
        out += line + "\n";
    }
    out += ":00000001FF\n";
    return out;
}

ReadResult ReadIntelHex(const std::string& text, int limit)
{
    Collector c(limit);
    const auto lines = SplitLines(text);
    long base = 0;
    bool ended = false;
    int number = 0;
    for (const auto& raw : lines) {
        ++number;
        const std::string line = Trim(raw);
        if (line.empty())
            continue;
        if (line[0] != ':')
            return c.Fail(number, "a record must begin with ':'"), c.Done();
        // After ':' a record holds count, two address bytes, type and checksum, so at least 10 hex
        // digits. An odd number of digits cannot pair into bytes.
        if ((line.size() - 1) % 2 != 0 || line.size() < 11)
            return c.Fail(number, "a record needs an even number of hex digits, at least 10"), c.Done();
        std::vector<unsigned> bytes;
        for (size_t i = 1; i < line.size(); i += 2) {
            const int hi = DigitValue(line[i]), lo = DigitValue(line[i + 1]);
            if (hi > 15 || lo > 15)
                return c.Fail(number, "'" + line.substr(i, 2) + "' is no hex byte"), c.Done();
            bytes.push_back(unsigned(hi * 16 + lo));
        }
        const unsigned n = bytes[0];
        // bytes holds the count, address high and low, type, the n data bytes and the checksum:
        // n+5 bytes in total.
        if (bytes.size() != n + 5)
            return c.Fail(number, "the record says " + std::to_string(n) + " data bytes but holds " +
                                      std::to_string(int(bytes.size()) - 5)),
                   c.Done();
        unsigned sum = 0;
        for (unsigned b : bytes)
            sum += b;
        // For a valid record, the sum of all bytes including the checksum is 0 mod 256. On a
        // mismatch, the message computes the checksum the record needs from its other bytes.
        if ((sum & 0xFF) != 0) {
            unsigned want = 0;
            for (size_t i = 0; i + 1 < bytes.size(); ++i)
                want += bytes[i];
            return c.Fail(number, "checksum " + Hex(bytes.back(), 2) + "H is wrong, the record needs " +
                                      Hex((0x100 - (want & 0xFF)) & 0xFF, 2) + "H"),
                   c.Done();
        }
        const unsigned address = bytes[1] << 8 | bytes[2];
        const unsigned type = bytes[3];
        switch (type) {
        case 0x00:
            for (unsigned i = 0; i < n; ++i)
                if (!c.Put(number, base + long(address) + long(i), long(bytes[4 + i])))
                    return c.Done();
            break;
        case 0x01:
            if (n != 0)
                return c.Fail(number, "an end-of-file record carries no data"), c.Done();
            ended = true;
            break;
        case 0x02:
        case 0x04:
            if (n != 2)
                return c.Fail(number, "an extended address record carries 2 data bytes"), c.Done();
            // Type 02 sets a segment base (value × 16) and type 04 sets a linear upper half (value
            // × 65536). Example: ":020000040001F9" sets base 0x10000, so a following data record
            // at 0x0010 writes to 0x10010.
            base = long(bytes[4] << 8 | bytes[5]) * (type == 0x02 ? 16L : 65536L);
            break;
        case 0x03:
        case 0x05:
            break; // start addresses mean nothing to a memory
        default:
            return c.Fail(number, "unknown record type " + Hex(type, 2)), c.Done();
        }
        // Lines after the end-of-file record are not read at all.
        if (ended)
            break;
    }
    if (!ended)
        c.Fail(std::max(number, 1), "the file ends without its end-of-file record (:00000001FF); it may be cut short");
    return c.Done();
}

// ---- token reader for MIF and $readmemh -----------------------------------------------------

struct Token {
    std::string text;
    int line = 0;
};

// ---- MIF ---------------------------------------------------------------------------------------

std::string WriteMif(const uint8_t* data, int size)
{
    // Declares an 8-bit-wide memory whose DEPTH equals the image size, with both radices hex.
    std::string out = "-- Memory image of the TOLMERA/VESKARO experiment box, " + std::to_string(size) +
                      " bytes\nWIDTH=8;\nDEPTH=" + std::to_string(size) +
                      ";\n\nADDRESS_RADIX=HEX;\nDATA_RADIX=HEX;\n\nCONTENT BEGIN\n";
    for (int a = 0; a < size;) {
        int b = a;
        // A run of equal bytes becomes one range entry: bytes 00 00 00 07 give "[0000..0002] :
        // 00;" and "0003 : 07;".
        while (b + 1 < size && data[b + 1] == data[a])
            ++b;
        if (b > a)
            out += "\t[" + Hex(unsigned(a), 4) + ".." + Hex(unsigned(b), 4) + "]  :   " + Hex(data[a], 2) + ";\n";
        else
            out += "\t" + Hex(unsigned(a), 4) + "  :   " + Hex(data[a], 2) + ";\n";
        a = b + 1;
    }
    out += "END;\n";
    return out;
}

// MIF text as tokens: words (letters, digits, '_'), "..", and single symbols; "--" comments to
// the end of the line and "% ... %" comments, which may span lines.
bool MifTokens(const std::string& text, std::vector<Token>& out, Collector& c)
{
    int line = 1;
    for (size_t i = 0; i < text.size();) {
        const char ch = text[i];
        // Lines are counted at each newline. A "--" comment stops at its newline, so this branch
        // still counts it.
        if (ch == '\n') {
            ++line;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(ch))) {
            ++i;
        } else if (ch == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            while (i < text.size() && text[i] != '\n')
                ++i;
        } else if (ch == '%') {
            // An unclosed '%' comment is reported at the line where it opened.
            const int start = line;
            ++i;
            while (i < text.size() && text[i] != '%') {
                if (text[i] == '\n')
                    ++line;
                ++i;
            }
            if (i >= text.size())
                return c.Fail(start, "a % comment is not closed");
            ++i;
        } else if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' ||
                   (ch == '-' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
            // A minus before a digit is part of a signed decimal value; the reader allows it only there.
            size_t j = i + 1;
            // A word is taken whole, so "1F" or "ADDRESS_RADIX" is one token, and a leading '-'
            // stays part of the word.
            while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_'))
                ++j;
            out.push_back({text.substr(i, j - i), line});
            i = j;
        } else if (ch == '.' && i + 1 < text.size() && text[i + 1] == '.') {
            out.push_back({"..", line});
            i += 2;
        } else if (ch == '=' || ch == ';' || ch == ':' || ch == '[' || ch == ']') {
            out.push_back({std::string(1, ch), line});
            ++i;
        } else {
            // Any other character, such as a quote, stops the tokenizer and records its line.
            return c.Fail(line, std::string("unexpected character '") + ch + "'");
        }
    }
    return true;
}

// Radix names match in any letter case. An unknown name gives 0, which ReadMif reports.
int RadixOf(const std::string& name)
{
    const std::string n = Upper(name);
    if (n == "HEX")
        return 16;
    if (n == "DEC" || n == "UNS")
        return 10;
    if (n == "OCT")
        return 8;
    if (n == "BIN")
        return 2;
    return 0;
}

ReadResult ReadMif(const std::string& text, int limit)
{
    Collector c(limit);
    std::vector<Token> t;
    if (!MifTokens(text, t, c))
        return c.Done();
    size_t i = 0;
    // at() returns an empty token past the end, so lookahead never indexes out of range. lineOf
    // gives the last token's line in that case.
    auto at = [&](size_t k) -> const Token& {
        static const Token end{"", 0};
        return k < t.size() ? t[k] : end;
    };
    auto lastLine = [&] { return t.empty() ? 1 : t.back().line; };
    auto lineOf = [&](size_t k) { return k < t.size() ? t[k].line : lastLine(); };
    // expect consumes the token only when its text matches exactly.
    auto expect = [&](const char* what) {
        if (at(i).text != what)
            return c.Fail(lineOf(i), std::string("'") + what + "' expected" +
                                         (i < t.size() ? ", found '" + t[i].text + "'" : " before the end of the file"));
        ++i;
        return true;
    };

    long width = -1, depth = -1;
    int addressRadix = 16, dataRadix = 16;
    bool signedData = false; // DATA_RADIX=DEC is signed: -1 in an 8-bit word is FFH
    // Header settings are read as KEY = VALUE ; until CONTENT. A key may appear more than once,
    // and its last value wins.
    while (i < t.size() && Upper(t[i].text) != "CONTENT") {
        const std::string key = Upper(t[i].text);
        const int keyLine = t[i].line;
        ++i;
        if (!expect("="))
            return c.Done();
        if (i >= t.size())
            return c.Fail(lastLine(), "a value for " + key + " expected"), c.Done();
        const std::string value = t[i++].text;
        if (key == "WIDTH" || key == "DEPTH") {
            long n = 0;
            // WIDTH and DEPTH are always read in decimal, whatever the radix settings say.
            if (!ParseNumber(value, 10, 1L << 30, n) || n <= 0)
                return c.Fail(keyLine, key + " needs a positive decimal number, not '" + value + "'"), c.Done();
            (key == "WIDTH" ? width : depth) = n;
            if (key == "WIDTH" && n != 8)
                return c.Fail(keyLine, "WIDTH=" + value + ": the memory is 8 bits wide, so only WIDTH=8 can be read"),
                       c.Done();
        } else if (key == "ADDRESS_RADIX" || key == "DATA_RADIX") {
            const int radix = RadixOf(value);
            if (radix == 0)
                return c.Fail(keyLine, "unknown radix '" + value + "' (HEX, DEC, UNS, OCT or BIN)"), c.Done();
            (key == "ADDRESS_RADIX" ? addressRadix : dataRadix) = radix;
            if (key == "DATA_RADIX")
                signedData = Upper(value) == "DEC";
        } else {
            return c.Fail(keyLine, "unknown setting '" + key + "'"), c.Done();
        }
        if (!expect(";"))
            return c.Done();
    }
    if (i >= t.size())
        return c.Fail(lastLine(), "'CONTENT BEGIN' expected before the end of the file"), c.Done();
    // DEPTH bounds the addresses below; WIDTH has already been checked to be 8.
    if (width < 0 || depth < 0)
        return c.Fail(t[i].line, width < 0 ? "WIDTH must be given before CONTENT" : "DEPTH must be given before CONTENT"),
               c.Done();
    ++i;
    if (Upper(at(i).text) != "BEGIN")
        return c.Fail(lineOf(i), "'BEGIN' expected after CONTENT"), c.Done();
    ++i;

    // Reads one token in the given radix. A failure is recorded at that token's line, or at the
    // last line when the tokens have run out.
    auto number = [&](int radix, long max, long& value, const char* what) {
        if (i >= t.size())
            return c.Fail(lastLine(), std::string(what) + " expected before the end of the file");
        if (!ParseNumber(t[i].text, radix, max, value))
            return c.Fail(t[i].line, "'" + t[i].text + "' is no " + what + " in radix " + std::to_string(radix));
        ++i;
        return true;
    };
    while (true) {
        if (i >= t.size())
            return c.Fail(lastLine(), "'END;' expected before the end of the file"), c.Done();
        if (Upper(t[i].text) == "END") {
            ++i;
            if (!expect(";"))
                return c.Done();
            break;
        }
        const int entryLine = t[i].line;
        long first = 0, last = 0;
        if (t[i].text == "[") {
            ++i;
            if (!number(addressRadix, 1L << 30, first, "address") || !expect("..") ||
                !number(addressRadix, 1L << 30, last, "address") || !expect("]"))
                return c.Done();
            // t[i-4] and t[i-2] are the two address tokens, because i now stands just past "]".
            if (last < first)
                return c.Fail(entryLine, "the range [" + t[i - 4].text + ".." + t[i - 2].text + "] runs backwards"), c.Done();
        } else {
            if (!number(addressRadix, 1L << 30, first, "address"))
                return c.Done();
            // -1 marks the single-address form for the end computation below.
            last = -1; // a single address: the values follow one another from it
        }
        if (!expect(":"))
            return c.Done();
        std::vector<long> values;
        // An entry may hold several values, which run until ';'.
        while (i < t.size() && t[i].text != ";") {
            const std::string& w = t[i].text;
            if (w == ":" || w == "[" || w == "]" || w == ".." || w == "=")
                return c.Fail(t[i].line, "';' expected before '" + w + "'"), c.Done();
            long v = 0;
            // Only a DEC data radix accepts a leading '-'. In any other radix the '-' fails in
            // ParseNumber as a non-digit.
            if (signedData && w[0] == '-') {
                const int valueLine = t[i].line;
                long magnitude = 0;
                if (!ParseNumber(w.substr(1), 10, 1L << 30, magnitude))
                    return c.Fail(valueLine, "'" + w + "' is no value in radix 10"), c.Done();
                if (magnitude > 128)
                    return c.Fail(valueLine, "value " + w + " does not fit in 8 bits (-128..255)"), c.Done();
                ++i;
                // Two's complement in the 8-bit word.
                v = (256 - magnitude) & 0xFF;
            } else if (!number(dataRadix, 1L << 30, v, "value")) {
                return c.Done();
            }
            values.push_back(v);
        }
        if (values.empty())
            return c.Fail(entryLine, "a value expected after ':'"), c.Done();
        if (!expect(";"))
            return c.Done();
        // A range repeats its values over its addresses; a single address takes them in turn.
        const long end = last >= 0 ? last : first + long(values.size()) - 1;
        for (long a = first; a <= end; ++a) {
            // Checked against DEPTH before Put checks against the limit, so whichever is smaller
            // stops the read.
            if (a >= depth)
                return c.Fail(entryLine, "address " + Hex(unsigned(a), 4) + "H lies beyond DEPTH=" + std::to_string(depth)),
                       c.Done();
            if (!c.Put(entryLine, a, values[size_t(a - first) % values.size()]))
                return c.Done();
        }
    }
    // Only comments may follow END;, since the tokenizer has already dropped them.
    if (i < t.size())
        return c.Fail(t[i].line, "text after END;"), c.Done();
    return c.Done();
}

// ---- COE ---------------------------------------------------------------------------------------

std::string WriteCoe(const uint8_t* data, int size)
{
    // Writes the vector as hex pairs, sixteen per line, with ';' after the last one.
    std::string out = "; Memory image of the TOLMERA/VESKARO experiment box, " + std::to_string(size) +
                      " bytes\nmemory_initialization_radix=16;\nmemory_initialization_vector=\n";
    for (int a = 0; a < size; ++a) {
        out += Hex(data[a], 2);
        // Example: with 20 bytes, byte 15 ends its line with "," and byte 19 ends the vector with
        // ";".
        out += a + 1 == size ? ";\n" : (a % 16 == 15 ? ",\n" : ", ");
    }
    if (size == 0)
        out += ";\n";
    return out;
}

ReadResult ReadCoe(const std::string& text, int limit)
{
    Collector c(limit);
    const auto lines = SplitLines(text);
    // Radix 0 means the radix has not been given yet; the vector refuses to start until it is set.
    int radix = 0;
    bool inVector = false, vectorDone = false;
    long address = 0;
    // statement collects text across lines until '=' or ';', so a keyword may sit on an earlier
    // line than its '='.
    std::string statement; // text of the current keyword statement, up to its '='
    int statementLine = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        const int number = int(n) + 1;
        const std::string& line = lines[n];
        size_t i = 0;
        while (i < line.size()) {
            const char ch = line[i];
            // A ';' outside the vector fails when the text before it is not a keyword. With
            // nothing pending, the ';' marks a comment or an empty statement.
            if (ch == ';') {
                // ends the statement; the rest of the line is a comment
                if (inVector) {
                    inVector = false;
                    vectorDone = true;
                } else if (!Trim(statement).empty()) {
                    return c.Fail(statementLine, "'" + Trim(statement) + "' is no setting"), c.Done();
                }
                statement.clear();
                break;
            }
            if (inVector) {
                // Inside the vector, commas and whitespace separate values, and the values may
                // span many lines.
                if (std::isspace(static_cast<unsigned char>(ch)) || ch == ',') {
                    ++i;
                    continue;
                }
                size_t j = i;
                while (j < line.size() && std::isalnum(static_cast<unsigned char>(line[j])))
                    ++j;
                if (j == i)
                    return c.Fail(number, std::string("unexpected character '") + ch + "'"), c.Done();
                long v = 0;
                const std::string word = line.substr(i, j - i);
                if (!ParseNumber(word, radix, 1L << 30, v))
                    return c.Fail(number, "'" + word + "' is no number in radix " + std::to_string(radix)), c.Done();
                // Addresses count up from 0 in the order the values appear.
                if (!c.Put(number, address++, v))
                    return c.Done();
                i = j;
                continue;
            }
            if (ch == '=') {
                const std::string key = Lower(Trim(statement));
                if (key == "memory_initialization_radix") {
                    // The radix value runs from '=' to ';' on the same line. A radix without its
                    // ';' on that line fails after the value itself is checked.
                    size_t j = line.find(';', i + 1);
                    const std::string value = Trim(line.substr(i + 1, j == std::string::npos ? std::string::npos : j - i - 1));
                    long r = 0;
                    // The radix is given in decimal and must be 2, 10 or 16; 100 caps the parse.
                    if (!ParseNumber(value, 10, 100, r) || (r != 2 && r != 10 && r != 16))
                        return c.Fail(number, "memory_initialization_radix must be 2, 10 or 16, not '" + value + "'"), c.Done();
                    if (j == std::string::npos)
                        return c.Fail(number, "memory_initialization_radix must end with ';'"), c.Done();
                    radix = int(r);
                    statement.clear();
                    break; // the rest of the line after ';' is a comment
                }
                if (key == "memory_initialization_vector") {
                    if (vectorDone)
                        return c.Fail(number, "a second memory_initialization_vector"), c.Done();
                    if (radix == 0)
                        return c.Fail(number, "memory_initialization_radix must come before the vector"), c.Done();
                    inVector = true;
                    statement.clear();
                    // Values may follow the '=' on the same line.
                    ++i;
                    continue;
                }
                return c.Fail(statementLine, "unknown keyword '" + Trim(statement) + "'"), c.Done();
            }
            // The statement's line is the line of its first non-blank character, so errors point
            // at the keyword even when the '=' comes later.
            if (Trim(statement).empty())
                statementLine = number;
            statement += ch;
            ++i;
        }
        // A line break inside a pending statement becomes a space, so words on separate lines do
        // not run together in the key or the error text.
        if (!inVector && !Trim(statement).empty())
            statement += ' ';
    }
    // The line used for end-of-file errors is at least 1, so an empty text still records its
    // failure.
    const int last = std::max(int(lines.size()), 1);
    if (inVector)
        return c.Fail(last, "the vector does not end with ';'; the file may be cut short"), c.Done();
    if (!Trim(statement).empty())
        return c.Fail(statementLine, "'" + Trim(statement) + "' is no setting"), c.Done();
    if (!vectorDone)
        return c.Fail(last, "no memory_initialization_vector in the file"), c.Done();
    return c.Done();
}

// ---- Verilog $readmemh -------------------------------------------------------------------------

std::string WriteMem(const uint8_t* data, int size)
{
    std::string out = "// Memory image of the TOLMERA/VESKARO experiment box, " + std::to_string(size) +
                      " bytes, for $readmemh\n@0000\n";
    // Writes one "@0000" address line, then the bytes as hex, sixteen per line.
    for (int a = 0; a < size; ++a) {
        out += Hex(data[a], 2);
        out += (a % 16 == 15 || a + 1 == size) ? "\n" : " ";
    }
    return out;
}

ReadResult ReadMem(const std::string& text, int limit)
{
    Collector c(limit);
    int line = 1;
    long address = 0;
    for (size_t i = 0; i < text.size();) {
        const char ch = text[i];
        if (ch == '\n') {
            ++line;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(ch))) {
            ++i;
        } else if (ch == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n')
                ++i;
        } else if (ch == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const int start = line;
            const size_t close = text.find("*/", i + 2);
            if (close == std::string::npos)
                return c.Fail(start, "a /* comment is not closed"), c.Done();
            // Adds the newlines inside the block comment to the count, so later errors point at
            // the right line.
            line += int(std::count(text.begin() + long(i), text.begin() + long(close), '\n'));
            i = close + 2;
        } else {
            // "@addr" moves the write position; any other word is a byte at the current position,
            // which then advances. Example: "@10 AA BB" writes AA at 0x10 and BB at 0x11.
            const bool isAddress = ch == '@';
            size_t j = isAddress ? i + 1 : i;
            const size_t from = j;
            while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_'))
                ++j;
            const std::string word = text.substr(from, j - from);
            if (word.empty())
                return c.Fail(line, std::string("unexpected character '") + ch + "'"), c.Done();
            // A word made only of hex digits, '_', x and z, with at least one x or z, gets its own
            // message instead of a plain parse error.
            if (word.find_first_of("xXzZ") != std::string::npos && word.find_first_not_of("0123456789abcdefABCDEFxXzZ_") == std::string::npos)
                return c.Fail(line, "'" + word + "' has unknown (x or z) digits, which a memory cannot hold"), c.Done();
            long v = 0;
            if (!ParseNumber(word, 16, 1L << 30, v))
                return c.Fail(line, "'" + (isAddress ? "@" + word : word) + "' is no hex number"), c.Done();
            if (isAddress)
                address = v;
            else if (!c.Put(line, address++, v))
                return c.Done();
            i = j;
        }
    }
    return c.Done();
}

} // namespace

// The extension is what follows the last dot, and it is ignored when that dot lies in a folder
// name: "a.d/rom" gives none, while "ROM.HEX" gives IntelHex.
std::optional<Format> FormatForName(const std::string& fileName)
{
    const size_t dot = fileName.find_last_of('.');
    const size_t slash = fileName.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::nullopt;
    const std::string ext = Lower(fileName.substr(dot + 1));
    if (ext == "hex")
        return Format::IntelHex;
    if (ext == "mif")
        return Format::Mif;
    if (ext == "coe")
        return Format::Coe;
    if (ext == "mem")
        return Format::Mem;
    return std::nullopt;
}

std::string DialogFilter()
{
    // Pairs of description and pattern, separated by '|'. For this filter, FileKindOfFilter yields
    // "hex".
    return "Intel HEX (*.hex)|*.hex|Memory Initialization File (*.mif)|*.mif|"
           "Coefficient File (*.coe)|*.coe|Verilog $readmemh (*.mem)|*.mem";
}

std::string Write(Format format, const uint8_t* data, int size)
{
    switch (format) {
    case Format::IntelHex: return WriteIntelHex(data, size);
    case Format::Mif: return WriteMif(data, size);
    case Format::Coe: return WriteCoe(data, size);
    case Format::Mem: return WriteMem(data, size);
    }
    // Reached only for a value outside the four formats, and gives empty text.
    return {};
}

ReadResult Read(Format format, const std::string& text, int limit)
{
    switch (format) {
    case Format::IntelHex: return ReadIntelHex(text, limit);
    case Format::Mif: return ReadMif(text, limit);
    case Format::Coe: return ReadCoe(text, limit);
    case Format::Mem: return ReadMem(text, limit);
    }
    // A value outside the four formats returns a default-built ReadResult.
    return {};
}

} // namespace rom
