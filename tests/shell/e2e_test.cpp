// The whole program against the simulated box on a real pty: connect, wire, start, watch it live,
// press a key, save the mode, and get it back at the next start through the desktop file.
#include "ui/board/key_settings_dialog.h"
#include "ui/board/led_settings_dialog.h"
#include "ui/board/board_diagram.h"
#include "model/board/config_image.h"
#include "model/board/slots.h"
#include "box_sim.h"
#include "link/box_link.h"
#include "model/memory/memory_image.h"
#include "ui/panel/control_panel.h"
#include "ui/panel/port_dialog.h"
#include "model/resources/devices.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "ui/board/slot_button.h"
#include "support/program_on_simulated_box.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

namespace {

class EndToEnd : public ::testing::Test {
protected:
    ProgramOnSimulatedBox on;
    ScriptedPrompts& script = on.script;
    QTemporaryDir& tmp = on.tmp;
    std::unique_ptr<Program>& program = on.program;

    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(on.start(error)) << error;
    }
    boxsim::BoxSim& box() { return *on.box; }
    std::vector<std::vector<uint8_t>> framesOf(uint8_t code) const { return on.framesOf(code); }
};

TEST_F(EndToEnd, ConnectWireStartWatchPressSaveAndRestart)
{
    // Connect through the port dialog, port 1.
    on.connect();
    EXPECT_TRUE(script.messages.empty()) << script.texts().join("\n").toStdString();
    EXPECT_FALSE(program->link().offline());
    EXPECT_FALSE(program->link().linkError());
    EXPECT_EQ(program->link().boardModel(), BoardModel::TOLMERA);
    EXPECT_TRUE(program->panel()->connectButton()->isChecked());
    ASSERT_EQ(framesOf(0x02).size(), 1u);
    ASSERT_EQ(framesOf(0x01).size(), 1u);

    // Key K0 as a rising edge on IO40 ...
    script.modalAnswers.push_back([](QDialog& d) {
        auto& k = dynamic_cast<KeySettingsDialog&>(d);
        k.setConnectionItem(1);
        k.pinList(1)->setCurrentIndex(1); // IO40
        k.pinChosen(1);
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(program->diagram()->slotButton(25), Qt::RightButton);
    // ... LED L0 following its key ...
    script.modalAnswers.push_back([](QDialog& d) {
        dynamic_cast<LedSettingsDialog&>(d).setConnectionItem(1);
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(program->diagram()->namePanel(9), Qt::RightButton);
    // ... and LED L1 on IO16, where the demo design echoes key K0.
    script.modalAnswers.push_back([](QDialog& d) {
        auto& l = dynamic_cast<LedSettingsDialog&>(d);
        l.pinBox()->setCurrentIndex(17);
        l.pinChosen();
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(program->diagram()->slotButton(10), Qt::RightButton);
    ASSERT_TRUE(script.messages.empty()) << script.texts().join("\n").toStdString();
    ASSERT_EQ(program->board().slotTable[25].kind, skKeyRise);
    ASSERT_EQ(program->board().slotTable[25].pin(1), 41);
    ASSERT_EQ(program->board().slotTable[9].kind, skLedKey);
    ASSERT_EQ(program->board().slotTable[10].kind, skLedIO);
    ASSERT_EQ(program->board().slotTable[10].pin(1), 17);

    // Start: the box gets the 137-byte image of what is on screen.
    program->panel()->startButton()->click();
    on.waitLinkIdle();
    EXPECT_TRUE(program->link().boardRunning());
    auto config = framesOf(0x03);
    ASSERT_EQ(config.size(), 1u);
    ASSERT_EQ(config[0].size(), 137u);
    // The image written out by hand, not by the code that builds it: unused pins and LEDs 0xFF.
    std::vector<uint8_t> expect(ConfigImageSize, 0xFF);
    expect[0] = 0x55;
    expect[1] = 0; // no devices
    expect[2] = uint8_t(program->panel()->clock0Box()->currentIndex());
    expect[3] = uint8_t(program->panel()->clock1Box()->currentIndex());
    expect[4] = 0x01, expect[5] = 0; // IO40..55 used by keys: IO40
    for (int k = 0; k < 8; ++k)
        expect[size_t(6 + k)] = k == 0 ? 1 : 0; // K0 rising edge, no other key
    expect[14] = 40;                             // K0's line
    expect[46] = 0xFE;                           // L0 follows its key
    expect[47] = 16;                             // L1 on IO16
    for (int n = 0; n < 8; ++n)
        expect[size_t(62 + n)] = 0; // no digits, as a first start leaves them
    EXPECT_EQ(std::vector<uint8_t>(config[0].begin() + 3, config[0].end()), expect);
    EXPECT_EQ(config[0][7], 0x01); // IO40 used by a key
    EXPECT_EQ(config[0][9], 1);    // K0 rising edge
    EXPECT_EQ(config[0][17], 40);
    EXPECT_EQ(config[0][49], 0xFE); // L0 follows its key
    EXPECT_EQ(config[0][50], 16);   // L1 on IO16

    // The 50 ms timer polls, and the control panel shows the IO groups.
    ASSERT_TRUE(waitFor([&] { return framesOf(0x04).size() >= 3; }));
    EXPECT_TRUE(program->panel()->groupLevelLabel(0)->text().startsWith("G0: "));
    EXPECT_EQ(program->board().slotTable[9].value, 0);
    EXPECT_EQ(program->board().slotTable[10].value, 0);

    // Press K0: the key bytes reach the box and both LEDs light.
    QTest::mousePress(program->diagram()->slotButton(25), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !framesOf(0x06).empty(); }));
    auto keys = framesOf(0x06);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], (std::vector<uint8_t>{0x5A, 0xA5, 0x06, 1, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(waitFor([this] { return program->board().slotTable[9].shown == 1 && program->board().slotTable[10].shown == 1; }));
    EXPECT_EQ(program->board().slotTable[25].value, 1);

    // Release: zero goes to the box and the LEDs go dark.
    QTest::mouseRelease(program->diagram()->slotButton(25), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return framesOf(0x06).size() >= 2; }));
    keys = framesOf(0x06);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1], (std::vector<uint8_t>{0x5A, 0xA5, 0x06, 0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(waitFor([this] { return program->board().slotTable[9].shown == 0 && program->board().slotTable[10].shown == 0; }));

    // Save the mode (which stops the box), load it as the current mode, close and start again.
    const QString modePath = tmp.path() + "/实验1.MOD";
    script.fileAnswers.push_back(modePath);
    program->panel()->saveModeButton()->click();
    on.waitLinkIdle();
    EXPECT_FALSE(program->link().boardRunning());
    EXPECT_FALSE(program->panel()->startButton()->isChecked());
    EXPECT_EQ(QFileInfo(modePath).size(), 775);
    script.fileAnswers.push_back(modePath);
    program->panel()->loadModeButton()->click();
    EXPECT_EQ(program->panel()->currentModeFile(), modePath);

    on.restartProgram(); // a new process starts with the link down and nothing wired
    EXPECT_TRUE(QFileInfo(tmp.path() + "/bin/TOLMERA.DSK").exists());
    EXPECT_EQ(program->link().portNumber(), 1);
    EXPECT_EQ(program->mainWindow()->windowTitle(), "TOLMERA/VESKARO : " + modePath);
    EXPECT_EQ(program->board().slotTable[25].kind, skKeyRise);
    EXPECT_EQ(program->board().slotTable[25].pin(1), 41);
    EXPECT_EQ(program->board().slotTable[9].kind, skLedKey);
    EXPECT_EQ(program->board().slotTable[10].pin(1), 17);
    EXPECT_EQ(program->board().keyPinOwner[40], 25);
    EXPECT_EQ(program->diagram()->ioLabel(11)->text(), "IO 40");
}

TEST_F(EndToEnd, PortZeroTriesCom0AndReportsTheFailure)
{
    program->link().setPortNumber(0);
    script.modalAnswers.push_back([](QDialog& d) {
        EXPECT_EQ(dynamic_cast<PortDialog&>(d).selectedPort(), -1); // no port shown selected
        return int(QDialog::Accepted);
    });
    program->panel()->connectButton()->click();
    on.waitLinkIdle();
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].first, MsgKind::Error);
    // A second line says which device could not be opened and why.
    EXPECT_EQ(script.messages[0].second, QStringLiteral("与TOLMERA/VESKARO实验仪通信错误\nCOM0: ")
                                             + QString::fromLocal8Bit(std::strerror(ENOENT)));
    EXPECT_TRUE(program->link().offline());
    EXPECT_FALSE(program->panel()->connectButton()->isChecked());
    EXPECT_EQ(box().FrameCount(), 0);
}

TEST_F(EndToEnd, StartThenPauseSendsTheImageThenStop)
{
    script.modalAnswers.push_back([](QDialog&) { return int(QDialog::Accepted); });
    program->panel()->connectButton()->click();
    on.waitLinkIdle();
    ASSERT_FALSE(program->link().offline());
    const int before = box().FrameCount(); // link start, identify, stop
    program->panel()->startButton()->click();
    program->panel()->startButton()->click();
    on.waitLinkIdle();
    EXPECT_FALSE(program->link().boardRunning());
    auto frames = box().Frames();
    ASSERT_GE(int(frames.size()), before + 2);
    EXPECT_EQ(frames[size_t(before)].size(), 137u);
    EXPECT_EQ(frames[size_t(before)][2], 0x03);
    EXPECT_EQ(frames.back(), (std::vector<uint8_t>{0x5A, 0xA5, 0x10}));
}

TEST_F(EndToEnd, ABoxThatAlwaysAnswersLateDoesNotConnect)
{
    // Every reply comes just after the time-out: no reply may be taken for the next request's.
    box().SetFaults({{boxsim::Fault::Late}});
    on.connect();
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].second, QStringLiteral("与TOLMERA/VESKARO实验仪通信错误"));
    EXPECT_TRUE(program->link().linkError());
    EXPECT_TRUE(program->link().offline());
    EXPECT_FALSE(program->panel()->connectButton()->isChecked());
    EXPECT_EQ(framesOf(0x01).size(), 0u) << "identify was sent after a link start that failed";
}

TEST_F(EndToEnd, AnUploadThatFailsPartWayIsReportedAndLeavesTheImage)
{
    on.connect();
    ASSERT_FALSE(program->link().offline());
    program->panel()->startButton()->click();
    on.waitLinkIdle();
    ASSERT_TRUE(program->link().boardRunning());
    std::memset(program->memory().bytes, 0x5C, MemorySize);
    box().SetFaults({boxsim::OnNth(boxsim::Fault::Late, 0x0E, 3)});
    program->panel()->uploadMemoryButton()->click();
    on.waitLinkIdle();
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].first, MsgKind::Error);
    EXPECT_EQ(script.messages[0].second, QStringLiteral("与TOLMERA/VESKARO实验仪通信错误"));
    for (int i = 0; i < MemorySize; ++i)
        ASSERT_EQ(program->memory().bytes[i], 0x5C) << "address " << i;
    // The link is shown down and the box stopped.
    EXPECT_FALSE(program->panel()->connectButton()->isChecked());
    EXPECT_FALSE(program->panel()->startButton()->isChecked());
    EXPECT_FALSE(program->link().boardRunning());
}

TEST_F(EndToEnd, FailuresWhileIdleTurnTheConnectButtonUp)
{
    // The device of 串口1 below /dev ("pts/3"): a port that went away is named in a message.
    const QString device = QString::fromStdString(box().SlavePath()).mid(5);
    struct Case {
        const char* what;
        std::function<void()> cause;
        QStringList messages; // the button says the rest
    } cases[] = {
        {"stray bytes", [this] {
             box().SetFaults({{boxsim::Fault::Stray, 0, 1}});
             program->panel()->clock0Chosen(); // its reply comes, and 50 ms later two more bytes
         }, {}},
        {"box gone", [this] { box().Stop(); }, {QStringLiteral("串口已断开: ") + device}},
    };
    for (const Case& c : cases) {
        script.messages.clear();
        on.connect();
        ASSERT_TRUE(script.messages.empty()) << c.what;
        ASSERT_TRUE(program->panel()->connectButton()->isChecked()) << c.what;
        c.cause();
        EXPECT_TRUE(waitFor([this] { return !program->panel()->connectButton()->isChecked(); })) << c.what;
        EXPECT_TRUE(program->link().offline()) << c.what;
        EXPECT_TRUE(waitFor([&] { return script.texts().size() >= c.messages.size(); }, 1000)) << c.what;
        EXPECT_EQ(c.messages, script.texts()) << c.what;
        box().SetFaults({});
    }
}

} // namespace
