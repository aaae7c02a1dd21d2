// The waveform window's exports and its opening of VCD and sigrok files, in the state a user
// leaves the window in (the groups as the program starts them: the backup collapsed), checked
// with the field's own tools.
#include "files/la_file.h"
#include "files/sigrok_session.h"
#include "files/vcd.h"
#include "link/box_link.h"
#include "model/analyser/measure.h"
#include "model/analyser/sample_store.h"
#include "model/analyser/trigger.h"
#include "support/scripted_prompts.h"
#include "support/wait_for.h"
#include "ui/analyser/waveform_view.h"
#include "support/external_tools.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QMenu>
#include <QContextMenuEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

class WaveFilesView : public ::testing::Test {
protected:
    // Big: the capture is 200 KB.
    std::unique_ptr<Capture> capture = std::make_unique<Capture>();
    BoxLink link;
    ScriptedPrompts prompts;
    QTemporaryDir dir;
    std::unique_ptr<WaveformView> view;

    void SetUp() override
    {
        InitLAGroups(*capture);
        // Each page a pattern of its own, so a mix-up of pages shows: page 0 counts, page 1
        // walks a single bit and inverts it every 3 samples.
        for (int i = 0; i < LAPageSize; ++i) {
            capture->samples[i] = uint8_t(i / 7);
            capture->samples[LAPageSize + i] = uint8_t((1u << (i / 5 % 8)) ^ (i / 3 % 2 ? 0xFF : 0));
        }
        view = std::make_unique<WaveformView>(link, *capture);
        view->resize(800, 500);
    }
    // The capture was taken at this rate item; the selector has since moved to another, which
    // the files must not use.
    void setRate(int item)
    {
        SetCaptureSettings(*capture, RateTable[item].code, 0, 0, "XXXXXXXX", 0);
        view->findChild<QComboBox*>(QStringLiteral("sampleRateBox"))->setCurrentIndex((item + 1) % RateItemCount);
        ASSERT_EQ(CaptureRateIndex(*capture), item);
    }
    QAction* action(const char* name) const { return view->findChild<QAction*>(QString::fromLatin1(name)); }
    // The pop-up menu opened and closed again: its items keep the texts it gave them.
    void openMenu()
    {
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(200, 100), view->mapToGlobal(QPoint(200, 100)));
        QApplication::sendEvent(view.get(), &e);
        view->findChild<QMenu*>(QStringLiteral("traceMenu"))->hide();
    }
    std::string path(const char* name) const { return dir.filePath(QString::fromUtf8(name)).toStdString(); }
    void write(const std::string& file, const QByteArray& text) const
    {
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Answers the next open dialog with 打开, after `work` (which may change its choices) and
    // keeps what it showed: its signals with their check marks, its periods, its losses.
    struct Shown {
        QStringList signalNames, checked, periods, losses;
        QString group;
    };
    void answerOpenDialog(std::function<void(QDialog&)> work = {}, int answer = QDialog::Accepted)
    {
        prompts.modalAnswers.push_back([this, work, answer](QDialog& d) {
            if (work)
                work(d);
            Shown s;
            auto* list = d.findChild<QTreeWidget*>(QStringLiteral("signalList"));
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                s.signalNames << list->topLevelItem(i)->text(0);
                if (list->topLevelItem(i)->checkState(0) == Qt::Checked)
                    s.checked << list->topLevelItem(i)->text(0);
            }
            auto* periods = d.findChild<QComboBox*>(QStringLiteral("periodBox"));
            for (int i = 0; i < periods->count(); ++i)
                s.periods << periods->itemText(i);
            s.periods << QStringLiteral("taken: ") + periods->currentText();
            s.group = d.findChild<QComboBox*>(QStringLiteral("groupBox"))->currentText();
            s.losses = d.findChild<QLabel*>(QStringLiteral("lossesLabel"))->text().split(QLatin1Char('\n'));
            shown.push_back(s);
            return answer == QDialog::Accepted && d.findChild<QPushButton*>(QStringLiteral("openButton"))->isEnabled()
                       ? answer
                       : int(QDialog::Rejected);
        });
    }
    std::vector<Shown> shown;
    // Ticks or clears the first signal of each name in the dialog's list.
    static void check(QDialog& d, QStringList names, bool on)
    {
        auto* list = d.findChild<QTreeWidget*>(QStringLiteral("signalList"));
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (names.removeOne(list->topLevelItem(i)->text(0)))
                list->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
    static void period(QDialog& d, const QString& prefix)
    {
        auto* box = d.findChild<QComboBox*>(QStringLiteral("periodBox"));
        for (int i = 0; i < box->count(); ++i)
            if (box->itemText(i).startsWith(prefix))
                box->setCurrentIndex(i);
    }
    // Waits until a read has landed in the group (or a message said why not).
    bool landed(int group, const std::string& file)
    {
        return waitFor([&] { return capture->settings[group].source == file || !prompts.messages.empty(); });
    }
    void answer(const std::string& p) { prompts.fileAnswers.push_back(QString::fromStdString(p)); }
    uint8_t page(int g, int i) const { return capture->samples[g * LAPageSize + i]; }
};

// A default export of a full capture reads back whole in sigrok-cli (libsigrok 0.5, which
// PulseView uses) and GTKWave's converter takes it.
TEST_F(WaveFilesView, DefaultVcdExportReadsBackWholeInSigrokAndGtkwave)
{
    if (!Installed("sigrok-cli") || !Installed("vcd2fst"))
        GTEST_SKIP() << "sigrok-cli or vcd2fst is not installed (apt-get install sigrok-cli gtkwave)";
    ASSERT_EQ(capture->groups[1].bus, 1) << "the backup group starts collapsed";
    setRate(3);
    const std::string vcd = path("full.vcd");
    answer(vcd);
    action("exportVcdAction")->trigger();
    ASSERT_TRUE(prompts.messages.empty());
    const SigrokCsv csv = ReadWithSigrok(vcd, "vcd");
    ASSERT_EQ(csv.rows.size(), size_t(LAPageSize));
    for (int i = 0; i < LAPageSize; ++i)
        ASSERT_EQ(csv.rows[size_t(i)], SigrokRow({page(0, i), page(1, i)})) << "sample " << i;
    EXPECT_EQ(std::system(("vcd2fst '" + vcd + "' '" + vcd + ".fst' >/dev/null 2>&1").c_str()), 0);

    // Asked for, the vectors come too (for GTKWave; sigrok cannot read them).
    const std::string withVectors = path("vectors.vcd");
    answer(withVectors);
    action("exportVcdVectorsAction")->trigger();
    QFile f(QString::fromStdString(withVectors));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    VcdFile file;
    ReadError error;
    ASSERT_TRUE(ReadVcd(f.readAll().toStdString(), file, error)) << error.reason;
    ASSERT_EQ(file.vars.size(), 18u);
    EXPECT_EQ(file.vars[8].width, 8);
    EXPECT_EQ(VcdSamples(file, 8, 100, 1)[99], page(0, 99));
    EXPECT_EQ(VcdSamples(file, 17, 100, 1)[99], page(1, 99));
    EXPECT_EQ(std::system(("vcd2fst '" + withVectors + "' '" + withVectors + ".fst' >/dev/null 2>&1").c_str()), 0);
}

// The session PulseView opens: the capture's rate, the names the window shows, every sample.
TEST_F(WaveFilesView, SigrokSessionCarriesRateNamesAndEverySample)
{
    if (!Installed("sigrok-cli"))
        GTEST_SKIP() << "sigrok-cli is not installed (apt-get install sigrok-cli)";
    setRate(0); // 50 MHz
    SetChannelName(*capture, 0, 0, QStringLiteral("时钟"));
    const std::string sr = path("a.sr");
    answer(sr);
    openMenu();
    EXPECT_EQ(action("exportSigrokAction")->text(), QStringLiteral("导出sigrok会话(.sr)..."));
    action("exportSigrokAction")->trigger();
    ASSERT_TRUE(prompts.messages.empty());
    EXPECT_EQ(prompts.fileTitles.back(), QStringLiteral("导出sigrok会话"));
    const std::string show = Output("sigrok-cli -i '" + sr + "' --show 2>&1");
    EXPECT_NE(show.find("Samplerate: 50000000\n"), std::string::npos) << show;
    EXPECT_NE(show.find("- 时钟: logic"), std::string::npos) << show;
    EXPECT_NE(show.find("- LA.7: logic"), std::string::npos) << show;
    EXPECT_NE(show.find("- Backup.0: logic"), std::string::npos) << show;
    const SigrokCsv csv = ReadWithSigrok(sr);
    ASSERT_EQ(csv.rows.size(), size_t(LAPageSize));
    for (int i = 0; i < LAPageSize; ++i)
        ASSERT_EQ(csv.rows[size_t(i)], SigrokRow({page(0, i), page(1, i)})) << "sample " << i;
}

TEST_F(WaveFilesView, CsvHasTheTimeAtTheCapturesRateAndTheEightLevels)
{
    setRate(4); // 100 kHz: 10 us a sample
    const std::string csv = path("a.csv");
    answer(csv);
    action("exportCsvAction")->trigger();
    ASSERT_TRUE(prompts.messages.empty());
    QFile f(QString::fromStdString(csv));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), LAPageSize + 2); // header, samples, the empty piece after the last CRLF
    EXPECT_EQ(lines[0], "time (s),LA.0,LA.1,LA.2,LA.3,LA.4,LA.5,LA.6,LA.7\r");
    EXPECT_EQ(lines[1 + 100], "0.001000000,0,1,1,1,0,0,0,0\r"); // sample 100 of page 0 is 14
}

// Every export that cannot be written says so.
TEST_F(WaveFilesView, AFailedExportIsReported)
{
    QAction* actions[] = {action("exportVcdAction"), action("exportVcdVectorsAction"), action("exportSigrokAction"),
                          action("exportCsvAction")};
    for (QAction* a : actions) {
        const std::string bad = path("missing/x.out");
        answer(bad);
        const size_t before = prompts.messages.size();
        a->trigger();
        ASSERT_EQ(prompts.messages.size(), before + 1) << a->text().toStdString();
        // The writer's line, then the system's reason.
        EXPECT_TRUE(prompts.messages.back().second.startsWith(QStringLiteral("写文件错:  ") + QString::fromStdString(bad) + "\n"))
            << prompts.messages.back().second.toStdString();
    }
}

// A student's simulation beside the capture: Icarus Verilog dumps a counter's testbench; the open
// dialog offers its 3-bit q bit by bit, says before opening what a coarser period would lose, and
// the chosen bits land in the backup group at the period chosen.
TEST_F(WaveFilesView, IcarusVerilogDumpOpensIntoTheBackupGroup)
{
    if (!Installed("iverilog") || !Installed("vvp"))
        GTEST_SKIP() << "iverilog is not installed (apt-get install iverilog)";
    const std::string vcd = path("sim.vcd"), src = path("tb.v"), out = path("tb.vvp");
    write(src, "`timescale 1ns/1ps\n"
               "module counter(input clk, output reg [2:0] q);\n"
               "  initial q = 0;\n"
               "  always @(posedge clk) q <= q + 1;\n"
               "endmodule\n"
               "module tb;\n"
               "  reg clk = 0;\n"
               "  wire [2:0] q;\n"
               "  counter dut(.clk(clk), .q(q));\n"
               "  always #500 clk = ~clk;\n"
               "  initial begin\n"
               "    $dumpfile(\"" + QByteArray::fromStdString(vcd) + "\");\n"
               "    $dumpvars(0, tb);\n"
               "    #40000 $finish;\n"
               "  end\n"
               "endmodule\n");
    ASSERT_EQ(std::system(("iverilog -o '" + out + "' '" + src + "' && vvp -n '" + out + "' >/dev/null").c_str()), 0);
    setRate(2); // 10 MHz: 100 ns a sample
    capture->sampleCount = 400; // the 40 us the testbench runs
    std::vector<uint8_t> page0(capture->samples, capture->samples + LAPageSize);
    answer(vcd);
    openMenu();
    EXPECT_EQ(action("openWaveBackupAction")->text(), QStringLiteral("到备份组: Backup..."));
    // First at 1 µs: what that would lose is said; then back at the capture's 100 ns.
    answerOpenDialog([](QDialog& d) {
        check(d, {"q[0]", "q[1]", "q[2]"}, true);
        period(d, QStringLiteral("1 µs"));
    }, QDialog::Rejected);
    action("openWaveBackupAction")->trigger();
    ASSERT_TRUE(waitFor([&] { return shown.size() == 1; }));
    EXPECT_EQ(shown[0].losses, QStringList{QStringLiteral("clk 最短脉冲 500 ns，小于采样周期 1 µs")});
    // The vector bit by bit, none of its bits chosen at first; clk chosen.
    EXPECT_EQ(shown[0].signalNames, (QStringList{"q[0]", "q[1]", "q[2]", "clk", "q[0]", "q[1]", "q[2]"}))
        << "tb.q, clk (dut.clk is clk again), dut.q";
    EXPECT_EQ(shown[0].group, QStringLiteral("备份组: Backup"));
    // Cancelled: nothing read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(capture->settings[1].source.empty());

    // Taken at first: the file's 500 ns step, since its last change (clk at 40 µs) lies past
    // the group's 400 samples of 100 ns. At 100 ns that change is said to be cut off.
    answer(vcd);
    answerOpenDialog([&](QDialog& d) {
        EXPECT_EQ(d.findChild<QComboBox*>(QStringLiteral("periodBox"))->currentText(),
                  QStringLiteral("500 ns (文件的最小时间步长)"));
        check(d, {"q[0]", "q[1]", "q[2]"}, true);
        period(d, QStringLiteral("100 ns"));
    });
    action("openWaveBackupAction")->trigger();
    ASSERT_TRUE(landed(1, "sim.vcd"));
    ASSERT_TRUE(prompts.messages.empty()) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(shown[1].checked, (QStringList{"q[0]", "q[1]", "q[2]", "clk"}));
    EXPECT_EQ(shown[1].losses, QStringList{QStringLiteral("文件长 40 µs，只读入 400 个采样: 在 40 µs 处截断")});
    // clk and the counter's bits, in the order Icarus declares them; channel 4, which the file
    // did not fill, has no name.
    QStringList names;
    for (int ch = 0; ch < 4; ++ch)
        names << ChannelName(*capture, 1, ch);
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList{"clk", "q[0]", "q[1]", "q[2]"})) << names.join(',').toStdString();
    EXPECT_EQ(ChannelName(*capture, 1, 4), QString());
    EXPECT_EQ(CapturePeriodNs(*capture, 1), 100) << "timed by the period it was opened at";
    for (int i = 0; i < 400; ++i) {
        const int t = i * 100;
        const int clk = t % 1000 >= 500;
        const int q = (t + 500) / 1000 % 8; // one count per rising edge, at 500, 1500, ...
        uint8_t want = 0;
        for (int ch = 0; ch < 4; ++ch) {
            const QString& n = names[ch];
            const int level = n == "clk" ? clk : q >> n.at(2).digitValue() & 1;
            want = uint8_t(want | level << ch);
        }
        ASSERT_EQ(page(1, i), want) << "sample " << i << " at " << t << " ns";
    }
    EXPECT_TRUE(std::equal(page0.begin(), page0.end(), capture->samples)) << "page 0 untouched";
}

// A file of a 1 s timescale opens at its own step, not at the capture's 1 µs, which would show
// its first 32 ms where nothing changes; the dialog offers both and takes the one that fits.
// Opened into the main group it carries the file's names; the box's next capture brings the
// group's own names back.
TEST_F(WaveFilesView, AFileOfSecondsOpensAtItsOwnStepAndACaptureBringsTheNamesBack)
{
    setRate(3); // 1 µs
    const std::string vcd = path("slow.vcd");
    write(vcd, "$timescale 1 s $end\n$scope module tb $end\n$var wire 1 ! tick $end\n$upscope $end\n"
               "$enddefinitions $end\n#0\n0!\n#1\n1!\n#2\n0!\n#3\n1!\n#5\n0!\n#6\n");
    answer(vcd);
    answerOpenDialog();
    action("openWaveMainAction")->trigger();
    ASSERT_TRUE(landed(0, "slow.vcd"));
    ASSERT_TRUE(prompts.messages.empty()) << prompts.texts().join('|').toStdString();
    EXPECT_TRUE(shown[0].periods.contains(QStringLiteral("taken: 1 s (文件的最小时间步长)")))
        << shown[0].periods.join('|').toStdString();
    EXPECT_EQ(CapturePeriodNs(*capture, 0), 1000000000);
    const uint8_t want[] = {0, 1, 0, 1, 1, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(page(0, i), want[i]) << "second " << i;
    EXPECT_EQ(ChannelName(*capture, 0, 0), QStringLiteral("tick"));
    SetCaptureSettings(*capture, RateTable[3].code, 0, 0, "XXXXXXXX", 0);
    EXPECT_EQ(ChannelName(*capture, 0, 0), QStringLiteral("LA.0"));
    EXPECT_EQ(ChannelName(*capture, 0, 1), QStringLiteral("LA.1"));
}

// The dialog may open the file into the other group than the menu item's.
TEST_F(WaveFilesView, TheDialogChoosesTheGroup)
{
    const std::string vcd = path("g.vcd");
    write(vcd, "$timescale 1 us $end\n$var wire 1 ! a $end\n$enddefinitions $end\n#0\n1!\n#4\n0!\n");
    std::vector<uint8_t> page0(capture->samples, capture->samples + LAPageSize);
    answer(vcd);
    answerOpenDialog([](QDialog& d) { d.findChild<QComboBox*>(QStringLiteral("groupBox"))->setCurrentIndex(1); });
    action("openWaveMainAction")->trigger();
    ASSERT_TRUE(landed(1, "g.vcd"));
    EXPECT_EQ(shown[0].group, QStringLiteral("备份组: Backup"));
    EXPECT_TRUE(std::equal(page0.begin(), page0.end(), capture->samples)) << "page 0 untouched";
    EXPECT_EQ(page(1, 0), 1);
    EXPECT_TRUE(capture->settings[0].source.empty());
}

// A simulation opened with no capture held (settings unknown, the selector at 50M) is timed by the
// period it was read at, not by whatever the selector shows afterwards: the ruler, the markers
// and a .sr exported later keep 20 ns a sample.
TEST_F(WaveFilesView, AFileOpenedWithoutACaptureKeepsItsPeriodWhenTheSelectorMoves)
{
    const std::string vcd = path("clk.vcd");
    {
        QFile f(QString::fromStdString(vcd));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray text = "$timescale 1ns $end\n$scope module tb $end\n$var wire 1 ! clk $end\n$upscope $end\n"
                          "$enddefinitions $end\n";
        for (int t = 0; t <= 20000; t += 100)
            text += "#" + QByteArray::number(t) + "\n" + QByteArray(t / 100 % 2 ? "0!" : "1!") + "\n";
        f.write(text);
    }
    QComboBox* rate = view->findChild<QComboBox*>(QStringLiteral("sampleRateBox"));
    rate->setCurrentIndex(0); // 50M, as the file's 20 µs fit
    ASSERT_FALSE(capture->settings[0].known);
    answer(vcd);
    answerOpenDialog();
    action("openWaveMainAction")->trigger();
    ASSERT_TRUE(waitFor([&] { return capture->settings[0].source == "clk.vcd" || !prompts.messages.empty(); }));
    ASSERT_TRUE(prompts.messages.empty()) << prompts.texts().join('|').toStdString();
    rate->setCurrentIndex(3); // 1M afterwards
    EXPECT_EQ(CapturePeriodNs(*capture, 0), 20);
    openMenu();
    EXPECT_TRUE(action("captureInfoAction")->text().startsWith(QStringLiteral("采样率 50MHz · 文件 clk.vcd")))
        << action("captureInfoAction")->text().toStdString();
    const std::string sr = path("after.sr");
    answer(sr);
    action("exportSigrokAction")->trigger();
    ASSERT_TRUE(prompts.messages.empty()) << prompts.texts().join('|').toStdString();
    QFile f(QString::fromStdString(sr));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    WaveImport back;
    ReadError error;
    ASSERT_TRUE(ImportSigrokSession(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), 20, 1000,
                                    back, error)) << error.reason;
    EXPECT_EQ(back.stepFs, 20000000) << "the session's rate is 50 MHz";
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(back.samples[size_t(i)] & 1, (i * 20 / 100 + 1) % 2) << "sample " << i;
}

// The window never waits for a file: the survey and the read run on a thread of their own and
// the capture changes only when the read has landed whole; what the file leaves out (a real
// variable) is said in the dialog, before opening.
TEST_F(WaveFilesView, AFileIsReadOffTheWindowsThreadAndLandsWhole)
{
    const std::string vcd = path("real.vcd");
    write(vcd, "$timescale 1 us $end\n$scope module m $end\n$var real 1 ! level $end\n"
               "$var wire 1 \" clk $end\n$upscope $end\n$enddefinitions $end\n#0\nr0.5 !\n1\"\n");
    std::vector<uint8_t> page0(capture->samples, capture->samples + LAPageSize);
    answer(vcd);
    answerOpenDialog();
    action("openWaveMainAction")->trigger();
    // Back in the window at once, with the capture as it was.
    EXPECT_TRUE(std::equal(page0.begin(), page0.end(), capture->samples));
    EXPECT_TRUE(shown.empty());
    ASSERT_TRUE(landed(0, "real.vcd"));
    EXPECT_EQ(ChannelName(*capture, 0, 0), QStringLiteral("clk"));
    EXPECT_EQ(page(0, 0), 1);
    EXPECT_TRUE(prompts.messages.empty()) << prompts.texts().join('|').toStdString();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].losses, QStringList{QStringLiteral("跳过 1 个实数信号 (不是逻辑信号): level")});
}

// A file that cannot be read says where and why, and leaves the capture as it was.
TEST_F(WaveFilesView, ABrokenFileSaysWhyAndChangesNothing)
{
    const std::string bad = path("bad.vcd");
    QFile f(QString::fromStdString(bad));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("$timescale 1ns $end\n$scope module m $end\n$var wire 1 ! a $end\n$upscope $end\n"
            "$enddefinitions $end\n#0\n1!\n#10\n0?\n");
    f.close();
    const std::string notZip = path("bad.sr");
    QFile z(QString::fromStdString(notZip));
    ASSERT_TRUE(z.open(QIODevice::WriteOnly));
    z.write("PK\x03\x04 not really");
    z.close();
    // A session cut short, as a download that stopped: libzip's own English stays out.
    const std::string cut = path("cut.sr");
    {
        std::vector<uint8_t> whole;
        std::string error;
        ASSERT_TRUE(WriteSigrokSession(ExportedGroups(*capture), 1000, 1000, whole, error));
        QFile c(QString::fromStdString(cut));
        ASSERT_TRUE(c.open(QIODevice::WriteOnly));
        c.write(reinterpret_cast<const char*>(whole.data()), qint64(whole.size() / 2));
    }
    // Bytes that are no text where a VCD keyword should be: named, never shown.
    const std::string binary = path("binary.vcd");
    {
        QFile b(QString::fromStdString(binary));
        ASSERT_TRUE(b.open(QIODevice::WriteOnly));
        b.write(QByteArray("\x01\x02\xff\xfe\x1b[2J\x07garbage", 16));
    }
    auto before = std::make_unique<Capture>(*capture);
    struct Case {
        std::string file;
        QAction* action;
        QString why;
    };
    const Case cases[] = {
        {cut, action("openWaveMainAction"), QStringLiteral("不是sigrok会话文件: 不是zip压缩文件 (文件不完整或已损坏)")},
        {binary, action("openWaveMainAction"), QStringLiteral("第 1 行: 定义部分中无法识别: (非文本内容)")},
        {bad, action("openWaveBackupAction"), QStringLiteral("第 9 行: 未定义的标识符: ?")},
        {bad, action("openWaveMainAction"), QStringLiteral("第 9 行: 未定义的标识符: ?")},
        {notZip, action("openWaveMainAction"), QStringLiteral("不是sigrok会话文件: ")},
        {path("none.vcd"), action("openWaveMainAction"), QStringLiteral("文件不存在")},
    };
    for (const Case& c : cases) {
        answer(c.file);
        const size_t n = prompts.messages.size();
        c.action->trigger();
        ASSERT_TRUE(waitFor([&] { return prompts.messages.size() > n; })) << c.file;
        QCoreApplication::processEvents();
        ASSERT_EQ(prompts.messages.size(), n + 1) << c.file;
        const QString text = prompts.messages.back().second;
        EXPECT_EQ(prompts.messages.back().first, MsgKind::Error);
        EXPECT_FALSE(text.contains(QStringLiteral("zip archive"), Qt::CaseInsensitive)) << text.toStdString();
        for (const QChar ch : text)
            EXPECT_TRUE(ch == QLatin1Char('\n') || ch.category() != QChar::Other_Control) << text.toStdString();
        EXPECT_TRUE(text.startsWith(LAReadErrorText(QString::fromStdString(c.file)) + QStringLiteral("\n") + c.why))
            << text.toStdString();
        EXPECT_EQ(std::memcmp(before->samples, capture->samples, sizeof capture->samples), 0) << c.file;
        EXPECT_EQ(std::memcmp(before->groups, capture->groups, sizeof capture->groups), 0) << c.file;
        EXPECT_EQ(before->sampleCount, capture->sampleCount);
    }
}

// Without any outside tool: each group's wires carry its own page, every sample, so the backup
// group never gets page 0's samples.
TEST_F(WaveFilesView, VcdExportWritesEachGroupsOwnPageOnItsWires)
{
    setRate(2);
    const std::string vcd = path("pages.vcd");
    answer(vcd);
    action("exportVcdAction")->trigger();
    ASSERT_TRUE(prompts.messages.empty()) << prompts.texts().join("\n").toStdString();
    QFile f(QString::fromStdString(vcd));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    VcdFile file;
    ReadError error;
    ASSERT_TRUE(ReadVcd(f.readAll().toStdString(), file, error)) << error.reason;
    ASSERT_EQ(file.vars.size(), 16u) << "eight 1-bit wires a group";
    EXPECT_NE(file.vars[0].scope, file.vars[8].scope);
    const int64_t ticks = VcdTimescaleFor(2).ticksPerSample;
    for (int g = 0; g < 2; ++g)
        for (int ch = 0; ch < 8; ++ch) {
            const size_t var = size_t(g * 8 + ch);
            ASSERT_EQ(file.vars[var].width, 1);
            ASSERT_EQ(file.vars[var].scope, file.vars[size_t(g * 8)].scope);
            const auto wire = VcdSamples(file, var, LAPageSize, ticks);
            for (int i = 0; i < LAPageSize; ++i)
                ASSERT_EQ(wire[size_t(i)], uint64_t(page(g, i) >> ch & 1)) << "group " << g << ", channel " << ch << ", sample " << i;
        }
}

} // namespace

namespace {

// Channel 0 of a page: high for `high` samples of every `period`.
void Square(uint8_t* page, int period, int high)
{
    for (int i = 0; i < LAPageSize; ++i)
        page[i] = i % period < high ? 1 : 0;
}

} // namespace

// The user's sequence: capture at 1M, zoom and scroll, 备份 → 组 A, capture again at 10M, open a
// simulation into the main group at its own 20 ns, save, load. Every number is checked against
// the samples before the save and again after the load: each group's period, source, names,
// samples, the levels and the measurements between the markers, and the rate note.
TEST_F(WaveFilesView, CaptureBackUpCaptureOpenSaveAndLoadKeepEveryNumber)
{
    Square(capture->samples, 200, 60); // 1 µs a sample: 200 µs a period, 60 µs high
    setRate(3);
    view->traceView().zoomAbout(8, 0);
    view->traceView().scrollTo(100);
    view->redrawPicture();
    action("backupGroupAAction")->trigger();
    Square(capture->samples, 20, 15); // 100 ns a sample
    setRate(2);
    const std::string vcd = path("fast.vcd");
    QByteArray text = "$timescale 1 ns $end\n$scope module tb $end\n$var wire 1 ! clk $end\n$var wire 4 \" n [3:0] $end\n"
                      "$upscope $end\n$enddefinitions $end\n#0\n0!\nb0 \"\n";
    for (int t = 20, k = 1; t <= 2000; t += 20, ++k) // clk 40 ns a period, n counts its rising edges
        text += "#" + QByteArray::number(t) + "\n" + (k % 2 ? "1!\nb" + QByteArray::number(k / 2 + 1 & 15, 2) + " \"\n" : "0!\n");
    write(vcd, text);
    answer(vcd);
    answerOpenDialog([](QDialog& d) {
        check(d, {"n[0]", "n[1]"}, true);
        period(d, QStringLiteral("20 ns"));
    });
    action("openWaveMainAction")->trigger();
    ASSERT_TRUE(landed(0, "fast.vcd"));
    ASSERT_TRUE(prompts.messages.empty()) << prompts.texts().join('|').toStdString();
    EXPECT_EQ(shown[0].losses, QStringList{QStringLiteral("无")}) << "20 ns catches every change of the 2 µs file";

    auto checkNumbers = [&](const Capture& c, const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(CapturePeriodNs(c, 0), 20);
        EXPECT_EQ(CapturePeriodNs(c, 1), 1000);
        EXPECT_EQ(c.settings[0].source, "fast.vcd");
        EXPECT_TRUE(c.settings[1].source.empty());
        EXPECT_EQ(GroupRateNote(c), "本组 1MHz · 主组 50MHz");
        EXPECT_EQ(ChannelName(c, 0, 0), QStringLiteral("clk"));
        EXPECT_EQ(ChannelName(c, 0, 1), QStringLiteral("n[0]"));
        EXPECT_EQ(ChannelName(c, 0, 2), QStringLiteral("n[1]"));
        // The file's samples: clk high from 20 ns in every 40, n counting at each rising edge.
        for (int i = 0; i < 100; ++i) {
            const int t = i * 20, rises = t >= 20 ? (t - 20) / 40 + 1 : 0;
            const int want = (t % 40 == 20) | (rises & 3) << 1;
            ASSERT_EQ(c.samples[i], want) << "sample " << i;
        }
        // The backup's 1 µs samples at its own period, read on the main group's 20 ns axis.
        bool noData;
        EXPECT_EQ(GroupOnMainAxis(c, 1).read(50 * 59, noData), 1) << "59 µs: high";
        EXPECT_EQ(GroupOnMainAxis(c, 1).read(50 * 60, noData), 0) << "60 µs: low";
        // Between 0 and 655 µs (the main axis's end): the backup's rises at 200, 400, 600 µs.
        const ChannelReadings backup = ReadChannelOnMainAxis(c, 1, 0, 0, LAPageSize - 1);
        EXPECT_EQ(backup.counts.rising, 3);
        EXPECT_EQ(backup.period, "200 µs");
        EXPECT_EQ(backup.duty, "30.0%");
        const ChannelReadings own = ReadChannelOnMainAxis(c, 0, 0, 0, 99);
        EXPECT_EQ(own.period, "40 ns");
        EXPECT_EQ(own.frequency, "25.00 MHz");
    };
    checkNumbers(*capture, "before the save");

    const std::string la = path("run.LA");
    answer(la);
    action("saveFileAction")->trigger();
    ASSERT_TRUE(prompts.messages.empty()) << prompts.texts().join('|').toStdString();
    auto saved = std::make_unique<Capture>(*capture);
    InitLAGroups(*capture);
    std::memset(capture->samples, 0, sizeof capture->samples);
    answer(la);
    action("loadFileAction")->trigger();
    ASSERT_TRUE(prompts.messages.empty()) << prompts.texts().join('|').toStdString();
    checkNumbers(*capture, "after the load");
    EXPECT_EQ(std::memcmp(saved->samples, capture->samples, 2 * LAPageSize), 0);

    // A capture from the box into the main group brings the group's own names back.
    SetCaptureSettings(*capture, RateTable[3].code, 0, 0, "XXXXXXXX", 0);
    EXPECT_EQ(ChannelName(*capture, 0, 0), QStringLiteral("LA.0"));
}
