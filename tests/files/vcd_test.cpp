#include "files/vcd.h"
#include "model/analyser/trigger.h"
#include "support/external_tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

struct Capture {
    std::vector<uint8_t> g0, g1;
    explicit Capture(int32_t n, unsigned seed)
    {
        std::mt19937 rng(seed);
        g0.resize(size_t(n));
        g1.resize(size_t(n));
        uint8_t a = 0, b = 0;
        for (int32_t i = 0; i < n; ++i) {
            if (rng() % 4 == 0)
                a ^= uint8_t(1u << (rng() % 8));
            if (rng() % 7 == 0)
                b = uint8_t(rng());
            g0[size_t(i)] = a;
            g1[size_t(i)] = b;
        }
    }
    std::vector<SampleGroup> groups() const
    {
        SampleGroup a{"LA", {"LA.0", "LA.1", "LA.2", "LA.3", "LA.4", "LA.5", "LA.6", "LA.7"}, g0.data()};
        SampleGroup b{"Backup", {"B.0", "B.1", "B.2", "B.3", "B.4", "B.5", "B.6", "B.7"}, g1.data()};
        return {a, b};
    }
};

size_t Var(const VcdFile& f, const std::string& scope, const std::string& name)
{
    for (size_t i = 0; i < f.vars.size(); ++i)
        if (f.vars[i].scope == scope && f.vars[i].name == name)
            return i;
    ADD_FAILURE() << "no " << scope << "." << name;
    return 0;
}

TEST(Vcd, ReadsBackTheSamplesAtEveryRate)
{
    const char* scales[7] = {"10 ns", "10 ns", "100 ns", "1 us", "10 us", "100 us", "1 ms"};
    const int64_t ticks[7] = {2, 4, 1, 1, 1, 1, 1};
    const int32_t n = 2000;
    const Capture cap(n, 7);
    for (int rate = 0; rate < 7; ++rate) {
        for (bool vectors : {false, true}) {
            SCOPED_TRACE(testing::Message() << "rate " << rate << (vectors ? ", with vectors" : ""));
            const std::string text = WriteVcd(cap.groups(), n, rate, vectors);
            VcdFile f;
            ReadError error;
            ASSERT_TRUE(ReadVcd(text, f, error)) << error.reason;
            EXPECT_EQ(f.timescale, scales[rate]);
            EXPECT_EQ(f.endTime, n * ticks[rate]);
            // The vectors only when asked for.
            ASSERT_EQ(f.vars.size(), vectors ? 18u : 16u);
            for (int ch = 0; ch < 8; ++ch) {
                const auto a = VcdSamples(f, Var(f, "LA", "LA." + std::to_string(ch)), n, ticks[rate]);
                const auto b = VcdSamples(f, Var(f, "Backup", "B." + std::to_string(ch)), n, ticks[rate]);
                for (int32_t i = 0; i < n; ++i) {
                    ASSERT_EQ(a[size_t(i)], uint64_t(cap.g0[size_t(i)] >> ch & 1)) << ch << " @" << i;
                    ASSERT_EQ(b[size_t(i)], uint64_t(cap.g1[size_t(i)] >> ch & 1)) << ch << " @" << i;
                }
            }
            if (!vectors)
                continue;
            const size_t vec = Var(f, "Backup", "Backup");
            EXPECT_EQ(f.vars[vec].width, 8);
            const auto v = VcdSamples(f, vec, n, ticks[rate]);
            for (int32_t i = 0; i < n; ++i)
                ASSERT_EQ(v[size_t(i)], cap.g1[size_t(i)]) << i;
        }
    }
}

TEST(Vcd, WritesValueChangesOnlyAndEndsWithTheLastTime)
{
    std::vector<uint8_t> s(100, 0x01);
    s[40] = 0x03; // channel 1 up for one sample
    SampleGroup g{"LA", {"a", "b", "c", "d", "e", "f", "g", "h"}, s.data()};
    const std::string text = WriteVcd({g}, 100, 3);
    VcdFile f;
    ReadError error;
    ASSERT_TRUE(ReadVcd(text, f, error)) << error.reason;
    EXPECT_EQ(f.changes.size(), 8u + 2u); // the initial values, then channel 1 up and down
    EXPECT_EQ(f.changes[8].time, 40);
    EXPECT_EQ(f.changes[9].time, 41);
    EXPECT_EQ(f.endTime, 100);
    EXPECT_NE(text.find("#40\n1\"\n#41\n0\"\n#100\n"), std::string::npos) << text;
    // No samples: only the header and time 0.
    ASSERT_TRUE(ReadVcd(WriteVcd({g}, 0, 3), f, error)) << error.reason;
    EXPECT_TRUE(f.changes.empty());
    EXPECT_EQ(f.endTime, 0);
}

TEST(Vcd, NamesBecomeReferencesViewersAccept)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {{"LA.0", "LA.0"}, {"a b", "a_b"}, {"", "ch"}, {"$end", "_$end"},
                          {"x\ty", "x_y"},  {"时钟", "时钟"}};
    for (const Case& c : cases)
        EXPECT_EQ(VcdName(c.in, "ch"), c.out) << c.in;
    // Equal names in one group, and two groups of one name, stay apart.
    std::vector<uint8_t> s(4, 0);
    SampleGroup g{"LA", {"x", "x", "", "", "a", "b", "c", "d"}, s.data()};
    VcdFile f;
    ReadError error;
    ASSERT_TRUE(ReadVcd(WriteVcd({g, g}, 4, 3, true), f, error)) << error.reason;
    std::set<std::string> full;
    for (const VcdVar& v : f.vars)
        EXPECT_TRUE(full.insert(v.scope + "." + v.name).second) << v.scope << "." << v.name;
}

TEST(Vcd, ReaderRefusesWhatItDoesNotUnderstandAndSaysWhere)
{
    const std::string head = "$timescale 1 us $end\n$scope module a $end\n$var wire 1 ! x $end\n$upscope $end\n";
    struct Case {
        const char* text;
        int line; // of the fault; 0: not tied to a line
        const char* reason;
    };
    const Case cases[] = {
        {"$timescale 1 us $end", 0, "缺少 $enddefinitions"},
        {"$timescale 3 us $end\n$enddefinitions $end", 1, "无法识别的时间单位: 3 us"},
        {"$var wire 1 ! x\n$enddefinitions $end", 5, "$var 没有 $end"},
        {"$var wire x ! y $end\n$enddefinitions $end", 5, "$var 格式错误: wire x ! y"},
        {"$var wire 1 ! x $end\n$upscope $end", 6, "多余的 $upscope"},
        {"$enddefinitions $end\n#0\n1?", 7, "未定义的标识符: ?"},
        {"$enddefinitions $end\n#5\n1!\n#3\n0!", 8, "时间倒退: #3"},
        {"$enddefinitions $end\n#x1", 6, "时间错误: #x1"},
        {"$enddefinitions $end\n#0\nq!", 7, "无法识别: q!"},
        {"$enddefinitions $end\n#0\nb12 !", 7, "向量值错误: b12"},
        {"$enddefinitions $end\n#0\n$comment open", 7, "$comment 没有 $end"},
    };
    for (const Case& c : cases) {
        VcdFile f;
        ReadError error;
        const std::string text = std::string(c.text).rfind("$timescale", 0) == 0 ? c.text : head + c.text;
        EXPECT_FALSE(ReadVcd(text, f, error)) << text;
        EXPECT_EQ(error.line, c.line) << text;
        EXPECT_EQ(error.reason, c.reason) << text;
    }
}

// A simulator's dump: the same net in several scopes under one identifier, vectors, x and z,
// values before the first timestamp, a timescale finer than the capture's.
TEST(Vcd, ImportTakesTheFirstEightOneBitSignalsAtTheCapturesRate)
{
    const std::string text = "$date today $end\n$version sim $end\n$timescale 1ps $end\n"
                             "$scope module tb $end\n"
                             "$var reg 1 ! clk $end\n"
                             "$var reg 4 \" bus [3:0] $end\n"
                             "$var wire 1 # q $end\n"
                             "$scope module dut $end\n"
                             "$var wire 1 ! clk $end\n" // the same net again: not a new signal
                             "$var wire 1 $ r $end\n"
                             "$var real 64 % v $end\n"
                             "$upscope $end\n$upscope $end\n$enddefinitions $end\n"
                             "$dumpvars\nx!\nbxxxx \"\nz#\n0$\nr0.5 %\n$end\n"
                             "#0\n0!\n#2500000\n1!\n1#\n#5000000\n0!\nb1010 \"\n#7000000\n1$\n";
    WaveImport w;
    ReadError error;
    // 1 us per sample: changes at 2.5 us and 5 us show from samples 3 and 5; 7 us from sample 7.
    ASSERT_TRUE(ImportVcd(text, 1000, 10, w, error)) << error.line << ": " << error.reason;
    EXPECT_EQ(w.found, 3);
    EXPECT_EQ(w.names[0], "clk");
    EXPECT_EQ(w.names[1], "q");
    EXPECT_EQ(w.names[2], "r");
    const std::vector<uint8_t> want = {0, 0, 0, 3, 3, 2, 2, 6, 6, 6};
    EXPECT_EQ(w.samples, want);
    // At 20 ns per sample the change at 2.5 us lands on sample 125 exactly.
    ASSERT_TRUE(ImportVcd(text, 20, 400, w, error)) << error.reason;
    EXPECT_EQ(w.samples[124], 0);
    EXPECT_EQ(w.samples[125], 3);
    EXPECT_EQ(w.samples[399], 6);

    // More than eight: the first eight in the order declared.
    std::string many = "$timescale 1 us $end\n$scope module m $end\n";
    for (int k = 0; k < 10; ++k)
        many += "$var wire 1 s" + std::to_string(k) + " w" + std::to_string(k) + " $end\n";
    many += "$upscope $end\n$enddefinitions $end\n#0\n";
    for (int k = 0; k < 10; ++k)
        many += std::string(k % 3 ? "1" : "0") + "s" + std::to_string(k) + "\n";
    ASSERT_TRUE(ImportVcd(many, 1000, 4, w, error)) << error.reason;
    EXPECT_EQ(w.found, 8);
    EXPECT_EQ(w.names[7], "w7");
    EXPECT_EQ(w.samples[3], 0b10110110);

    // Nothing of one bit: nothing to show.
    EXPECT_FALSE(ImportVcd("$timescale 1 us $end $var wire 4 ! v $end $enddefinitions $end #0 b1 !", 1000, 4, w, error));
    EXPECT_EQ(error.reason, "文件中没有1位信号");
}

std::string TempFile(const std::string& text, const char* suffix)
{
    std::string path = testing::TempDir() + "vcd_test_" + std::to_string(getpid()) + suffix;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Debian's logic-analyser front end (sigrok-cli, from the package of that name) must read the
// same samples back. Its libsigrok 0.5 stops at the first multi-bit value, so the file has none
// unless asked for. Where it is not installed the test says so; the round trip above still
// checks the file against our own reader.
TEST(Vcd, SigrokReadsTheSameSamples)
{
    if (!Installed("sigrok-cli")) {
        GTEST_SKIP() << "sigrok-cli is not installed (apt-get install sigrok-cli); "
                        "the VCD was checked by our own reader only";
    }
    const int32_t n = 500;
    const Capture cap(n, 11);
    for (int rate : {0, 3}) {
        SCOPED_TRACE(rate);
        const int64_t ticks = VcdTimescaleFor(rate).ticksPerSample;
        const std::string path = TempFile(WriteVcd(cap.groups(), n, rate), ".vcd");
        std::istringstream csv(Output("sigrok-cli -I vcd -i '" + path + "' -O csv 2>/dev/null"));
        std::remove(path.c_str());
        std::string line;
        std::vector<std::string> rows;
        while (std::getline(csv, line))
            if (!line.empty() && (line[0] == '0' || line[0] == '1'))
                rows.push_back(line);
        ASSERT_EQ(rows.size(), size_t(n * ticks));
        for (int32_t i = 0; i < n; ++i) {
            std::string expect;
            for (int g = 0; g < 2; ++g)
                for (int ch = 0; ch < 8; ++ch) {
                    const uint8_t s = (g == 0 ? cap.g0 : cap.g1)[size_t(i)];
                    expect += std::string(expect.empty() ? "" : ",") + ((s >> ch & 1) ? "1" : "0");
                }
            for (int64_t t = 0; t < ticks; ++t)
                ASSERT_EQ(rows[size_t(i * ticks + t)], expect) << "sample " << i;
        }
    }
}

// GTKWave's converter (vcd2fst, from the package gtkwave) accepts the file, buses included.
TEST(Vcd, GtkwaveConverterAcceptsTheFile)
{
    if (!Installed("vcd2fst")) {
        GTEST_SKIP() << "vcd2fst is not installed (apt-get install gtkwave); "
                        "the VCD was checked by our own reader only";
    }
    const Capture cap(3000, 5);
    for (bool bus : {false, true}) {
        const std::string path = TempFile(WriteVcd(cap.groups(), 3000, 1, bus), ".vcd");
        const std::string fst = path + ".fst";
        const int rc = std::system(("vcd2fst '" + path + "' '" + fst + "' >/dev/null 2>&1").c_str());
        EXPECT_EQ(rc, 0) << bus;
        std::ifstream in(fst, std::ios::binary | std::ios::ate);
        EXPECT_GT(int64_t(in.tellg()), 0) << bus;
        std::remove(path.c_str());
        std::remove(fst.c_str());
    }
}

} // namespace

// What the open dialog lists: each identifier once, in the order declared, a vector bit by bit
// named after its declared range (either way round, or glued to the name), how fast each bit
// changes, the finest step, where the file ends; real variables only counted and named.
TEST(Vcd, SurveyOffersVectorsBitByBitWithHowFastEachChanges)
{
    std::string text = "$timescale 1 ns $end\n$scope module tb $end\n"
                       "$var reg 1 ! clk $end\n"
                       "$var reg 4 \" cnt [3:0] $end\n"
                       "$var wire 2 # up [0:1] $end\n"
                       "$var wire 2 $ hi[7:6] $end\n"
                       "$var wire 1 % d [5] $end\n"
                       "$var real 64 & level $end\n"
                       "$scope module dut $end\n$var wire 1 ! clk $end\n$upscope $end\n"
                       "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n0!\nb0000 \"\nb00 #\nb00 $\n0%\nr0.5 &\n$end\n";
    // clk toggles every 50 ns; cnt counts on each rising edge (every 100 ns) up to 15.
    for (int t = 50, n = 0; t <= 1600; t += 50) {
        text += "#" + std::to_string(t) + "\n" + (t % 100 ? "1!\n" : "0!\n");
        if (t % 100 == 50) {
            ++n;
            std::string bits;
            for (int b = 3; b >= 0; --b)
                bits += char('0' + (n >> b & 1));
            text += "b" + bits + " \"\n";
        }
    }
    text += "#1700\n1%\n#2000\n";
    WaveSurvey s;
    ReadError error;
    ASSERT_TRUE(SurveyVcd(text, s, error)) << error.line << ": " << error.reason;
    const struct {
        const char* name;
        const char* id;
        int bit, width;
        int64_t pulseNs, cycleNs;
    } want[] = {
        {"clk", "!", 0, 1, 50, 100},       {"cnt[0]", "\"", 0, 4, 100, 200}, {"cnt[1]", "\"", 1, 4, 200, 400},
        {"cnt[2]", "\"", 2, 4, 400, 800}, {"cnt[3]", "\"", 3, 4, 800, 0},    {"up[1]", "#", 0, 2, 0, 0},
        {"up[0]", "#", 1, 2, 0, 0},       {"hi[6]", "$", 0, 2, 0, 0},        {"hi[7]", "$", 1, 2, 0, 0},
        {"d[5]", "%", 0, 1, 0, 0},
    };
    ASSERT_EQ(s.offered.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(want[i].name);
        const WaveSignal& sig = s.offered[i];
        EXPECT_EQ(sig.name, want[i].name);
        EXPECT_EQ(sig.id, want[i].id);
        EXPECT_EQ(sig.bit, want[i].bit);
        EXPECT_EQ(sig.width, want[i].width);
        EXPECT_EQ(sig.scope, "tb");
        EXPECT_EQ(sig.shortestPulseFs, want[i].pulseNs * 1000000);
        EXPECT_EQ(sig.shortestCycleFs, want[i].cycleNs * 1000000);
    }
    EXPECT_EQ(s.declared, 7u);
    EXPECT_EQ(s.skippedCount, 1u);
    EXPECT_EQ(s.skipped, std::vector<std::string>{"level"});
    EXPECT_EQ(s.stepFs, 50 * 1000000);
    EXPECT_EQ(s.endFs, 2000 * 1000000);
    EXPECT_EQ(s.lastChangeFs, 1700 * 1000000);

    // Chosen bits of the vector land on the channels in the order chosen: cnt[3], clk, cnt[0].
    WaveImport w;
    WaveSource source = MemorySource(text.data(), text.size());
    ASSERT_TRUE(ImportVcd(source, 50, 40, w, error, {}, {s.offered[4], s.offered[0], s.offered[1]})) << error.reason;
    EXPECT_EQ(w.found, 3);
    EXPECT_EQ(w.names[0], "cnt[3]");
    EXPECT_EQ(w.names[1], "clk");
    EXPECT_EQ(w.names[2], "cnt[0]");
    for (int i = 0; i < 40; ++i) {
        const int t = i * 50;
        const int n = (t < 50 ? 0 : std::min(16, (t - 50) / 100 + 1)) & 15;
        const int clk = t % 100 == 50 && t <= 1550;
        const int want = (n >> 3 & 1) | clk << 1 | (n & 1) << 2;
        ASSERT_EQ(w.samples[size_t(i)], want) << "sample " << i << " at " << t << " ns";
    }
}

// A file that runs past the samples kept says where it was cut; one whose last timestamp only
// marks its end at the last sample's end was not cut.
TEST(Vcd, ACutFileSaysWhereItWasCut)
{
    const std::string head = "$timescale 1 us $end\n$var wire 1 ! a $end\n$enddefinitions $end\n#0\n0!\n#3\n1!\n";
    const struct {
        const char* what;
        std::string tail;
        bool cut;
    } cases[] = {
        {"an end mark at the end of the tenth sample", "#10\n", false},
        {"an end mark far past it", "#5000\n", false},
        {"a change at the end of the tenth sample", "#10\n0!\n", true},
        {"a change long after", "#100000\n0!\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WaveImport w;
        ReadError error;
        ASSERT_TRUE(ImportVcd(head + c.tail, 1000, 10, w, error)) << error.reason;
        EXPECT_EQ(w.cut, c.cut);
        EXPECT_EQ(w.samples, (std::vector<uint8_t>{0, 0, 0, 1, 1, 1, 1, 1, 1, 1}));
        if (c.cut) {
            ASSERT_EQ(w.notes.size(), 1u);
            EXPECT_EQ(w.notes[0], "文件在 10 µs 处截断 (只读入 10 个采样)");
        } else {
            EXPECT_TRUE(w.notes.empty());
        }
    }
}

// A file declaring more bits than the dialog lists offers the first MaxOfferedSignals and says
// how many more there are; bits of a vector past the 64 a value keeps are counted too.
TEST(Vcd, SurveyListsABoundedNumberOfBits)
{
    std::string text = "$timescale 1 ns $end\n$var wire 100 w wide $end\n";
    for (size_t k = 0; k < MaxOfferedSignals; ++k)
        text += "$var wire 1 s" + std::to_string(k) + " n" + std::to_string(k) + " $end\n";
    text += "$enddefinitions $end\n#0\n";
    WaveSurvey s;
    ReadError error;
    ASSERT_TRUE(SurveyVcd(text, s, error)) << error.reason;
    ASSERT_EQ(s.offered.size(), MaxOfferedSignals);
    EXPECT_EQ(s.offered[63].name, "wide[63]");
    EXPECT_EQ(s.offered[64].name, "n0");
    EXPECT_EQ(s.unlisted, 36u + 64u) << "wide's bits 64..99 and the last 64 one-bit signals";
    EXPECT_EQ(s.declared, MaxOfferedSignals + 1);
}
