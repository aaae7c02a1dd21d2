#include "capture.h"

#include <algorithm>
#include <climits>

namespace boxsim {

namespace {

using i128 = __int128;
constexpr i128 PerSecondDivided = i128(1000000000) * TestPointDivider; // ns x divider

// Steps of a divided clock at t: floor((t - origin) * hz * mult / (1e9 * divider)).
int64_t Steps(int64_t hz, int64_t origin, int64_t t, int mult)
{
    if (hz <= 0 || t <= origin)
        return 0;
    return int64_t(i128(t - origin) * hz * mult / PerSecondDivided);
}

// First time at which the step count passes `steps`.
int64_t StepTime(int64_t hz, int64_t origin, int64_t steps, int mult)
{
    const i128 num = i128(steps + 1) * PerSecondDivided;
    const i128 den = i128(hz) * mult;
    const i128 dt = (num + den - 1) / den;
    const i128 at = i128(origin) + dt;
    return at > i128(INT64_MAX) ? INT64_MAX : int64_t(at);
}

} // namespace

uint8_t DemoTestPoints(const SignalSource& s, int64_t t)
{
    const int64_t count = Steps(s.hz0, s.origin0, t, 1);
    const int nibble = int(count & 15);
    uint8_t tp = uint8_t(nibble);
    if (nibble == 15)
        tp |= 0x10;
    if (Steps(s.hz1, s.origin1, t, 2) & 1)
        tp |= 0x20;
    if (s.key0)
        tp |= 0x40;
    const int bit = nibble; // one serial bit per counter step
    const uint8_t data = uint8_t(count / SerialBitsPerFrame);
    const bool line = bit == 0 ? false : bit <= 8 ? ((data >> (bit - 1)) & 1) != 0 : true;
    if (line)
        tp |= 0x80;
    return tp;
}

int64_t NextTestPointChange(const SignalSource& s, int64_t t, uint8_t mask)
{
    int64_t next = INT64_MAX;
    if ((mask & 0x9F) && s.hz0 > 0)
        next = std::min(next, StepTime(s.hz0, s.origin0, Steps(s.hz0, s.origin0, std::max(t, s.origin0), 1), 1));
    if ((mask & 0x20) && s.hz1 > 0)
        next = std::min(next, StepTime(s.hz1, s.origin1, Steps(s.hz1, s.origin1, std::max(t, s.origin1), 2), 2));
    return std::max(next, t + 1);
}

void CaptureUnit::Arm(const SignalSource& s, int64_t now, int64_t periodNs, uint8_t mask, uint8_t value,
                      const std::vector<uint8_t>* served)
{
    FArmed = true;
    FTriggered = false;
    FForced = false;
    FArmedAt = now;
    FPeriod = std::max<int64_t>(periodNs, 1);
    FNext = 0;
    FMask = mask;
    FValue = value & mask;
    if (served && served->size() == size_t(Samples)) {
        std::copy(served->begin(), served->end(), samples.begin());
        FTriggered = true;
        FTriggerTime = now;
        FDoneAt = now + Samples * FPeriod;
        return;
    }
    Advance(s, now);
}

void CaptureUnit::Fire(const SignalSource& s, int64_t t)
{
    FTriggered = true;
    FTriggerTime = t;
    for (int i = 0; i < Samples; ++i)
        samples[size_t(i)] = DemoTestPoints(s, t + i * FPeriod);
    FDoneAt = t + Samples * FPeriod; // complete once the last sample's time has come
}

void CaptureUnit::Advance(const SignalSource& s, int64_t now)
{
    // Sample by sample, but jumping over stretches in which no selected test point can change:
    // the trigger is found wherever it lies, however slow the signal or fast the rate.
    while (FArmed && !FTriggered) {
        const int64_t t = FArmedAt + FNext * FPeriod;
        if (t > now)
            return;
        if ((DemoTestPoints(s, t) & FMask) == FValue) {
            Fire(s, t);
            return;
        }
        const int64_t change = NextTestPointChange(s, t, FMask);
        if (change == INT64_MAX) { // only a key can change it: look again at the first sample after now
            FNext = std::max(FNext + 1, (now - FArmedAt) / FPeriod + 1);
            continue;
        }
        FNext = std::max(FNext + 1, (change - FArmedAt + FPeriod - 1) / FPeriod);
    }
}

bool CaptureUnit::Done(int64_t now) const
{
    return FArmed && FTriggered && !FHold && (FForced || now >= FDoneAt);
}

void CaptureUnit::Complete(const SignalSource& s, int64_t now)
{
    FHold = false;
    if (!FArmed)
        return;
    if (!FTriggered)
        Fire(s, now);
    FForced = true;
}

} // namespace boxsim
