/*
 * Steps a ChipModel through simulated nanoseconds. SetClockHz sets each clock's half period and
 * next edge, and RunTo applies the earliest pending edge of the used clocks, again and again, up
 * to a target time, handing the new levels to the chip. Before each edge, Sample fills the armed
 * capture with the test points as they stand then, so capture timing never depends on the host's
 * speed.
 */
#include "design_runner.h"

#include <algorithm>
#include <chrono>
#include <climits>

namespace boxsim {

namespace {

int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Edges between two looks at the host's clock: cheap enough, and a look every few microseconds.
constexpr unsigned DeadlineStride = 1024;

} // namespace

DesignRunner::DesignRunner(std::shared_ptr<ChipModel> chip) : FChip(std::move(chip))
{
    FDriven = FChip->DrivenLines();
    for (int n = 0; n < 2; ++n)
        FClock[size_t(n)].used = FChip->UsesClock(n);
    FChip->SetLines(0);
    FChip->SetClocks(false, false);
}

void DesignRunner::SetClockHz(int64_t hz0, int64_t hz1)
{
    bool edge = false;
    const int64_t hz[2] = {hz0, hz1};
    for (size_t n = 0; n < 2; ++n) {
        Clock& c = FClock[n];
        // The half period is truncated: 10 MHz gives 50 ns, while 3 MHz gives 166 ns, a period of
        // 332 ns rather than 333.3.
        const int64_t half = hz[n] > 0 ? 500000000 / hz[n] : 0;
        if (half == c.half)
            continue;
        c.half = half;
        if (half == 0) {
            c.next = INT64_MAX;
            continue;
        }
        if (c.level) {
            c.level = false;
            edge = true;
        }
        // The clock is held low for a whole period. At FNow 0 and 10 MHz, the next edge is the
        // rising one at 100 ns.
        c.next = FNow + 2 * half;
    }
    if (edge)
        FChip->SetClocks(FClock[0].level, FClock[1].level);
}

void DesignRunner::SetLines(uint64_t levels)
{
    if (levels == FLines)
        return;
    FLines = levels;
    FChip->SetLines(levels);
}

bool DesignRunner::RunTo(int64_t t, int64_t budgetNs)
{
    const int64_t deadlineNs = budgetNs > 0 ? SteadyNs() + budgetNs : 0;
    unsigned edges = 0;
    FStopped = FStopped || FChip->Stopped();
    while (!FStopped) {
        int64_t e = INT64_MAX;
        for (const Clock& c : FClock)
            if (c.used)
                e = std::min(e, c.next);
        if (e > t)
            break;
        // The host clock is read once per 1024 edges. When the budget is spent, samples due up to
        // FNow are taken and time stays at the last applied edge, so a later call resumes from
        // there.
        if (deadlineNs && ++edges % DeadlineStride == 0 && SteadyNs() >= deadlineNs) {
            Sample(FNow);
            return false;
        }
        // Samples due before e see the state left by earlier edges. A sample exactly at e waits
        // for a later call, after e's edges are applied.
        Sample(e - 1);
        for (Clock& c : FClock) {
            if (c.used && c.next == e) {
                c.level = !c.level;
                c.next += c.half;
                if (c.level)
                    ++c.rises;
            }
        }
        FNow = e;
        // A stopped design holds still: time goes on without its edges.
        FStopped = !FChip->SetClocks(FClock[0].level, FClock[1].level);
    }
    if (t > FNow) {
        Sample(t);
        FNow = t;
    }
    return true;
}

void DesignRunner::ArmCapture(int64_t periodNs, uint8_t mask, uint8_t value)
{
    FArmed = true;
    FTriggered = false;
    FPeriod = std::max<int64_t>(periodNs, 1);
    FNextSample = FNow;
    FMask = mask;
    FValue = value & mask;
    FFilled = 0;
    Sample(FNow);
}

void DesignRunner::Sample(int64_t t)
{
    if (!FArmed || FFilled == Samples || FNextSample > t)
        return;
    // The test points hold still between edges: every sample due up to t sees the same byte.
    const uint8_t tp = FChip->TestPoints();
    // This counts the sample instants from FNextSample through t. With FNextSample 1000, period
    // 1000 and t 3500, due is 3 and the next instant becomes 4000.
    const int64_t due = (t - FNextSample) / FPeriod + 1;
    if (!FTriggered) {
        if ((tp & FMask) != FValue) {
            FNextSample += due * FPeriod;
            return;
        }
        FTriggered = true;
    }
    const int n = int(std::min<int64_t>(due, Samples - FFilled));
    std::fill_n(FSamples.begin() + FFilled, n, tp);
    FFilled += n;
    FNextSample += due * FPeriod;
}

} // namespace boxsim
