// The whole program with the simulated box it starts itself (boxsim beside the program, as a
// child): the built-in demo and a design of the test's own (a copy of the Xilinx example with
// its .ucf). Each connects, the diagram's LEDs show what the design drives, a capture shows its
// counter, and each clock runs at its own rate; 重新运行 after an edit builds the design again
// and shows the edit with the wiring kept; a design that stops itself ends the link with its
// message; a broken design names its file and line and nothing connects; closing the program
// leaves no child (checked by pid).
#include "ui/analyser/waveform_view.h"
#include "ui/analyser/capture_wait_dialog.h"
#include "ui/board/board_diagram.h"
#include "ui/board/key_settings_dialog.h"
#include "ui/board/led_settings_dialog.h"
#include "ui/board/slot_button.h"
#include "ui/panel/design_dialog.h"
#include "ui/panel/simulated_lab.h"
#include "model/analyser/sample_store.h"
#include "model/board/slots.h"
#include "simbox/simulated_box.h"
#include "simbox/simulated_box_choice.h"

#include "support/program_on_simulated_box.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string Examples = BOXSIM_EXAMPLES;
constexpr int FirstLed = 9, K0 = 25;
// A first build of a design on a loaded machine.
constexpr int BuildMs = 240000;

bool ProcessExists(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH); }

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The program in its folder with boxsim beside it, designs built into the tests' cache.
struct Lab {
    ProgramOnSimulatedBox on;
    Program* program = nullptr;

    Lab()
    {
        setenv("BOXSIM_CACHE_DIR", BOXSIM_TEST_CACHE, 1);
        QFile::link(QStringLiteral(BOXSIM_PROGRAM), on.tmp.path() + QStringLiteral("/bin/boxsim"));
        program = &on.startProgram();
    }
    SimulatedLab& lab() { return program->panel()->lab(); }
    qint64 pid() { return lab().box().processId(); }
    std::string file(const std::string& name) const { return on.tmp.path().toStdString() + "/" + name; }

    // The connect button, and in the port dialog the simulated box's demo.
    void connectDemo()
    {
        on.script.modalAnswers.push_back([](QDialog& d) {
            EXPECT_TRUE(dynamic_cast<PortDialog&>(d).selectDevice(SimulatedDemoDevice));
            return int(QDialog::Accepted);
        });
        program->panel()->connectButton()->click();
    }
    // The connect button, in the port dialog "运行我的设计...", and in the design dialog the
    // sources (and the pin file) added through the file dialog, for board.
    void connectDesign(const QStringList& sources, const QString& pins, int board)
    {
        on.script.modalAnswers.push_back([](QDialog& d) {
            EXPECT_TRUE(dynamic_cast<PortDialog&>(d).selectDevice(SimulatedDesignDevice));
            return int(QDialog::Accepted);
        });
        on.script.modalAnswers.push_back([this, sources, pins, board](QDialog& d) {
            auto& design = dynamic_cast<DesignDialog&>(d);
            while (design.sourceList()->count() > 0) {
                design.sourceList()->setCurrentRow(0);
                design.removeSourceClicked();
            }
            for (const QString& s : sources) {
                on.script.fileAnswers.push_back(s);
                design.addSourceClicked();
            }
            design.clearPinsClicked();
            if (!pins.isEmpty()) {
                on.script.fileAnswers.push_back(pins);
                design.pinsClicked();
            }
            design.boardBox()->setCurrentIndex(board);
            return int(QDialog::Accepted);
        });
        program->panel()->connectButton()->click();
    }

    // LEDs L0..L3 on IO(first)..IO(first+3), through their settings dialogs.
    void wireLeds(int first)
    {
        for (int l = 0; l < 4; ++l) {
            on.script.modalAnswers.push_back([first, l](QDialog& d) {
                auto& dialog = dynamic_cast<LedSettingsDialog&>(d);
                dialog.pinBox()->setCurrentIndex(first + l + 1);
                dialog.pinChosen();
                return int(QDialog::Accepted);
            });
            QTest::mouseClick(program->diagram()->slotButton(FirstLed + l), Qt::RightButton);
        }
    }
    int led(int l) { return program->board().slotTable[FirstLed + l].shown; }
    std::string leds() { return std::to_string(led(0)) + std::to_string(led(1)) + std::to_string(led(2)) + std::to_string(led(3)); }

    // A capture at the rate item with the trigger text; the samples, empty when it failed.
    std::vector<uint8_t> capture(int rateItem, const QString& trigger)
    {
        WaveformView* view = program->waveform();
        view->findChild<QLineEdit*>(QStringLiteral("triggerEdit"))->setText(trigger);
        view->findChild<QComboBox*>(QStringLiteral("sampleRateBox"))->setCurrentIndex(rateItem);
        QTest::mouseClick(view->findChild<QToolButton*>(QStringLiteral("startCaptureButton")), Qt::LeftButton);
        if (!on.waitFor([&] { return !program->link().captureAlive() && !view->waitDialog()->isVisible(); }, 30000))
            return {};
        const uint8_t* s = program->capture().samples;
        return std::vector<uint8_t>(s, s + LAPageSize);
    }
};

// The lengths of the runs of equal (sample & mask), without the first and the last.
std::vector<int> InnerRuns(const std::vector<uint8_t>& samples, uint8_t mask)
{
    std::vector<int> runs;
    size_t start = 0;
    for (size_t i = 1; i <= samples.size(); ++i)
        if (i == samples.size() || (samples[i] & mask) != (samples[start] & mask)) {
            runs.push_back(int(i - start));
            start = i;
        }
    return runs.size() < 2 ? std::vector<int>{} : std::vector<int>(runs.begin() + 1, runs.end() - 1);
}

bool AllEqual(const std::vector<int>& runs, int length)
{
    if (runs.size() < 4)
        return false;
    for (int r : runs)
        if (r != length)
            return false;
    return true;
}

} // namespace

TEST(SimulatedLab, TheDemoFromTheWindowConnectsCapturesBothClocksAndLeavesNoChild)
{
    Lab lab;
    Program& program = *lab.program;
    program.selection().setBoardIndex(6); // the demo answers as the board the program shows
    lab.connectDemo();
    ASSERT_TRUE(lab.on.waitFor([&] { return lab.on.linkShownUp(); }, 20000)) << lab.on.messages();
    EXPECT_EQ(program.link().boardCode(), 6);
    EXPECT_EQ(PortDialog::rememberedDevice(), SimulatedDemoDevice);
    const qint64 pid = lab.pid();
    ASSERT_TRUE(ProcessExists(pid));
    EXPECT_TRUE(lab.lab().logWindow()->isVisible());

    // L0..L3 on the demo's counter IO0..IO3, which steps four times a second.
    lab.wireLeds(0);
    program.panel()->startButton()->click();
    const std::string first = lab.leds();
    EXPECT_TRUE(lab.on.waitFor([&] { return lab.leds() != first; }, 5000)) << "the counter on the LEDs stands at " << first;

    // CLK0 at 10 MHz, CLK1 at 1 MHz, chosen on the panel; at 1 us a sample the counter on TP0..TP3
    // (CLK0 / 1000) steps every 100 samples and CLK1 / 1000 on TP5 changes every 500.
    program.panel()->setClockItem(0, 2);
    program.panel()->setClockItem(1, 3);
    program.panel()->clock1Chosen();
    ASSERT_TRUE(lab.on.waitLinkIdle()); // the clocks go out on the link thread
    const std::vector<uint8_t> samples = lab.capture(3, QStringLiteral("XXXXXXXX"));
    ASSERT_EQ(samples.size(), size_t(LAPageSize)) << lab.on.messages();
    EXPECT_TRUE(AllEqual(InnerRuns(samples, 0x0F), 100)) << "CLK0's counter";
    EXPECT_TRUE(AllEqual(InnerRuns(samples, 0x20), 500)) << "CLK1's square wave";
    EXPECT_TRUE(lab.on.script.messages.empty()) << lab.on.messages();

    lab.on.stopProgram();
    EXPECT_TRUE(lab.on.waitFor([&] { return !ProcessExists(pid); }, 5000)) << "boxsim " << pid << " outlived the program";
}

TEST(SimulatedLab, ADesignRunsAgainAfterAnEditAndItsEndEndsTheLink)
{
    Lab lab;
    Program& program = *lab.program;
    const std::string source = lab.file("blink.v"), pins = lab.file("blink.ucf");
    std::ofstream(source) << ReadText(Examples + "/xilinx/blink.v");
    std::ofstream(pins) << ReadText(Examples + "/xilinx/blink.ucf");
    lab.connectDesign({QString::fromStdString(source)}, QString::fromStdString(pins), 0);
    ASSERT_TRUE(lab.on.waitFor([&] { return lab.on.linkShownUp(); }, BuildMs)) << lab.on.messages();
    EXPECT_EQ(program.link().boardCode(), 0);
    EXPECT_EQ(PortDialog::rememberedDevice(), SimulatedDesignDevice);
    {
        QSettings settings(QStringLiteral("tolmera"), QStringLiteral("tolmera"));
        EXPECT_EQ(LoadSimulatedBoxChoice(settings),
                  (SimulatedBoxChoice{true, {QString::fromStdString(source)}, QString::fromStdString(pins), {}, 0}));
    }

    // L0..L3 on IO8..IO11, where the .ucf puts led<0..3>; K0 a rising-edge key on IO40.
    lab.wireLeds(8);
    lab.on.script.modalAnswers.push_back([](QDialog& d) {
        auto& k = dynamic_cast<KeySettingsDialog&>(d);
        k.setConnectionItem(1);
        k.pinList(1)->setCurrentIndex(1);
        k.pinChosen(1);
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(program.diagram()->slotButton(K0), Qt::RightButton);
    program.panel()->startButton()->click();
    EXPECT_TRUE(lab.on.waitFor([&] { return lab.leds() == "0101"; }, 10000)) << "L0..L3 show " << lab.leds();

    // At 100 ns a sample, the design's counter on TP: one step a sample.
    const std::vector<uint8_t> samples = lab.capture(2, QStringLiteral("00000000"));
    ASSERT_EQ(samples.size(), size_t(LAPageSize)) << lab.on.messages();
    int wrong = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        wrong += samples[i] != uint8_t(samples[i - 1] + 1);
    EXPECT_EQ(samples[0], 0);
    EXPECT_EQ(wrong, 0) << "samples that are not one more than the last";

    // The edit: LEDs 1..3 show 0 1 0, and K0 makes the design say so and stop.
    std::string text = ReadText(source);
    const size_t at = text.find("3'b101");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 6, "3'b010");
    const size_t end = text.rfind("endmodule");
    text.insert(end, "    always @(posedge CLK0)\n        if (key) begin\n"
                     "            $display(\"K0 pressed at count %0d\", count);\n            $finish;\n        end\n");
    // A mark of this run, so that the edit is built here whatever the cache holds.
    text += "// run " + std::to_string(getpid()) + "-" + std::to_string(time(nullptr)) + "\n";
    std::ofstream(source) << text;
    const qint64 before = lab.pid();
    QSignalSpy building(&lab.lab().box(), &SimulatedBox::building);
    lab.lab().logWindow()->rerunButton()->click();
    EXPECT_FALSE(lab.on.linkShownUp()) << "the old box is let go";
    ASSERT_TRUE(lab.on.waitFor([&] { return building.count() == 1; }, 20000)) << "the changed design is built";
    EXPECT_TRUE(lab.lab().buildDialog()->isVisible());
    ASSERT_TRUE(lab.on.waitFor([&] { return lab.on.linkShownUp(); }, BuildMs)) << lab.on.messages();
    EXPECT_FALSE(lab.lab().buildDialog()->isVisible());
    EXPECT_FALSE(ProcessExists(before));
    EXPECT_TRUE(lab.on.waitFor([&] { return program.link().boardRunning(); })) << "the experiment goes on";
    EXPECT_TRUE(program.panel()->startButton()->isChecked());
    EXPECT_EQ(program.board().slotTable[FirstLed + 1].pin(1), 10) << "the wiring is kept";
    EXPECT_EQ(program.waveform()->findChild<QComboBox*>(QStringLiteral("sampleRateBox"))->currentIndex(), 2)
        << "the analyser's settings are kept";
    EXPECT_TRUE(lab.on.waitFor([&] { return lab.leds() == "0010"; }, 10000)) << "L0..L3 show " << lab.leds();

    // K0 pressed: what the design prints shows in the log, newest last, and its $finish ends
    // the box and the link with its message.
    const qint64 running = lab.pid();
    QTest::mousePress(program.diagram()->slotButton(K0), Qt::LeftButton);
    EXPECT_TRUE(lab.on.waitFor([&] { return !lab.on.script.messages.empty(); }, 10000)) << "no word of the end";
    QTest::mouseRelease(program.diagram()->slotButton(K0), Qt::LeftButton);
    EXPECT_TRUE(lab.on.messages().find("$finish") != std::string::npos) << lab.on.messages();
    EXPECT_FALSE(lab.on.linkShownUp());
    const QString log = lab.lab().logWindow()->log()->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("K0 pressed at count"))) << log.toStdString();
    EXPECT_TRUE(lab.on.waitFor([&] { return !ProcessExists(running); }, 5000));

    // Run again unchanged, the built design comes from the cache: no build, connected at once.
    lab.lab().logWindow()->rerunButton()->click();
    EXPECT_TRUE(lab.on.waitFor([&] { return lab.on.linkShownUp(); }, 10000)) << lab.on.messages();
    EXPECT_EQ(building.count(), 1) << "built again";
    const qint64 last = lab.pid();
    lab.on.stopProgram();
    EXPECT_TRUE(lab.on.waitFor([&] { return !ProcessExists(last); }, 5000)) << "boxsim " << last << " outlived the program";
}

TEST(SimulatedLab, ABrokenDesignNamesItsFileAndLineAndNothingConnects)
{
    Lab lab;
    const std::string source = lab.file("broken.v");
    std::ofstream(source) << "module broken(input CLK0, output IO0);\n  wire w;\n  assign IO0 = CLK0\nendmodule\n";
    lab.connectDesign({QString::fromStdString(source)}, {}, 0);
    ASSERT_TRUE(lab.on.waitFor([&] { return !lab.on.script.messages.empty(); }, 60000));
    EXPECT_NE(lab.on.messages().find(source + ":4"), std::string::npos) << lab.on.messages();
    EXPECT_FALSE(lab.on.linkShownUp());
    EXPECT_TRUE(lab.program->link().offline());
    EXPECT_FALSE(lab.lab().box().running());
    EXPECT_FALSE(lab.lab().buildDialog()->isVisible());
}

TEST(SimulatedLab, CancellingAFirstBuildEndsTheBuildAndTheBox)
{
    // A stand-in for Verilator that takes its time and says who it is: the build dialog's 取消
    // must end it too, not only boxsim.
    Lab lab;
    const std::string bin = lab.file("slowtools"), pidFile = lab.file("verilator.pid");
    mkdir(bin.c_str(), 0700);
    std::ofstream(bin + "/verilator") << "#!/bin/sh\necho $$ > " << pidFile << "\necho 'translating...'\nexec sleep 60\n";
    chmod((bin + "/verilator").c_str(), 0700);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(bin) + ":" + path);
    const std::string source = lab.file("slow.v");
    std::ofstream(source) << "module slow(input CLK0, output IO0);\n  assign IO0 = CLK0;\nendmodule\n";
    lab.connectDesign({QString::fromStdString(source)}, {}, 0);
    qputenv("PATH", path);

    BuildDialog* dialog = lab.lab().buildDialog();
    ASSERT_TRUE(lab.on.waitFor([&] { return dialog->isVisible(); }, 10000)) << lab.on.messages();
    ASSERT_TRUE(lab.on.waitFor([&] { return !ReadText(pidFile).empty(); }, 10000));
    const qint64 verilator = std::stoll(ReadText(pidFile)), boxsim = lab.pid();
    ASSERT_TRUE(ProcessExists(verilator));
    EXPECT_TRUE(dialog->output()->toPlainText().contains(QStringLiteral("building the design with Verilator")))
        << dialog->output()->toPlainText().toStdString();

    dialog->cancelButton()->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(lab.on.waitFor([&] { return !ProcessExists(verilator) && !ProcessExists(boxsim); }, 5000))
        << "Verilator " << ProcessExists(verilator) << ", boxsim " << ProcessExists(boxsim);
    if (ProcessExists(verilator))
        ::kill(pid_t(verilator), SIGKILL); // no stray process when this fails
    EXPECT_FALSE(lab.on.linkShownUp());
    EXPECT_FALSE(lab.lab().active());
    lab.on.settle(200);
    EXPECT_TRUE(lab.on.script.messages.empty()) << "a cancel the user asked for is no error: " << lab.on.messages();
}
