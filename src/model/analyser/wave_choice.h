#pragma once
// Opening a simulation's VCD or a sigrok session into a group, before a sample is read in: what
// the file offers (its signals, vectors bit by bit, how fast each changes, how long the file
// runs), and the choices the open dialog makes over it (up to eight signals, the group, the
// sample period), with what those choices lose, said before the file is opened.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One signal a file offers: a 1-bit signal, or one bit of a vector.
struct WaveSignal {
    std::string name;  // "clk", "cnt[0]"
    std::string scope; // dotted path of its scope (empty where the file has none)
    std::string id;    // the file's key: a VCD identifier, a session's probe number
    int bit = 0;       // bit of the value, 0 the lowest
    int width = 1;     // the declaration's width: a vector's bits are offered, not chosen at first
    // The shortest time between two changes (a pulse) and between a change and the next but
    // one (a whole cycle), in femtoseconds; 0 while the file holds too few changes to tell.
    int64_t shortestPulseFs = 0, shortestCycleFs = 0;
};

// Signals offered at most; a file declaring more bits says how many were left out.
constexpr size_t MaxOfferedSignals = 4096;
// A value's bits offered at most (the readers keep the low 64 bits of a vector).
constexpr int MaxOfferedBits = 64;
// Signals one group holds.
constexpr int MaxChosenSignals = 8;
// The longest sample period offered: a second, the longest a saved .LA file keeps.
constexpr int64_t MaxWavePeriodNs = 1000000000;

// What a file holds, as its survey found it.
struct WaveSurvey {
    std::vector<WaveSignal> offered; // in the order declared, a vector's lowest bit first
    size_t declared = 0;             // declarations (a vector once, real ones too)
    size_t unlisted = 0;             // logic bits not offered (past the bounds above)
    // Signals that are no logic levels (real variables, analog channels): never opened.
    size_t skippedCount = 0;
    std::vector<std::string> skipped; // the first eight of their names
    std::string skippedKind;          // "实数信号", "模拟通道"
    int64_t stepFs = 0;       // the file's finest step between two of its instants (0: not known)
    int64_t endFs = 0;        // where the file ends
    int64_t lastChangeFs = 0; // the last change of a value
    int64_t readLimitFs = 0;  // a reader reads nothing past this (0: no such limit)
};

// A time of the files' resolution as the window writes times: "100 ns", "1.5 µs", "250 ps".
std::string WaveTimeText(int64_t fs);

// The open dialog's choices over a survey.
class WaveOpenChoices {
public:
    struct Period {
        int64_t ns;
        std::string text; // "1 µs (主组的采样周期)"
    };

    // `mainPeriodNs` is the main group's period (the default); `sampleCount` the samples a
    // group holds. The first eight 1-bit signals (bit 0 of a vector is not one) start chosen.
    WaveOpenChoices(WaveSurvey survey, int group, int64_t mainPeriodNs, int32_t sampleCount);

    const WaveSurvey& survey() const { return survey_; }

    bool chosen(size_t signal) const;
    // Chooses or drops a signal; false, with nothing changed, for a ninth.
    bool setChosen(size_t signal, bool on);
    // The chosen signals in the order listed: channel k of the group is the k-th.
    std::vector<size_t> chosenSignals() const;
    std::vector<WaveSignal> chosenWaveSignals() const;
    bool canOpen() const { return !chosenSignals().empty(); }

    int group() const { return group_; }
    void setGroup(int group) { group_ = group == 1 ? 1 : 0; }

    // The periods offered: the main group's, the file's finest step where the whole file fits
    // the group's samples at it, and the rate items' periods; shortest first.
    const std::vector<Period>& periods() const { return periods_; }
    int periodIndex() const { return period_; }
    void setPeriodIndex(int index);
    int64_t periodNs() const { return periods_[size_t(period_)].ns; }

    // Where the group's samples end in the file (femtoseconds), and whether the file goes on
    // past them.
    int64_t keptFs() const;
    bool cut() const;
    // What opening with these choices loses, one line each: signals faster than the period,
    // the part of the file past the group's samples, signals that are no logic levels, signals
    // not offered.
    std::vector<std::string> losses() const;

private:
    WaveSurvey survey_;
    std::vector<bool> chosen_;
    int group_ = 0;
    int32_t count_ = 0;
    std::vector<Period> periods_;
    int period_ = 0;
};
