// Which faults act on a frame: counting all frames or only those of one command code.
#include "box_sim.h"

#include <cstdlib>

namespace boxsim {

FaultRule OnNth(Fault kind, uint8_t code, int nth)
{
    // Only the nth frame of the code is affected. nth 3 gives after 2 and count 1, while nth 0 and
    // nth 1 both give after 0.
    return FaultRule{kind, nth > 1 ? nth - 1 : 0, 1, code};
}

bool ParseCommandCode(const std::string& text, int& code)
{
    std::string digits = text;
    // The prefix is stripped only when something follows it, and at most two hex digits may
    // remain, so "0x0E" and "0E" both give 14 while "100" fails.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits.erase(0, 2);
    if (digits.empty() || digits.size() > 2)
        return false;
    char* end = nullptr;
    const long v = std::strtol(digits.c_str(), &end, 16);
    if (*end != '\0' || v < 0 || v > 255)
        return false;
    code = static_cast<int>(v);
    return true;
}

BoxSim::Hits BoxSim::CountFrame(uint8_t code)
{
    // FLock held. Numbers count from 1 since the fault list was set.
    const int all = ++FFaultFrames;
    // Both counters advance on every frame, so a rule with a code counts only that code's frames,
    // while a rule without one counts all frames.
    const int ofCode = ++FFaultCodeFrames[code];
    Hits hits;
    for (const auto& f : FOptions.faults) {
        if (f.code != AnyCommand && f.code != code)
            continue;
        const int number = f.code == AnyCommand ? all : ofCode;
        if (f.kind == Fault::Hangup) {
            // A hangup acts on one frame number only, whatever its count.
            hits.hangup = hits.hangup || number == (f.after > 0 ? f.after : 1);
            continue;
        }
        // The window is after < number <= after + count. After 2 with count 1 hits only frame 3,
        // and count -1 hits every frame from 3 on.
        if (number <= f.after || (f.count >= 0 && number > f.after + f.count))
            continue;
        switch (f.kind) {
        case Fault::Silent: hits.silent = true; break;
        case Fault::Late: hits.late = true; break;
        case Fault::Split: hits.split = true; break;
        case Fault::Extra: hits.extra = true; break;
        case Fault::Nak: hits.nak = true; break;
        case Fault::Stray: hits.stray = true; break;
        case Fault::Hangup: break;
        }
    }
    return hits;
}

} // namespace boxsim
