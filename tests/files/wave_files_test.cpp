// The sigrok session and CSV exports, read back by sigrok-cli and by our own reader.
#include "files/capture_csv.h"
#include "files/sigrok_session.h"
#include "model/analyser/trigger.h"
#include "support/external_tools.h"

#include "support/zip_bytes.h"

#include <gtest/gtest.h>


#include <cstdio>
#include <fstream>
#include <random>
#include <unistd.h>

namespace {

// Two pages of random runs, each with a pattern of its own, and their groups.
struct Pages {
    // Each byte is one sample of a page. groups() names bit k of a LA.k and bit k of b Backup.k.
    std::vector<uint8_t> a, b;
    explicit Pages(int32_t n, unsigned seed) : a(size_t(n)), b(size_t(n))
    {
        // A fixed seed gives the same pages on every run, so a failing sample index repeats.
        std::mt19937 rng(seed);
        uint8_t x = 0, y = 0x5A;
        for (int32_t i = 0; i < n; ++i) {
            // About one sample in five flips a single random bit of a, so a's channels change one
            // at a time and hold for runs between flips.
            if (rng() % 5 == 0)
                x ^= uint8_t(1u << (rng() % 8));
            // About one sample in nine gives b a whole new random byte, so b changes more rarely
            // but many bits at once.
            if (rng() % 9 == 0)
                y = uint8_t(rng());
            a[size_t(i)] = x;
            b[size_t(i)] = y;
        }
    }
    // Each group gets a pointer to its page's first byte, so the groups must not outlive this
    // Pages or be used after a or b is resized.
    std::vector<SampleGroup> groups() const
    {
        SampleGroup g0{"LA", {"LA.0", "LA.1", "LA.2", "LA.3", "LA.4", "LA.5", "LA.6", "LA.7"}, a.data()};
        SampleGroup g1{"Backup", {"Backup.0", "Backup.1", "Backup.2", "Backup.3", "Backup.4", "Backup.5",
                                  "Backup.6", "Backup.7"}, b.data()};
        return {g0, g1};
    }
};

// The process id and a per-process counter keep names apart across test processes running at once
// and across calls within one.
std::string WriteTemp(const std::vector<uint8_t>& bytes, const char* suffix)
{
    static int serial = 0;
    const std::string path = testing::TempDir() + "wave_files_" + std::to_string(getpid()) + "_"
                             + std::to_string(serial++) + suffix;
    // The unnamed stream closes at the end of this statement, so the bytes are on disk before the
    // path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// Writes the groups as an in-memory session at rate item `rate`. A failed write fails the test
// with the writer's error but still returns whatever bytes there are.
std::vector<uint8_t> Session(const std::vector<SampleGroup>& groups, int32_t n, int rate)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(WriteSigrokSession(groups, n, SamplePeriodNs(rate), bytes, error)) << error;
    return bytes;
}

TEST(SigrokSession, RateTextIsWhatSigrokWrites)
{
    // One text per rate item in item order, item 0 being the fastest.
    const char* want[RateItemCount] = {"50 MHz", "25 MHz", "10 MHz", "1 MHz", "100 kHz", "10 kHz", "1 kHz"};
    for (int r = 0; r < RateItemCount; ++r)
        EXPECT_EQ(SigrokRateText(SamplePeriodNs(r)), want[r]) << r;
}

// sigrok-cli reads the rate, the sixteen channel names and every sample of both pages.
TEST(SigrokSession, SigrokCliReadsRateNamesAndEverySample)
{
    if (!Installed("sigrok-cli"))
        GTEST_SKIP() << "sigrok-cli is not installed (apt-get install sigrok-cli)";
    const int32_t n = 5000;
    const Pages pages(n, 3);
    // The first, a middle and the last rate item: 50 MHz, 1 MHz and 1 kHz by the table above.
    for (int rate : {0, 3, 6}) {
        SCOPED_TRACE(rate);
        const std::string path = WriteTemp(Session(pages.groups(), n, rate), ".sr");
        const std::string show = Output("sigrok-cli -i '" + path + "' --show 2>&1");
        // The period is in nanoseconds, so the rate is 1e9 over it: item 3 gives 1000 ns, thus
        // 1000000 Hz.
        const int64_t hz = 1000000000 / SamplePeriodNs(rate);
        // The trailing newline keeps a shorter number from matching as a prefix of a longer one.
        EXPECT_NE(show.find("Samplerate: " + std::to_string(hz) + "\n"), std::string::npos) << show;
        EXPECT_NE(show.find("Logic sample count: " + std::to_string(n) + "\n"), std::string::npos) << show;
        EXPECT_NE(show.find("- LA.0: logic"), std::string::npos) << show;
        EXPECT_NE(show.find("- Backup.7: logic"), std::string::npos) << show;
        const SigrokCsv csv = ReadWithSigrok(path);
        // The file goes only after sigrok-cli has read it both ways.
        std::remove(path.c_str());
        // The channel comment must start with this text and also list Backup.7, so all sixteen
        // channels of both groups are named.
        std::string names = "; Channels (16/16): LA.0";
        ASSERT_FALSE(csv.comments.empty());
        bool namesSeen = false;
        for (const std::string& c : csv.comments)
            namesSeen |= c.rfind(names, 0) == 0 && c.find("Backup.7") != std::string::npos;
        EXPECT_TRUE(namesSeen);
        ASSERT_EQ(csv.rows.size(), size_t(n));
        for (int32_t i = 0; i < n; ++i)
            ASSERT_EQ(csv.rows[size_t(i)], SigrokRow({pages.a[size_t(i)], pages.b[size_t(i)]})) << "sample " << i;
    }
}

TEST(SigrokSession, NamesAreMadeUniqueAndFitTheMetadata)
{
    std::vector<uint8_t> s(4, 0);
    // Duplicates, an empty name, spaces round a backslash and a newline: the checks below expect
    // a_1, D2 (D plus the channel index), trimming with the backslash kept, and a space for the
    // newline.
    SampleGroup g{"G", {"a", "a", "", " b\\c ", "x\ny", "e", "f", "g"}, s.data()};
    const std::vector<uint8_t> bytes = Session({g}, 4, 3);
    WaveImport w;
    ReadError error;
    // Period 1000 ns matches rate item 3, so the four samples map one to one.
    ASSERT_TRUE(ImportSigrokSession(bytes.data(), bytes.size(), 1000, 4, w, error)) << error.reason;
    EXPECT_EQ(w.names[0], "a");
    EXPECT_EQ(w.names[1], "a_1");
    EXPECT_EQ(w.names[2], "D2");
    EXPECT_EQ(w.names[3], "b\\c");
    EXPECT_EQ(w.names[4], "x y");
}

// Our reader takes what we write back, at the same rate sample for sample and at another rate
// resampled; past the file's end its last sample holds.
TEST(SigrokSession, ImportResamplesAtTheCapturesRate)
{
    const int32_t n = 3000;
    const Pages pages(n, 9);
    const std::vector<uint8_t> bytes = Session(pages.groups(), n, 3); // 1 us
    WaveImport w;
    ReadError error;
    // Same period and count as the file, so the bytes come back unchanged. Only the first group's
    // eight channels are taken, which is why found is 8 and samples equal a.
    ASSERT_TRUE(ImportSigrokSession(bytes.data(), bytes.size(), 1000, n, w, error)) << error.reason;
    EXPECT_EQ(w.found, 8);
    EXPECT_EQ(w.names[0], "LA.0");
    EXPECT_EQ(w.samples, pages.a);
    // At 10 us per sample: every tenth; 400 samples run past the file's 300.
    ASSERT_TRUE(ImportSigrokSession(bytes.data(), bytes.size(), 10000, 400, w, error)) << error.reason;
    for (int32_t i = 0; i < 400; ++i)
        ASSERT_EQ(w.samples[size_t(i)], pages.a[size_t(std::min(i * 10, n - 1))]) << i;
    // At 20 ns per sample: fifty of ours on each of the file's.
    ASSERT_TRUE(ImportSigrokSession(bytes.data(), bytes.size(), 20, 5000, w, error)) << error.reason;
    for (int32_t i = 0; i < 5000; ++i)
        ASSERT_EQ(w.samples[size_t(i)], pages.a[size_t(i / 50)]) << i;
}

// A session sigrok-cli wrote itself (its demo device) opens too.
TEST(SigrokSession, ImportReadsSigrokCliOwnSessions)
{
    if (!Installed("sigrok-cli"))
        GTEST_SKIP() << "sigrok-cli is not installed (apt-get install sigrok-cli)";
    // An empty file claims the temporary name, which sigrok-cli then writes over.
    const std::string path = WriteTemp({}, ".sr");
    // The demo device recording only D1 and D3 at 1 MHz, 1000 samples; the command must exit with
    // status 0.
    ASSERT_EQ(std::system(("sigrok-cli -d demo --channels D1,D3 --config samplerate=1M --samples 1000 -o '" + path
                           + "' >/dev/null 2>&1").c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const SigrokCsv csv = ReadWithSigrok(path);
    std::remove(path.c_str());
    WaveImport w;
    ReadError error;
    // 1000 ns per sample equals the 1 MHz recording, so all 1000 samples map one to one.
    ASSERT_TRUE(ImportSigrokSession(bytes.data(), bytes.size(), 1000, 1000, w, error)) << error.reason;
    EXPECT_EQ(w.found, 2);
    EXPECT_EQ(w.names[0], "D1");
    EXPECT_EQ(w.names[1], "D3");
    ASSERT_EQ(csv.rows.size(), 1000u);
    for (size_t i = 0; i < 1000; ++i) {
        // Bit 0 is the first channel found (D1) and bit 1 the second (D3), rebuilt in sigrok's CSV
        // form so rows compare as text.
        const std::string row = std::string(w.samples[i] & 1 ? "1" : "0") + "," + (w.samples[i] & 2 ? "1" : "0");
        ASSERT_EQ(row, csv.rows[i]) << i;
    }
}

std::vector<uint8_t> Zip(const std::vector<std::pair<std::string, std::string>>& files)
{
    return ZipBytes(files);
}

TEST(SigrokSession, ImportRefusesWhatItCannotReadAndSaysWhy)
{
    const std::string md = "[device 1]\ncapturefile=logic-1\ntotal probes=2\nsamplerate=1 MHz\nprobe1=a\nunitsize=1\n";
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;
        const char* reason;
    };
    // Each case breaks one thing: no version entry, version 3, no logic-1-1 entry, a bad
    // samplerate, an unknown line, probe9 past unitsize 1's eight channels, no probes, or an empty
    // sample entry.
    const Case cases[] = {
        {{{"metadata", md}, {"logic-1-1", "\x01"}}, "不是sigrok会话文件: 缺少 version"},
        {{{"version", "3"}, {"metadata", md}}, "不支持的sigrok会话文件版本: 3"},
        {{{"version", "2"}, {"metadata", md}}, "缺少采样数据 logic-1-1"},
        {{{"version", "2"}, {"metadata", md + "samplerate=fast\n"}}, "metadata 第 7 行: 采样率错误: fast"},
        {{{"version", "2"}, {"metadata", md + "nonsense\n"}}, "metadata 第 7 行: metadata 中无法识别: nonsense"},
        {{{"version", "2"}, {"metadata", md + "probe9=x\n"}}, "通道 probe9 超出 unitsize"},
        {{{"version", "2"}, {"metadata", "[device 1]\ncapturefile=logic-1\nunitsize=1\n"}}, "文件中没有逻辑通道"},
        {{{"version", "2"}, {"metadata", md}, {"logic-1-1", ""}}, "文件中没有采样"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = Zip(c.files);
        WaveImport w;
        ReadError error;
        EXPECT_FALSE(ImportSigrokSession(bytes.data(), bytes.size(), 1000, 10, w, error)) << c.reason;
        // The reason must match text for text.
        EXPECT_EQ(error.reason, c.reason);
    }
    // The zip local-header signature followed by too few bytes. Only the prefix of the reason is
    // fixed, so just that is checked.
    const uint8_t junk[] = {'P', 'K', 3, 4, 0, 0};
    WaveImport w;
    ReadError error;
    EXPECT_FALSE(ImportSigrokSession(junk, sizeof junk, 1000, 10, w, error));
    EXPECT_EQ(error.reason.rfind("不是sigrok会话文件: ", 0), 0u) << error.reason;
}

TEST(CaptureCsv, OneLinePerSampleWithItsTimeAndTheEightLevels)
{
    std::vector<uint8_t> s = {0x00, 0x81, 0xFF};
    // 0x81 sets LA.0 and LA.7, giving 1,0,0,0,0,0,0,1. A name holding a comma and quotes is
    // quoted, with each quote doubled.
    SampleGroup g{"LA", {"LA.0", "LA.1", "LA.2", "LA.3", "LA.4", "LA.5", "a,\"b\"", "LA.7"}, s.data()};
    // Times step by the 20 ns period and are printed in seconds with nine decimals.
    EXPECT_EQ(WriteCaptureCsv(g, 3, 20),
              "time (s),LA.0,LA.1,LA.2,LA.3,LA.4,LA.5,\"a,\"\"b\"\"\",LA.7\r\n"
              "0.000000000,0,0,0,0,0,0,0,0\r\n"
              "0.000000020,1,0,0,0,0,0,0,1\r\n"
              "0.000000040,1,1,1,1,1,1,1,1\r\n");
    // The last sample of a full capture at 1 kHz: 32.767 s.
    std::vector<uint8_t> full(32768, 0);
    // At 1000000 ns per sample, sample 32767 sits at 32.767 s. With no names given, the rows still
    // hold eight levels.
    const std::string text = WriteCaptureCsv({"LA", {}, full.data()}, 32768, 1000000);
    EXPECT_NE(text.find("\r\n32.767000000,0,0,0,0,0,0,0,0\r\n"), std::string::npos);
}

} // namespace

// What the open dialog lists of a session: every logic channel by its probe number, how fast
// each changes, the rate as the step, the length from the archive's directory; analog channels
// are counted and named, never offered. Chosen channels land in the order chosen.
TEST(SigrokSession, SurveyListsEveryChannelAndChosenOnesAreRead)
{
    const int32_t n = 1000;
    std::vector<uint8_t> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        a[size_t(i)] = uint8_t(i % 10 < 3 ? 0x01 : 0x00); // LA.0: 3 high, 7 low
        b[size_t(i)] = uint8_t(i / 4 % 2 ? 0x80 : 0x00);  // B.7: 4 samples each way
    }
    const SampleGroup g0{"LA", {"LA.0", "LA.1", "LA.2", "LA.3", "LA.4", "LA.5", "LA.6", "LA.7"}, a.data()};
    const SampleGroup g1{"B", {"B.0", "B.1", "B.2", "B.3", "B.4", "B.5", "B.6", "B.7"}, b.data()};
    const std::vector<uint8_t> bytes = Session({g0, g1}, n, 3); // 1 us a sample
    WaveSurvey s;
    ReadError error;
    ASSERT_TRUE(SurveySigrokSession(bytes.data(), bytes.size(), s, error)) << error.reason;
    ASSERT_EQ(s.offered.size(), 16u);
    EXPECT_EQ(s.offered[0].name, "LA.0");
    EXPECT_EQ(s.offered[15].name, "B.7");
    // Probe numbers count from 1 across both groups, so B.7, the sixteenth channel, is 16.
    EXPECT_EQ(s.offered[15].id, "16");
    // Times are in femtoseconds, and 1 us is 1e9 fs. LA.0 is high 3 samples in every 10, so its
    // shortest pulse is 3e9 and its shortest cycle 10e9.
    EXPECT_EQ(s.offered[0].shortestPulseFs, 3 * 1000000000ll);
    EXPECT_EQ(s.offered[0].shortestCycleFs, 10 * 1000000000ll);
    // B.7 spends 4 samples each way, giving a pulse of 4e9 and a cycle of 8e9.
    EXPECT_EQ(s.offered[15].shortestPulseFs, 4 * 1000000000ll);
    EXPECT_EQ(s.offered[15].shortestCycleFs, 8 * 1000000000ll);
    EXPECT_EQ(s.offered[1].shortestPulseFs, 0) << "a channel that never changes";
    EXPECT_EQ(s.stepFs, 1000000000);
    EXPECT_EQ(s.endFs, int64_t(n) * 1000000000);
    EXPECT_EQ(s.readLimitFs, 0) << "a session of fewer samples than a read takes";

    WaveImport w;
    // The chosen channels are passed B.7 first, so B.7 takes bit 0 and LA.0 bit 1.
    ASSERT_TRUE(ImportSigrokSession(bytes.data(), bytes.size(), 1000, n, w, error, {}, {s.offered[15], s.offered[0]}))
        << error.reason;
    EXPECT_EQ(w.found, 2);
    EXPECT_EQ(w.names[0], "B.7");
    EXPECT_EQ(w.names[1], "LA.0");
    for (int32_t i = 0; i < n; ++i)
        ASSERT_EQ(w.samples[size_t(i)], (b[size_t(i)] >> 7) | (a[size_t(i)] & 1) << 1) << i;

    // Analog channels (as newer sessions hold them) are skipped by name; a long session's
    // length is its directory's, and a read stops after its first 32,768 samples.
    const std::string samples(40000, '\x01');
    // One logic probe and two analog channels in the metadata. 40000 bytes of 0x01 at unitsize 1
    // make 40000 samples.
    const auto analog = ZipBytes({{"version", "2"},
                                  {"metadata", "[device 1]\ncapturefile=logic-1\ntotal probes=1\nprobe1=clk\n"
                                               "total analog=2\nanalog2=vin\nanalog3=vout\nsamplerate=1 MHz\nunitsize=1\n"},
                                  {"logic-1-1", samples}});
    ASSERT_TRUE(SurveySigrokSession(analog.data(), analog.size(), s, error)) << error.reason;
    ASSERT_EQ(s.offered.size(), 1u);
    EXPECT_EQ(s.skippedCount, 2u);
    EXPECT_EQ(s.skipped, (std::vector<std::string>{"vin", "vout"}));
    EXPECT_EQ(s.skippedKind, "模拟通道");
    EXPECT_EQ(s.endFs, 40000 * 1000000000ll);
    EXPECT_EQ(s.readLimitFs, 32768 * 1000000000ll);
    // At 2000 ns, 32768 of ours would reach 65.536 ms. The read stops after file sample 32768,
    // which at 1 us is 32.768 ms, and the note says so.
    ASSERT_TRUE(ImportSigrokSession(analog.data(), analog.size(), 2000, 32768, w, error)) << error.reason;
    ASSERT_EQ(w.notes.size(), 1u);
    EXPECT_EQ(w.notes[0], "只读入文件的前 32768 个采样: 在 32.768 ms 处截断");
}
