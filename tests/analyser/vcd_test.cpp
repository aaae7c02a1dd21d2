/*
 * Tests the VCD writer and reader by writing synthetic captures with WriteVcd, parsing them back
 * with ReadVcd and comparing what VcdSamples returns against the source bytes. Capture builds two
 * reproducible byte streams, groups wraps them into two eight-channel VcdGroups, and Var looks up
 * a parsed variable by scope and name. Further tests check that only value changes are written,
 * that names are made acceptable to viewers through VcdName, and that malformed input is refused
 * with an error. Where they are installed, sigrok-cli and vcd2fst must also accept the written
 * file.
 */
#include "files/vcd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

// Two sample streams from a fixed seed, so every run sees the same capture. g0 flips one random
// bit on about a quarter of the samples, while g1 takes a whole new random byte on about a
// seventh, so g1 often changes several channels at once.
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
    // The two flags set each group's last field. As the first test's variable counts show, a true
    // flag adds one extra 8-bit variable named after the group. The groups are built from
    // g0.data() and g1.data(), so this Capture must stay alive while they are written.
    std::vector<VcdGroup> groups(bool bus0, bool bus1) const
    {
        VcdGroup a{"LA", {"LA.0", "LA.1", "LA.2", "LA.3", "LA.4", "LA.5", "LA.6", "LA.7"}, g0.data(), bus0};
        VcdGroup b{"Backup", {"B.0", "B.1", "B.2", "B.3", "B.4", "B.5", "B.6", "B.7"}, g1.data(), bus1};
        return {a, b};
    }
};

// Linear search by scope and name. On a miss it records a non-fatal failure and returns 0, so the
// test carries on but checks against the first variable.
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
    // Rates 0 and 1 share the 10 ns timescale but spread each sample over 2 and 4 ticks; from rate
    // 2 on, a sample is one tick. For example, endTime at rate 1 is 2000 * 4 = 8000.
    const char* scales[7] = {"10 ns", "10 ns", "100 ns", "1 us", "10 us", "100 us", "1 ms"};
    const int64_t ticks[7] = {2, 4, 1, 1, 1, 1, 1};
    const int32_t n = 2000;
    const Capture cap(n, 7);
    for (int rate = 0; rate < 7; ++rate) {
        for (bool bus : {false, true}) {
            SCOPED_TRACE(testing::Message() << "rate " << rate << (bus ? ", collapsed" : ""));
            // Backup is always written as a bus and LA only when bus is set. That gives 16 channel
            // variables plus 1 or 2 bus variables, hence 17 or 18.
            const std::string text = WriteVcd(cap.groups(bus, true), n, rate);
            VcdFile f;
            std::string error;
            ASSERT_TRUE(ReadVcd(text, f, error)) << error;
            EXPECT_EQ(f.timescale, scales[rate]);
            EXPECT_EQ(f.endTime, n * ticks[rate]);
            ASSERT_EQ(f.vars.size(), bus ? 18u : 17u);
            for (int ch = 0; ch < 8; ++ch) {
                // VcdSamples returns one value per sample for the given variable. Each value must
                // equal bit ch of the source byte at that sample.
                const auto a = VcdSamples(f, Var(f, "LA", "LA." + std::to_string(ch)), n, ticks[rate]);
                const auto b = VcdSamples(f, Var(f, "Backup", "B." + std::to_string(ch)), n, ticks[rate]);
                for (int32_t i = 0; i < n; ++i) {
                    ASSERT_EQ(a[size_t(i)], uint64_t(cap.g0[size_t(i)] >> ch & 1)) << ch << " @" << i;
                    ASSERT_EQ(b[size_t(i)], uint64_t(cap.g1[size_t(i)] >> ch & 1)) << ch << " @" << i;
                }
            }
            // The Backup bus variable must be 8 bits wide and read back as the whole g1 byte.
            // Since B.ch matches bit ch, this also fixes the bus bit order: B.0 is the least
            // significant bit.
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
    // Channel 0 stays high throughout, and channel 1 is high only at sample 40.
    std::vector<uint8_t> s(100, 0x01);
    s[40] = 0x03; // channel 1 up for one sample
    VcdGroup g{"LA", {"a", "b", "c", "d", "e", "f", "g", "h"}, s.data(), false};
    // Rate 3 is one tick per sample, so sample index and time are equal.
    const std::string text = WriteVcd({g}, 100, 3);
    VcdFile f;
    std::string error;
    ASSERT_TRUE(ReadVcd(text, f, error)) << error;
    // The first 8 changes are each channel's value at time 0. After that only channel 1's rise and
    // fall are written, because constant channels produce nothing further.
    EXPECT_EQ(f.changes.size(), 8u + 2u); // the initial values, then channel 1 up and down
    EXPECT_EQ(f.changes[8].time, 40);
    EXPECT_EQ(f.changes[9].time, 41);
    EXPECT_EQ(f.endTime, 100);
    // The final #100 must be written even though nothing changes there; that is where the reader
    // takes endTime from.
    EXPECT_NE(text.find("#40\n1\"\n#41\n0\"\n#100\n"), std::string::npos) << text;
    // No samples: only the header and time 0.
    ASSERT_TRUE(ReadVcd(WriteVcd({g}, 0, 3), f, error)) << error;
    EXPECT_TRUE(f.changes.empty());
    EXPECT_EQ(f.endTime, 0);
}

TEST(Vcd, NamesBecomeReferencesViewersAccept)
{
    struct Case {
        std::string in, out;
    };
    // Spaces and tabs become underscores, and an empty name becomes the fallback given as the
    // second argument. A leading $ gets an underscore in front, while non-ASCII text passes
    // through unchanged.
    const Case cases[] = {{"LA.0", "LA.0"}, {"a b", "a_b"}, {"", "ch"}, {"$end", "_$end"},
                          {"x\ty", "x_y"},  {"时钟", "时钟"}};
    for (const Case& c : cases)
        EXPECT_EQ(VcdName(c.in, "ch"), c.out) << c.in;
    // Equal names in one group, and two groups of one name, stay apart.
    std::vector<uint8_t> s(4, 0);
    // The group has two "x" names and two empty names, and it is written twice. The set insertion
    // fails on any repeated scope.name, so the writer must make both the names and the scopes
    // distinct.
    VcdGroup g{"LA", {"x", "x", "", "", "a", "b", "c", "d"}, s.data(), true};
    VcdFile f;
    std::string error;
    ASSERT_TRUE(ReadVcd(WriteVcd({g, g}, 4, 3), f, error)) << error;
    std::set<std::string> full;
    for (const VcdVar& v : f.vars)
        EXPECT_TRUE(full.insert(v.scope + "." + v.name).second) << v.scope << "." << v.name;
}

TEST(Vcd, ReaderRefusesWhatItDoesNotUnderstand)
{
    // A full header up to $enddefinitions, defining one 1-bit variable with identifier !. Each bad
    // case is appended to it unless the case starts with its own $timescale.
    const std::string head = "$timescale 1 us $end $scope module a $end $var wire 1 ! x $end $upscope $end ";
    const char* bad[] = {
        "$timescale 1 us $end",                      // no end of definitions
        "$var wire 1 ! x $enddefinitions $end",      // unterminated var
        "$enddefinitions $end #0 1?",                // unknown identifier
        "$enddefinitions $end 1!",                   // change before any time
        "$enddefinitions $end #5 1! #3 0!",          // time runs backwards
        "$enddefinitions $end #x1",                  // bad time
        "$enddefinitions $end #0 q!",                // not a value
        "$enddefinitions $end #0 b12 !",             // not binary
    };
    for (const char* b : bad) {
        VcdFile f;
        std::string error;
        // rfind with position 0 is a starts-with test.
        const std::string text = std::string(b).rfind("$timescale", 0) == 0 ? b : head + b;
        EXPECT_FALSE(ReadVcd(text, f, error)) << text;
        // Besides returning false, every refusal must also fill error.
        EXPECT_FALSE(error.empty()) << text;
    }
}

bool Installed(const char* tool)
{
    // Asks the shell with command -v; an exit status of 0 means the tool was found on PATH.
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string TempFile(const std::string& text, const char* suffix)
{
    // Adding the process id keeps parallel test processes apart. A second call with the same
    // suffix reuses the path, so callers remove the file before the next call.
    std::string path = testing::TempDir() + "vcd_test_" + std::to_string(getpid()) + suffix;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string Output(const std::string& command)
{
    std::string out;
    // Reads the command's whole standard output until EOF. If popen fails the result is empty, and
    // the caller's row-count assertion then fails.
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Debian's logic-analyser front end (sigrok-cli, from the package of that name) must read the
// same samples back. Its libsigrok 0.5 stops at the first multi-bit value, so this file shows
// both groups expanded. Where it is not installed the test says so; the round trip above still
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
        const std::string path = TempFile(WriteVcd(cap.groups(false, false), n, rate), ".vcd");
        std::istringstream csv(Output("sigrok-cli -I vcd -i '" + path + "' -O csv 2>/dev/null"));
        std::remove(path.c_str());
        std::string line;
        std::vector<std::string> rows;
        // Keeps only rows that start with a bit value, which drops the header and comment lines of
        // the CSV.
        while (std::getline(csv, line))
            if (!line.empty() && (line[0] == '0' || line[0] == '1'))
                rows.push_back(line);
        // sigrok-cli gives one row per tick, so each sample appears as ticks identical rows; for
        // example, 500 samples at 2 ticks give 1000 rows.
        ASSERT_EQ(rows.size(), size_t(n * ticks));
        for (int32_t i = 0; i < n; ++i) {
            std::string expect;
            for (int g = 0; g < 2; ++g)
                for (int ch = 0; ch < 8; ++ch) {
                    const uint8_t s = (g == 0 ? cap.g0 : cap.g1)[size_t(i)];
                    // A row holds 16 comma-separated bits: LA.0 to LA.7, then B.0 to B.7, in the
                    // order the groups and channels are written.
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
        const std::string path = TempFile(WriteVcd(cap.groups(bus, true), 3000, 1), ".vcd");
        const std::string fst = path + ".fst";
        const int rc = std::system(("vcd2fst '" + path + "' '" + fst + "' >/dev/null 2>&1").c_str());
        EXPECT_EQ(rc, 0) << bus;
        // Opened at the end, so tellg gives the file size. A missing output gives -1 and fails the
        // check.
        std::ifstream in(fst, std::ios::binary | std::ios::ate);
        EXPECT_GT(int64_t(in.tellg()), 0) << bus;
        std::remove(path.c_str());
        std::remove(fst.c_str());
    }
}

} // namespace
