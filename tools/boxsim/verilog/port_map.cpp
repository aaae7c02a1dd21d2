/*
 * Turns the ports of a design into one binding per port bit, each meeting an IO line, a clock or a
 * test point. ReadPinFile first reads .ucf NET/LOC lines or .qsf set_location_assignment lines
 * into PinAssignment records. MapPorts then walks every bit of every port. It looks first for an
 * assignment, whose pin number the chosen board's PinNames table turns into an IO line. Without
 * one, it falls back on the port's name: IO, IOn, CLK0/CLK1, TP or TPn. UnusedPins reuses the same
 * name-and-range test to list the assignments that no bit took up.
 */
#include "port_map.h"

#include "pin_tables.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>

namespace boxsim::verilog {

namespace {

// Lowercases byte by byte; the cast to unsigned char keeps tolower defined for bytes above 127.
// Every case-insensitive comparison here goes through it.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "40" from "P40", "p40", "PIN_40", "40"; "" when it is not a pin number.
std::string PinNumber(const std::string& pin)
{
    // Traces: "PIN_40" and "p40" give "40", and "40" stays as it is. "PIN_AB3" leaves "ab3", which
    // fails the digit test, and a board entry "NC" becomes "nc", which fails too. Both therefore
    // give "".
    std::string s = Lower(pin);
    if (s.rfind("pin_", 0) == 0)
        s.erase(0, 4);
    else if (!s.empty() && s[0] == 'p')
        s.erase(0, 1);
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return "";
    return s;
}

// Splits "led[3]", "led<3>" or "led(3)" into name and bit; a plain name gets -1.
void SplitBit(std::string text, std::string& name, int& bit)
{
    // Backslashes are dropped first, so an escaped form such as led\[3\] reads as led[3].
    text.erase(std::remove(text.begin(), text.end(), '\\'), text.end());
    // The lazy name stops before the last bracketed number. So "led<3>" gives "led" and 3, and
    // "bus[ 12 ]" gives "bus" and 12. A name with no trailing index does not match and keeps bit
    // -1.
    static const std::regex indexed(R"re(^(.*?)[\[<(]\s*(\d+)\s*[\]>)]$)re");
    std::smatch m;
    if (std::regex_match(text, m, indexed)) {
        name = m[1];
        bit = std::stoi(m[2]);
    } else {
        name = text;
        bit = -1;
    }
}

// Only msb == lsb == 0 counts as scalar and gets the bare name. Any other port shows the bit in
// its declared numbering, as "led[10]", for use in messages.
std::string BitName(const PortInfo& p, int b)
{
    if (p.msb == 0 && p.lsb == 0)
        return p.name;
    return p.name + "[" + std::to_string(b) + "]";
}

// Whether name is prefix followed by a decimal number only; the number in n.
bool NumberedName(const std::string& lower, const char* prefix, int& n)
{
    // Needs at least one character after the prefix, and only digits, at most three of them, so
    // stoi cannot overflow. With prefix "io": "io12" gives 12; "io", "iox" and "io1234" give
    // false. Callers check the upper bound themselves.
    const size_t len = std::char_traits<char>::length(prefix);
    if (lower.size() <= len || lower.compare(0, len, prefix) != 0)
        return false;
    const std::string digits = lower.substr(len);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
        digits.size() > 3)
        return false;
    n = std::stoi(digits);
    return true;
}

} // namespace

std::string LineName(int line)
{
    return "IO" + std::to_string(line);
}

bool ReadPinFile(const std::string& path, std::vector<PinAssignment>& out, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot open the pin file " + path;
        return false;
    }
    // Example: NET "led<0>" LOC = "P40"; captures led<0> and P40. The pin capture stops at a
    // quote, a space, a ';' or a '|'.
    static const std::regex ucf(R"re(^\s*NET\s+"?([^"\s]+)"?\s+LOC\s*=\s*"?([^"\s;|]+)"?)re", std::regex::icase);
    // In a .qsf the pin comes before -to and the port after it, so the captures are used the other
    // way round below.
    static const std::regex qsf(R"re(^\s*set_location_assignment\s+"?([^"\s]+)"?\s+-to\s+"?([^"\s]+)"?)re", std::regex::icase);
    // These looser patterns catch a line that starts like an assignment but fits neither strict
    // form. Such a line stops the read with an error rather than being skipped without a word.
    static const std::regex ucfAny(R"re(^\s*NET\s.*\bLOC\b)re", std::regex::icase);
    static const std::regex qsfAny(R"re(^\s*set_location_assignment\b)re", std::regex::icase);
    std::string line;
    int no = 0;
    while (std::getline(in, line)) {
        ++no;
        // Everything from '#' on is dropped before matching, so a commented-out assignment is
        // ignored in either format.
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::smatch m;
        // Each line gets a fresh record, with bit -1 unless the port text carries an index. Its
        // line number is kept for the messages of UnusedPins and MapPorts.
        PinAssignment a;
        a.lineNo = no;
        if (std::regex_search(line, m, ucf)) {
            SplitBit(m[1], a.port, a.bit);
            a.pin = m[2];
        } else if (std::regex_search(line, m, qsf)) {
            SplitBit(m[2], a.port, a.bit);
            a.pin = m[1];
        } else if (std::regex_search(line, ucfAny) || std::regex_search(line, qsfAny)) {
            error = path + ":" + std::to_string(no) + ": cannot read this pin assignment";
            return false;
        } else {
            continue; // other constraints and settings: not the box's business
        }
        // The pin must reduce to a plain number. On the first one that does not, reading stops,
        // and out keeps the assignments already pushed.
        if (PinNumber(a.pin).empty()) {
            error = path + ":" + std::to_string(no) + ": '" + a.pin + "' is not a pin number";
            return false;
        }
        out.push_back(a);
    }
    return true;
}

// An assignment counts as used when its port name equals a port's name in any case. Then either a
// bare assignment must meet a scalar port, or its bit must lie within [lo, hi]. So a bare "led"
// against led[7:0] is reported, and so is led[9].
std::vector<std::string> UnusedPins(const std::vector<PortInfo>& ports, const std::vector<PinAssignment>& pins,
                                    const std::string& pinsPath)
{
    std::vector<std::string> notes;
    for (const PinAssignment& a : pins) {
        bool used = false;
        for (const PortInfo& p : ports) {
            const int lo = std::min(p.msb, p.lsb), hi = std::max(p.msb, p.lsb);
            const bool scalar = p.msb == 0 && p.lsb == 0;
            if (Lower(a.port) == Lower(p.name) && ((a.bit == -1 && scalar) || (a.bit >= lo && a.bit <= hi)))
                used = true;
        }
        if (!used)
            notes.push_back(pinsPath + ":" + std::to_string(a.lineNo) + ": '" + a.port +
                            (a.bit >= 0 ? "[" + std::to_string(a.bit) + "]" : "") + "' is no port of the design");
    }
    return notes;
}

bool MapPorts(const std::vector<PortInfo>& ports, const std::vector<PinAssignment>& pins, int board,
              const std::string& pinsPath, std::vector<BitBinding>& out, std::string& error)
{
    // Cleared so that a failed call leaves only the bindings made before the failure, not those of
    // an earlier call.
    out.clear();
    // Pin number -> IO line on the board.
    std::map<std::string, int> lineOfPin;
    // The reverse table is built only for a valid board, and entries with no pin number such as
    // "NC" are skipped. If two IO lines named the same pin, the later line would win.
    if (board >= 0 && board < BoardCount)
        for (int io = 0; io < 64; ++io)
            if (const std::string n = PinNumber(PinNames[board][io]); !n.empty())
                lineOfPin[n] = io;
    // The first pass wants the exact name, the second any case, and within a pass the first
    // assignment in file order wins. A scalar port (b is 0) accepts both a bare assignment and bit
    // 0.
    auto findPin = [&](const PortInfo& p, int b) -> const PinAssignment* {
        const bool scalar = p.msb == 0 && p.lsb == 0;
        for (int pass = 0; pass < 2; ++pass) // the exact name first, then in any case
            for (const PinAssignment& a : pins) {
                const bool nameOk = pass == 0 ? a.port == p.name : Lower(a.port) == Lower(p.name);
                if (nameOk && (a.bit == b || (scalar && a.bit == -1)))
                    return &a;
            }
        return nullptr;
    };
    std::map<int, std::string> driverOf; // line -> the output bit driving it
    std::map<int, std::string> tpOf;
    for (size_t i = 0; i < ports.size(); ++i) {
        const PortInfo& p = ports[i];
        const std::string lower = Lower(p.name);
        // Normalises ascending ranges: [0:7] and [7:0] both give lo 0 and hi 7.
        const int lo = std::min(p.msb, p.lsb), hi = std::max(p.msb, p.lsb);
        if (p.dir == PortDir::InOut) {
            error = "port '" + p.name + "' is inout: the box's lines are inputs or outputs of the "
                    "chip, so give the design separate input and output ports";
            return false;
        }
        // hi - lo is one less than the width: [63:0] gives 63 and passes, [64:0] gives 64 and
        // fails.
        if (hi - lo >= 64) {
            error = "port '" + p.name + "' is wider than 64 bits, wider than the box has lines";
            return false;
        }
        for (int b = lo; b <= hi; ++b) {
            BitBinding bind;
            bind.port = int(i);
            // The storage bit is |b - lsb|. For [15:8], b = 10 gives 2; for an ascending [0:7]
            // (lsb 7), b = 2 gives 5.
            bind.bit = b - p.lsb >= 0 ? b - p.lsb : p.lsb - b;
            const std::string what = BitName(p, b);
            int n = 0;
            // An assignment wins over the name, so a port called IO5 with a pin assignment goes
            // where the pin says.
            if (const PinAssignment* a = findPin(p, b)) {
                const std::string where = pinsPath + ":" + std::to_string(a->lineNo);
                // A missing board is an error only once some assignment actually matches a port.
                if (board < 0 || board >= BoardCount) {
                    error = "the pin file needs a board with a pin table: --board-code 0..7";
                    return false;
                }
                const auto found = lineOfPin.find(PinNumber(a->pin));
                if (found == lineOfPin.end()) {
                    error = where + ": pin " + a->pin + " of port '" + what + "' is reached by no IO line of board " +
                            BoardNames[board] + " (board code " + std::to_string(board) + "; --board-code chooses the board)";
                    return false;
                }
                bind.role = Role::Line;
                bind.index = found->second;
            } else if ((lower == "clk0" || lower == "clk1") && hi == 0) {
                if (p.dir != PortDir::In) {
                    error = "port '" + p.name + "' must be an input: it is the box's clock " + p.name;
                    return false;
                }
                bind.role = Role::Clock;
                bind.index = lower == "clk0" ? 0 : 1;
            } else if (lower == "tp" && (lo != 0 || hi != 0) && b <= 7) {
                bind.role = Role::TestPoint;
                bind.index = b;
            } else if (NumberedName(lower, "tp", n) && hi == 0 && n <= 7) {
                bind.role = Role::TestPoint;
                bind.index = n;
            } else if (lower == "io" && (lo != 0 || hi != 0) && b <= 63) {
                bind.role = Role::Line;
                bind.index = b;
            } else if (NumberedName(lower, "io", n) && hi == 0 && n <= 63) {
                bind.role = Role::Line;
                bind.index = n;
            } else {
                error = "port '" + what + "' reaches no line of the box: name it IO0..IO63, IO[h:l], CLK0, "
                        "CLK1, TP[7:0] or TP0..TP7, or give it a pin in a --pins file";
                return false;
            }
            // Test points take only outputs, and each may have one driver; tpOf remembers the bit
            // name for the message.
            if (bind.role == Role::TestPoint) {
                if (p.dir != PortDir::Out) {
                    error = "port '" + p.name + "' must be an output: test points are watched, not driven";
                    return false;
                }
                if (const auto other = tpOf.find(bind.index); other != tpOf.end()) {
                    error = "test point TP" + std::to_string(bind.index) + " has two drivers: ports '" +
                            other->second + "' and '" + what + "'";
                    return false;
                }
                tpOf[bind.index] = what;
            }
            // Only output bits are checked for a second driver, so any number of inputs may read
            // the same line.
            if (bind.role == Role::Line && p.dir == PortDir::Out) {
                if (const auto other = driverOf.find(bind.index); other != driverOf.end()) {
                    std::string pin;
                    // The pin is named in the message only when a board table exists to look it
                    // up.
                    if (board >= 0 && board < BoardCount)
                        pin = std::string(" (pin ") + PinNames[board][bind.index] + ")";
                    error = "line " + LineName(bind.index) + pin + " has two drivers: ports '" + other->second +
                            "' and '" + what + "'";
                    return false;
                }
                driverOf[bind.index] = what;
            }
            out.push_back(bind);
        }
    }
    return true;
}

} // namespace boxsim::verilog
