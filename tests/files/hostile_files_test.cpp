// Hostile waveform files, each made here: every one is refused or opened within bounds that the
// readers count themselves (bytes scanned or inflated, bytes held), with a message that names
// the file and the reason. Counting, not timing: a reader that scans little cannot take long.
#include "files/vcd.h"
#include "files/wave_open.h"

#include "support/zip_bytes.h"

#include <gtest/gtest.h>


#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

namespace {

// What any file may cost at most: the memory the program may take for it, and what the reader
// may scan (tens of megabytes are read well within two seconds).
constexpr uint64_t MostKept = uint64_t(256) << 20;
constexpr uint64_t MostRead = uint64_t(64) << 20;

std::vector<uint8_t> Zip(const std::vector<std::pair<std::string, std::string>>& files)
{
    return ZipBytes(files, 1);
}

std::string Vars(int n, int firstId = 0)
{
    std::string out;
    for (int k = firstId; k < firstId + n; ++k)
        out += "$var wire 1 v" + std::to_string(k) + " s" + std::to_string(k) + " $end\n";
    return out;
}

const std::string Head = "$timescale 1 us $end\n";
const std::string Md = "[device 1]\ncapturefile=logic-1\ntotal probes=8\nprobe1=a\nunitsize=1\n";

struct Case {
    const char* what;
    std::function<std::string()> make; // the file's bytes
    const char* reason;                 // part of the refusal; nullptr: it opens
    uint64_t mostRead = MostRead;       // a tighter bound where the case is about scanning
};

} // namespace

TEST(HostileFiles, EachIsRefusedOrOpenedWithinBoundsWithAMessageNamingFileAndReason)
{
    const std::string longName(1 << 20, 'n');
    const Case cases[] = {
        {"a 1 MiB scope name over 20,000 variables",
         [&] { return Head + "$scope module " + longName + " $end\n" + Vars(20000) + "$upscope $end\n$enddefinitions $end\n"; },
         "名称太长", 2u << 20},
        {"40 nested scopes of 1000-byte names over 20,000 variables (the whole path once per variable "
         "was 800 MB)",
         [&] {
             std::string t = Head;
             for (int d = 0; d < 40; ++d)
                 t += "$scope module " + std::string(1000, char('a' + d % 26)) + " $end\n";
             t += Vars(20000);
             for (int d = 0; d < 40; ++d)
                 t += "$upscope $end\n";
             return t + "$enddefinitions $end\n#0\n1v0\n";
         },
         nullptr},
        {"a variable name of 2000 bytes",
         [&] { return Head + "$var wire 1 ! " + std::string(2000, 'x') + " $end\n$enddefinitions $end\n"; },
         "名称太长"},
        {"an identifier of 2000 bytes",
         [&] { return Head + "$var wire 1 " + std::string(2000, '!') + " x $end\n$enddefinitions $end\n"; },
         "名称太长"},
        {"more declared signals than can be used",
         [&] { return Head + "$scope module m $end\n" + Vars(int(MaxWaveSignals) + 1) + "$upscope $end\n$enddefinitions $end\n"; },
         "声明的信号太多"},
        {"one word of a megabyte", [&] { return Head + "$var wire 1 ! x $end\n$enddefinitions $end\n#0\n" + longName; }, "单词太长"},
        {"a comment of 2 MB is skipped, not kept",
         [&] {
             std::string t = Head + "$comment ";
             for (int i = 0; i < 250000; ++i)
                 t += "comment ";
             return t + "$end\n$var wire 1 ! x $end\n$enddefinitions $end\n#0\n1!\n";
         },
         nullptr, 3u << 20},
        {"value changes long after the last sample are not read",
         [&] {
             std::string t = Head + "$var wire 1 ! x $end\n$enddefinitions $end\n";
             for (int i = 0; i < 400000; ++i)
                 t += "#" + std::to_string(i) + "\n" + (i % 2 ? "1!\n" : "0!\n");
             return t; // 5 MB; the samples are full after about a tenth of it
         },
         nullptr, 1u << 20},
        {"a sigrok session whose samples inflate to 16 MiB at an absurd rate",
         [&] {
             const std::string zeros(4 << 20, '\0');
             const auto z = Zip({{"version", "2"}, {"metadata", Md + "samplerate=999 GHz\n"}, {"logic-1-1", zeros},
                                 {"logic-1-2", zeros}, {"logic-1-3", zeros}, {"logic-1-4", zeros}});
             return std::string(z.begin(), z.end());
         },
         nullptr, 64u << 10},
        {"a sigrok session whose metadata inflates to 4 MiB",
         [&] {
             const auto z = Zip({{"version", "2"}, {"metadata", Md + std::string(4 << 20, '#')}, {"logic-1-1", "\x01"}});
             return std::string(z.begin(), z.end());
         },
         "metadata 太大", 1u << 10},
        {"a sigrok session whose version inflates to 1 MiB",
         [&] {
             const auto z = Zip({{"version", std::string(1 << 20, '2')}, {"metadata", Md}, {"logic-1-1", "\x01"}});
             return std::string(z.begin(), z.end());
         },
         "version 太大", 1u << 10},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("hostile"));
        {
            const std::string bytes = c.make();
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
        }
        // What the open dialog lists first: the same refusal, within the same memory; a VCD's
        // survey reads the whole file (never more), a session's only the samples a read takes.
        WaveSurvey survey;
        WaveReadCounters spent;
        QString surveyWhy;
        const bool surveyed = SurveyWaveFile(path, survey, surveyWhy, {}, &spent);
        EXPECT_EQ(surveyed, c.reason == nullptr) << surveyWhy.toStdString();
        if (c.reason)
            EXPECT_TRUE(surveyWhy.contains(QString::fromUtf8(c.reason))) << surveyWhy.toStdString();
        EXPECT_LE(spent.bytesKept, MostKept);
        EXPECT_LE(spent.bytesRead, std::max<uint64_t>(c.mostRead, uint64_t(QFileInfo(path).size())));

        WaveImport wave;
        QString why;
        const bool ok = ReadWaveFile(path, 1000, MaxWaveSamples, wave, why);
        EXPECT_EQ(ok, c.reason == nullptr) << why.toStdString();
        if (c.reason) {
            const QString message = WaveOpenFailureText(path, why);
            EXPECT_TRUE(message.contains(path)) << message.toStdString();
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason))) << message.toStdString();
        } else {
            EXPECT_EQ(wave.samples.size(), size_t(MaxWaveSamples));
        }
        EXPECT_LE(wave.counters.bytesKept, MostKept);
        EXPECT_LE(wave.counters.bytesRead, c.mostRead);
    }
}

TEST(HostileFiles, RealVariablesAreSkippedAndNamed)
{
    const std::string text = Head + "$scope module m $end\n$var real 1 ! level $end\n$var wire 1 \" clk $end\n"
                             "$var realtime 64 # t $end\n$upscope $end\n$enddefinitions $end\n"
                             "#0\nr1.5 !\n0\"\n#2\n1\"\n";
    WaveImport w;
    ReadError error;
    ASSERT_TRUE(ImportVcd(text, 1000, 4, w, error)) << error.reason;
    EXPECT_EQ(w.found, 1);
    EXPECT_EQ(w.names[0], "clk");
    EXPECT_EQ(w.samples, (std::vector<uint8_t>{0, 0, 1, 1}));
    ASSERT_EQ(w.notes.size(), 1u);
    EXPECT_NE(w.notes[0].find("2 个实数信号"), std::string::npos) << w.notes[0];
    EXPECT_NE(w.notes[0].find("level, t"), std::string::npos) << w.notes[0];
    EXPECT_EQ(w.declared, 3u);
}
