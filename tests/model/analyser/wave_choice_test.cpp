// The open dialog's choices over what a file offers: which signals start chosen, the periods
// offered and the one taken at first, and what each choice loses, said before opening.
#include "model/analyser/wave_choice.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t Ns = 1000000; // femtoseconds

WaveSignal Signal(const std::string& name, int width = 1, int64_t pulseNs = 0, int64_t cycleNs = 0)
{
    WaveSignal s;
    s.name = name;
    s.id = name;
    s.width = width;
    s.shortestPulseFs = pulseNs * Ns;
    s.shortestCycleFs = cycleNs * Ns;
    return s;
}

} // namespace

TEST(WaveChoice, TimesOfTheFilesResolution)
{
    const struct {
        int64_t fs;
        const char* text;
    } cases[] = {
        {100 * Ns, "100 ns"}, {1500 * Ns, "1.5 µs"}, {250000, "250 ps"}, {2500000, "2.5 ns"},
        {1, "1 fs"},          {1000000000 * Ns, "1 s"}, {0, "0 s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WaveTimeText(c.fs), c.text) << c.fs;
}

// The first eight 1-bit signals start chosen (a vector's bits are listed, not chosen); a ninth
// is refused until one is dropped; the channels follow the order listed.
TEST(WaveChoice, UpToEightSignalsTheFirstEightOneBitOnesAtFirst)
{
    WaveSurvey s;
    s.offered.push_back(Signal("cnt[0]", 4));
    for (int k = 0; k < 10; ++k)
        s.offered.push_back(Signal("s" + std::to_string(k)));
    WaveOpenChoices c(s, 1, 1000, 32768);
    EXPECT_EQ(c.group(), 1);
    EXPECT_EQ(c.chosenSignals(), (std::vector<size_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(c.setChosen(0, true)) << "a ninth";
    EXPECT_FALSE(c.chosen(0));
    EXPECT_TRUE(c.setChosen(3, false));
    EXPECT_TRUE(c.setChosen(0, true));
    EXPECT_EQ(c.chosenSignals(), (std::vector<size_t>{0, 1, 2, 4, 5, 6, 7, 8}));
    EXPECT_EQ(c.chosenWaveSignals()[0].name, "cnt[0]");
    EXPECT_FALSE(c.setChosen(99, true));
    for (size_t i : c.chosenSignals())
        c.setChosen(i, false);
    EXPECT_FALSE(c.canOpen());
}

// The main group's period is taken unless the file does not fit the group's samples at it and
// does at its own finest step (a file of a 1 s timescale would otherwise show its first 32 ms,
// flat). The finest step is offered only where the whole file fits at it.
TEST(WaveChoice, ThePeriodTakenAtFirstAndTheFinestStepOffered)
{
    const struct {
        const char* what;
        int64_t stepFs, endFs, lastChangeFs, readLimitFs, mainNs;
        int64_t taken;
        bool stepOffered;
        bool cut;
    } cases[] = {
        {"a 20 µs simulation of 10 ns steps at 1 µs", 10 * Ns, 20000 * Ns, 19990 * Ns, 0, 1000, 1000, true, false},
        {"a 1 s timescale file of 5 s at 1 µs", 1000000000 * Ns, 5000000000 * Ns, 4000000000 * Ns, 0, 1000,
         1000000000, true, false},
        {"100 ms of 10 ns steps: nothing fits but the main period", 10 * Ns, 100000000 * Ns, 99000000 * Ns, 0, 1000,
         1000, false, true},
        {"a 10 s step is longer than a saved file keeps", 10000000000 * Ns, 50000000000 * Ns, 40000000000 * Ns, 0,
         1000, 1000, false, true},
        {"a step below a nanosecond is offered as 1 ns", 250000, 1000 * Ns, 900 * Ns, 0, 20, 20, true, false},
        {"a session read only to its first 32,768 samples", 1000 * Ns, 40000000 * Ns, 39999000 * Ns,
         32768000 * Ns, 1000, 1000, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WaveSurvey s;
        s.offered.push_back(Signal("a"));
        s.stepFs = c.stepFs;
        s.endFs = c.endFs;
        s.lastChangeFs = c.lastChangeFs;
        s.readLimitFs = c.readLimitFs;
        WaveOpenChoices ch(s, 0, c.mainNs, 32768);
        EXPECT_EQ(ch.periodNs(), c.taken);
        EXPECT_EQ(ch.cut(), c.cut);
        bool stepOffered = false, mainOffered = false;
        for (size_t i = 1; i < ch.periods().size(); ++i)
            EXPECT_LT(ch.periods()[i - 1].ns, ch.periods()[i].ns) << "shortest first, each once";
        for (const auto& p : ch.periods()) {
            stepOffered |= p.text.find("文件的最小时间步长") != std::string::npos;
            mainOffered |= p.ns == c.mainNs && p.text.find("主组的采样周期") != std::string::npos;
        }
        EXPECT_EQ(stepOffered, c.stepOffered);
        EXPECT_TRUE(mainOffered);
    }
}

// What each choice loses, said before opening.
TEST(WaveChoice, LossesAreSaidBeforeOpening)
{
    WaveSurvey s;
    s.offered = {Signal("clk", 1, 50, 100), Signal("slow", 1, 300, 5000), Signal("cnt[3]", 4, 800, 0),
                 Signal("never")};
    s.stepFs = 50 * Ns;
    s.endFs = 20000 * Ns;
    s.lastChangeFs = 19950 * Ns;
    WaveOpenChoices c(s, 0, 1000, 32768);
    c.setChosen(2, true);
    EXPECT_EQ(c.losses(), (std::vector<std::string>{"clk 切换周期 100 ns，小于采样周期 1 µs",
                                                    "slow 最短脉冲 300 ns，小于采样周期 1 µs",
                                                    "cnt[3] 最短脉冲 800 ns，小于采样周期 1 µs"}));
    // At the file's own step nothing is too fast; dropping a signal drops its line.
    for (int i = 0; i < int(c.periods().size()); ++i)
        if (c.periods()[size_t(i)].ns == 50)
            c.setPeriodIndex(i);
    ASSERT_EQ(c.periodNs(), 50);
    EXPECT_TRUE(c.losses().empty());
    // At 1 ns the 20 µs file fits the 32,768 samples; 40 µs of it does not.
    WaveOpenChoices fine(s, 0, 1, 32768);
    EXPECT_TRUE(fine.losses().empty());
    s.lastChangeFs = 40000 * Ns;
    s.endFs = 40000 * Ns;
    s.stepFs = Ns; // no step at which the whole file fits
    WaveOpenChoices cut(s, 0, 1, 32768);
    ASSERT_EQ(cut.periodNs(), 1);
    ASSERT_FALSE(cut.losses().empty());
    EXPECT_EQ(cut.losses().back(), "文件长 40 µs，只读入 32768 个采样: 在 32.768 µs 处截断");

    // Signals that are no logic levels, and bits not listed.
    WaveSurvey r;
    r.offered = {Signal("a")};
    r.skippedCount = 10;
    r.skipped = {"v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7"};
    r.skippedKind = "实数信号";
    r.unlisted = 64;
    WaveOpenChoices rc(r, 0, 1000, 32768);
    EXPECT_EQ(rc.losses(), (std::vector<std::string>{"跳过 10 个实数信号 (不是逻辑信号): v0, v1, v2, v3, v4, v5, v6, v7 ...",
                                                     "另有 64 个信号位未列出"}));
}
