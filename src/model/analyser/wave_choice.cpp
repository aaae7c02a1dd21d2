/*
 * Builds the open dialog's choices over a surveyed wave file and writes what they lose as text.
 * The constructor picks the starting signals and gathers candidate periods: each rate item, the
 * main group's period and, when the file fits at it, the file's finest step. Equal periods are
 * merged under one entry with all their tags, then the list is sorted and the starting entry is
 * selected. Times are held in femtoseconds and periods in whole nanoseconds. keptFs, cut and
 * losses read the selected period, so their results change after setPeriodIndex.
 */
#include "model/analyser/wave_choice.h"

#include "model/analyser/measure.h"
#include "model/analyser/trigger.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int64_t FsPerNs = 1000000;

// n x period in femtoseconds, held below the largest int64.
int64_t SpanFs(int64_t n, int64_t periodNs)
{
    // The 128-bit product stays exact where int64 would overflow: 32768 samples at 1e9 ns is about
    // 3.3e19 fs, which is held at the int64 maximum.
    const __int128 fs = __int128(n) * periodNs * FsPerNs;
    return fs > std::numeric_limits<int64_t>::max() ? std::numeric_limits<int64_t>::max() : int64_t(fs);
}

} // namespace

std::string WaveTimeText(int64_t fs)
{
    // Whole nanoseconds, and anything from a microsecond up, go to TimeText rounded to the nearest
    // nanosecond.
    if (fs % FsPerNs == 0 || fs >= 1000 * FsPerNs)
        return TimeText((fs + FsPerNs / 2) / FsPerNs);
    // Below a microsecond and not whole nanoseconds: picoseconds, or femtoseconds if need be.
    if (fs % 1000 != 0)
        return std::to_string(fs) + " fs";
    const int64_t ps = fs / 1000;
    if (ps < 1000)
        return std::to_string(ps) + " ps";
    // 1,250,000 fs is 1250 ps, written "1.25 ns": the fraction is padded to three digits and its
    // trailing zeros are dropped. It is never zero here, because whole nanoseconds returned above.
    std::string frac = std::to_string(ps % 1000);
    frac = std::string(3 - frac.size(), '0') + frac;
    while (frac.back() == '0')
        frac.pop_back();
    return std::to_string(ps / 1000) + "." + frac + " ns";
}

// Any group other than 1 becomes 0, and the count is at least 1, so kept spans are never zero.
WaveOpenChoices::WaveOpenChoices(WaveSurvey survey, int group, int64_t mainPeriodNs, int32_t sampleCount)
    : survey_(std::move(survey)), chosen_(survey_.offered.size(), false), group_(group == 1 ? 1 : 0),
      count_(std::max<int32_t>(sampleCount, 1))
{
    int picked = 0;
    // Only width-1 signals start chosen, in declaration order, up to eight; vector bits are
    // offered but left unchosen.
    for (size_t i = 0; i < survey_.offered.size() && picked < MaxChosenSignals; ++i) {
        if (survey_.offered[i].width == 1) {
            chosen_[i] = true;
            ++picked;
        }
    }

    // A non-positive main period is raised to 1 ns so it can still be offered and fit-tested.
    mainPeriodNs = std::max<int64_t>(mainPeriodNs, 1);
    // The finest step, whole nanoseconds (the group's period is kept in them).
    const int64_t stepNs = survey_.stepFs > 0 ? std::max<int64_t>(1, (survey_.stepFs + FsPerNs - 1) / FsPerNs) : 0;
    auto fits = [&](int64_t ns) {
        const int64_t kept = SpanFs(count_, ns);
        // A period fits when the last change falls strictly before the span it keeps, and before
        // the reader's limit when there is one.
        return survey_.lastChangeFs < kept && (survey_.readLimitFs == 0 || survey_.lastChangeFs < survey_.readLimitFs);
    };
    struct Offer {
        int64_t ns;
        std::vector<std::string> tags;
    };
    std::vector<Offer> offers;
    // Equal periods share one entry, with their tags in the order offered, so a main period equal
    // to a rate item's period shows both tags.
    auto offer = [&](int64_t ns, const std::string& tag) {
        for (Offer& o : offers)
            if (o.ns == ns) {
                o.tags.push_back(tag);
                return;
            }
        offers.push_back({ns, {tag}});
    };
    for (int i = 0; i < RateItemCount; ++i)
        offer(SamplePeriodNs(i), RateText(SamplePeriodNs(i)));
    offer(mainPeriodNs, "主组的采样周期");
    // A period past a second a sample is one the .LA file does not keep.
    const bool stepFits = stepNs > 0 && stepNs <= MaxWavePeriodNs && fits(stepNs);
    if (stepFits)
        offer(stepNs, "文件的最小时间步长");
    // After the merge every entry's ns is distinct, and wanted was always offered, so exactly one
    // entry matches it below.
    std::sort(offers.begin(), offers.end(), [](const Offer& a, const Offer& b) { return a.ns < b.ns; });
    // The main group's period, unless the file does not fit at it and does at its own step
    // (a file of a 1 s timescale would show its first 32 ms, where nothing changes).
    const int64_t wanted = fits(mainPeriodNs) || !stepFits ? mainPeriodNs : stepNs;
    for (const Offer& o : offers) {
        std::string text = TimeText(o.ns) + " (";
        for (size_t t = 0; t < o.tags.size(); ++t)
            text += (t ? ", " : "") + o.tags[t];
        periods_.push_back({o.ns, text + ")"});
        if (o.ns == wanted)
            period_ = int(periods_.size()) - 1;
    }
}

bool WaveOpenChoices::chosen(size_t signal) const { return signal < chosen_.size() && chosen_[signal]; }

bool WaveOpenChoices::setChosen(size_t signal, bool on)
{
    if (signal >= chosen_.size())
        return false;
    // Re-choosing a signal that is already on is allowed even at eight, since it adds none.
    if (on && !chosen_[signal] && chosenSignals().size() >= size_t(MaxChosenSignals))
        return false;
    chosen_[signal] = on;
    return true;
}

std::vector<size_t> WaveOpenChoices::chosenSignals() const
{
    std::vector<size_t> out;
    for (size_t i = 0; i < chosen_.size(); ++i)
        if (chosen_[i])
            out.push_back(i);
    return out;
}

std::vector<WaveSignal> WaveOpenChoices::chosenWaveSignals() const
{
    std::vector<WaveSignal> out;
    for (size_t i : chosenSignals())
        out.push_back(survey_.offered[i]);
    return out;
}

void WaveOpenChoices::setPeriodIndex(int index)
{
    if (index >= 0 && index < int(periods_.size()))
        period_ = index;
}

int64_t WaveOpenChoices::keptFs() const
{
    const int64_t kept = SpanFs(count_, periodNs());
    // With a reader limit, the kept span is the smaller of the samples' span and that limit.
    return survey_.readLimitFs > 0 ? std::min(kept, survey_.readLimitFs) : kept;
}

// A last change exactly at the kept end counts as cut, matching the strict test used when fitting.
bool WaveOpenChoices::cut() const { return survey_.lastChangeFs >= keptFs(); }

std::vector<std::string> WaveOpenChoices::losses() const
{
    std::vector<std::string> out;
    const int64_t periodFs = SpanFs(1, periodNs());
    const std::string period = TimeText(periodNs());
    for (size_t i : chosenSignals()) {
        const WaveSignal& s = survey_.offered[i];
        // Each signal gets at most one line: the cycle is checked first, and the pulse only when
        // the cycle test fails.
        if (s.shortestCycleFs > 0 && s.shortestCycleFs < periodFs)
            out.push_back(s.name + " 切换周期 " + WaveTimeText(s.shortestCycleFs) + "，小于采样周期 " + period);
        else if (s.shortestPulseFs > 0 && s.shortestPulseFs < periodFs)
            out.push_back(s.name + " 最短脉冲 " + WaveTimeText(s.shortestPulseFs) + "，小于采样周期 " + period);
    }
    if (cut()) {
        const int64_t kept = keptFs();
        // The reported sample count is kept / periodFs, so it falls below the group's count when
        // the reader limit shortened kept.
        const int64_t samples = kept / periodFs;
        out.push_back("文件长 " + WaveTimeText(survey_.endFs) + "，只读入 " + std::to_string(samples) + " 个采样: 在 " +
                      WaveTimeText(kept) + " 处截断");
    }
    if (survey_.skippedCount > 0) {
        std::string names;
        for (size_t i = 0; i < survey_.skipped.size(); ++i)
            names += (i ? ", " : "") + survey_.skipped[i];
        // skipped holds only some of the names, so "..." marks that more were skipped than are
        // listed.
        if (survey_.skippedCount > survey_.skipped.size())
            names += " ...";
        out.push_back("跳过 " + std::to_string(survey_.skippedCount) + " 个" + survey_.skippedKind +
                      " (不是逻辑信号): " + names);
    }
    if (survey_.unlisted > 0)
        out.push_back("另有 " + std::to_string(survey_.unlisted) + " 个信号位未列出");
    return out;
}
