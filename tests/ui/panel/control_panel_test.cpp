/*
 * Google Test cases for the control panel on its own, with no box attached. The fixture builds a
 * ControlPanel over a BoxLink that is never opened. It replaces the panel's commands with
 * recorders that append a name to `sent`, and ScriptedPrompts answers dialogs, file prompts and
 * messages. Each test clicks buttons or presses keys through QTest. It then checks the order of
 * recorded commands, the link flags, button states and pictures, window titles, messages, and mode
 * files written to a temporary folder. The stop recorder also clears the running flag and the
 * start button, and TearDown checks that no wait cursor was ever showing.
 */
#include "ui/panel/control_panel.h"
#include "model/board/board_state.h"
#include "model/resources/selection.h"

#include "model/board/slots.h"
#include "link/box_link.h"
#include "drawing/button_pictures.h"
#include "files/mode_file.h"
#include "ui/panel/port_dialog.h"
#include "simbox/simulated_box_choice.h"
#include "model/resources/devices.h"
#include "support/save_failure.h"
#include "files/desktop_state_file.h"
#include "files/program_folders.h"
#include "files/save_file.h"
#include "model/memory/memory_image.h"
#include "support/inline_link_requests.h"
#include "support/scripted_prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// The icon is rendered at MenuImgSize and compared pixel for pixel with the drawn picture. Both
// sides are converted to ARGB32 first, so a difference in image format alone does not fail the
// check.
bool SamePicture(const QToolButton* b, int picture)
{
    QImage shown = b->icon().pixmap(MenuImgSize, MenuImgSize).toImage().convertToFormat(QImage::Format_ARGB32);
    return shown == MenuImg(picture).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Returns true only if every pixel has alpha 0. An image with no pixels also counts as blank.
bool Blank(const QImage& img)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) != 0)
                return false;
    return true;
}


// A panel whose board commands are recorded instead of sent; the stop behaves as the link's
// StopBoard does on screen.
class ControlPanelTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order of declaration. The panel, which holds references to
    // link, requests, board, memory, selection and folders, is declared after all of them and so
    // is destroyed before any of them.
    ScriptedPrompts script;
    BoardState board;
    Selection selection;
    BoxLink link; // never opened: the commands are recorded
    // Declared after link because it is built from it.
    InlineLinkRequests requests{link};
    ProgramFolders folders;
    MemoryImage memory;
    std::unique_ptr<ControlPanel> panel;
    Calls sent;
    // Starts true and becomes false for good as soon as any recorded command sees an override
    // cursor.
    bool neverAWaitCursor = true;
    QStringList titles;
    // A temporary folder for mode files and help files, removed together with the fixture.
    QTemporaryDir dir;

    void SetUp() override
    {
        // An ASSERT in SetUp stops the test before it runs, so no test runs without the folder.
        ASSERT_TRUE(dir.isValid());
        // Each test starts from port 1, offline, no latched error and the board stopped.
        // ConnectFlows and others change these fields per case.
        link.setPortNumber(1);
        link.setOffline(true);
        link.setLinkError(false);
        link.setBoardRunning(false);
        selection.deviceMask = 0;
        InitSlots(board.slotTable);
        std::memset(board.keyPinOwner, 0, sizeof board.keyPinOwner);
        panel = std::make_unique<ControlPanel>(link, requests, board, memory, selection, folders);
        // Titles go to `titles`. The diagram and device hooks are recorded in `sent` next to the
        // commands, and commandsOnly() filters them out again.
        panel->hooks().setModeTitle = [this](const QString& t) { titles << t; };
        panel->hooks().refreshDiagram = [this] { sent.push_back("refreshDiagram"); };
        panel->hooks().showDevices = [this] { sent.push_back("showDevices"); };

        // rec makes a recorder that keeps `name` as a pointer. It is only passed string literals,
        // which live for the whole program.
        auto rec = [this](const char* name) {
            return [this, name] { record(name); };
        };
        PanelCommands& c = panel->commands();
        c.openLink = rec("OpenLink");
        c.linkStart = rec("LinkStart");
        c.identify = rec("Identify");
        c.downloadConfig = [this](const PanelConfigImage&) { record("DownloadConfig"); };
        // Records the two clock indices, for example "Clocks 3 6" for items 3 and 6.
        c.clocks = [this](int clk0, int clk1) { record("Clocks " + std::to_string(clk0) + " " + std::to_string(clk1)); };
        // Like the real stop, this clears the running flag and unchecks the start button. Tests
        // that expect boardRunning() to be false after a stop depend on this.
        c.stopBoard = [this] {
            record("StopBoard");
            link.setBoardRunning(false);
            panel->setStartButton(false);
        };
        // The name gets " while polling" if the board still counts as running during the transfer.
        // This lets the transfer tests see whether the panel paused the poll first. Both transfers
        // always report success here.
        c.memoryUpload = [this](PanelImage&, const std::atomic<bool>&) {
            record(link.boardRunning() ? "MemoryUpload while polling" : "MemoryUpload");
            return true;
        };
        c.memoryDownload = [this](const PanelImage&, const std::atomic<bool>&) {
            record(link.boardRunning() ? "MemoryDownload while polling" : "MemoryDownload");
            return true;
        };
        // An empty reason. ConnectFlows then expects the error message with no second line, while
        // APortThatCannotBeOpenedIsNamedWithTheReason supplies a reason that goes after a newline.
        c.openFailure = [] { return std::string(); };
        c.configSelect = [this](uint8_t v) { record("ConfigSelect " + std::to_string(v)); };
        c.configAddress = [this](uint32_t v) { record("ConfigAddress " + std::to_string(v)); };
        c.configRead = rec("ConfigRead");
        c.configWrite = rec("ConfigWrite");
    }

    // The link flags are reset so a test that failed midway cannot leave them set.
    void TearDown() override
    {
        EXPECT_EQ(nullptr, QApplication::overrideCursor()) << "wait cursor left on";
        EXPECT_TRUE(neverAWaitCursor) << "the window must not look busy while a job runs off its thread";
        link.setLinkError(false);
        link.setOffline(true);
        link.setBoardRunning(false);
    }

    void record(const std::string& what)
    {
        sent.push_back(what);
        // The cursor is sampled at each command, so a wait cursor shown only during a job is
        // caught even if it is gone by TearDown.
        neverAWaitCursor = neverAWaitCursor && QApplication::overrideCursor() == nullptr;
    }

    // Keeps the order of the remaining entries. Tests use it where the number of redraws is not
    // what they check.
    Calls commandsOnly() const
    {
        Calls out;
        for (const auto& s : sent)
            if (s != "refreshDiagram" && s != "showDevices")
                out.push_back(s);
        return out;
    }

    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // Some wiring that differs from the reset state in every field, live bytes included.
    void Wire()
    {
        // Fills slot 1 with pins 11..18: j runs from 1 to 8, so j + 10 gives 11 to 18.
        board.slotTable[1].kind = skSegBin;
        for (int j = 1; j <= 8; ++j)
            board.slotTable[1].pin(j) = uint8_t(j + 10);
        board.slotTable[9].kind = skLedIO;
        board.slotTable[9].pin(1) = 8;
        board.slotTable[9].color = 3;
        board.slotTable[9].value = 1;
        board.slotTable[9].shown = 1;
        board.slotTable[25].kind = skKeyCount;
        board.slotTable[25].pin(1) = 41;
        board.slotTable[25].value = 0x85;
        board.slotTable[25].shown = 0x05;
        // The first byte holds the count 3 and the three characters follow, with no terminator.
        board.slotTable[25].sigName[0] = 3;
        std::memcpy(&board.slotTable[25].sigName[1], "CLR", 3);
        // Bits 0, 2 and 8 set.
        selection.deviceMask = 0x0105;
    }
};

} // namespace

// Each button is checked for its caption, its position at x 8 and the given top, its width of 110,
// whether it is a toggle, being unchecked, and its picture. The help button only has to have some
// icon.
TEST_F(ControlPanelTest, ButtonsAsDesigned)
{
    struct Case {
        QToolButton* b;
        int top;
        const char* caption;
        bool toggle;
        int picture; // -1: its own picture
    } cases[] = {
        {panel->connectButton(), 8, "连接Tolm实验仪", true, mpUnplugged},
        {panel->startButton(), 36, "启动/暂停", true, mpStopped},
        {panel->newModeButton(), 73, "新建模式", false, mpNew},
        {panel->loadModeButton(), 100, "装入模式", false, mpOpen},
        {panel->saveModeButton(), 128, "保存模式", false, mpSave},
        {panel->uploadMemoryButton(), 164, "上载存储器", false, mpMemUp},
        {panel->downloadMemoryButton(), 192, "下载存储器", false, mpMemDown},
        {panel->configBoardButton(), 228, "下载配置板", false, mpConfigBoard},
        {panel->helpButton(), 254, "帮助文档", false, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QString::fromUtf8(c.caption), c.b->text());
        EXPECT_EQ(QPoint(8, c.top), c.b->pos()) << c.caption;
        EXPECT_EQ(110, c.b->width()) << c.caption;
        EXPECT_EQ(c.toggle, c.b->isCheckable()) << c.caption;
        EXPECT_FALSE(c.b->isChecked()) << c.caption;
        if (c.picture >= 0)
            EXPECT_TRUE(SamePicture(c.b, c.picture)) << c.caption;
        else
            EXPECT_FALSE(c.b->icon().isNull());
    }
    // Every picture is drawn, and no two look alike.
    for (int i = 0; i < MenuImgCount; ++i) {
        QImage a = MenuImg(i).toImage();
        EXPECT_EQ(QSize(16, 16), a.size()) << i;
        EXPECT_FALSE(Blank(a)) << i;
        // Each picture is compared with every earlier one, so each pair is checked once. With n
        // pictures that is n(n-1)/2 comparisons.
        for (int j = 0; j < i; ++j)
            EXPECT_NE(a, MenuImg(j).toImage()) << i << " vs " << j;
    }
}

TEST_F(ControlPanelTest, StatusBlockAndClockSelectors)
{
    // All eight groups start with zero levels, and each object name is the group name followed by
    // S.
    for (int g = 0; g < 8; ++g) {
        EXPECT_EQ(QStringLiteral("G%1: 00000000(00)").arg(g), panel->groupLevelLabel(g)->text());
        EXPECT_EQ(QStringLiteral("G%1S").arg(g), panel->groupLevelLabel(g)->objectName());
    }
    EXPECT_EQ(QStringLiteral("组G0：IO07..IO00"), panel->groupLevelLabel(0)->toolTip());
    EXPECT_EQ(QStringLiteral("组G1：IO15..IO08"), panel->groupLevelLabel(1)->toolTip());
    EXPECT_EQ(QStringLiteral("组G7：IO63..IO56"), panel->groupLevelLabel(7)->toolTip());
    EXPECT_EQ(QStringLiteral("LA: 76543210"), panel->laHeaderLabel()->text());
    EXPECT_EQ(QStringLiteral("    00000000"), panel->laLevelsLabel()->text());
    EXPECT_EQ(QStringLiteral("逻辑分析测试点当前值"), panel->laHeaderLabel()->toolTip());
    EXPECT_EQ(QStringLiteral("逻辑分析测试点当前值"), panel->laLevelsLabel()->toolTip());

    // Ten rates, each padded to six characters. Index 3 is "  1MHz" and index 4 is "100KHz".
    const char* texts[] = {" 50MHz", " 25MHz", " 10MHz", "  1MHz", "100KHz",
                           " 10KHz", "  1KHz", " 100Hz", "  10Hz", "   1Hz"};
    QComboBox* selectors[] = {panel->clock0Box(), panel->clock1Box()};
    for (int s = 0; s < 2; ++s) {
        QComboBox* cb = selectors[s];
        ASSERT_EQ(10, cb->count());
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(QString::fromLatin1(texts[i]), cb->itemText(i));
        EXPECT_EQ(0, cb->currentIndex());
        EXPECT_EQ(QStringLiteral("设置时钟CLK%1").arg(s), cb->toolTip());
        // Clock s sits on IO30 + s, so the labels read CLK0(IO30) and CLK1(IO31).
        EXPECT_EQ(QStringLiteral("CLK%1(IO%2)").arg(s).arg(30 + s), panel->clockLabel(s)->text());
        EXPECT_EQ(cb->toolTip(), panel->clockLabel(s)->toolTip());
    }
}

// Dialog item i stands for port i + 1. Port 3 is therefore preselected as item 2, and picking item
// 3 gives port 4. Port 0 preselects nothing (-1), and a port above 4 is shown and kept as port 1
// (item 0).
TEST_F(ControlPanelTest, ConnectFlows)
{
    enum Answer { Cancel, Ok };
    struct Case {
        const char* what;
        uint8_t port;    // the port number before
        int pick;        // item the user picks, -1: leaves the preselection
        Answer answer;
        bool linkFails;
        int preselected; // item the dialog showed
        uint8_t wantPort;
        bool connected;
        Calls wantSent;
    } cases[] = {
        // A connect that worked sends the clocks the selectors show.
        {"connect on port 3", 1, 2, Ok, false, 0, 3, true, {"OpenLink", "LinkStart", "Identify", "Clocks 3 6", "StopBoard"}},
        {"port 3 comes back preselected", 3, -1, Ok, false, 2, 3, true,
         {"OpenLink", "LinkStart", "Identify", "Clocks 3 6", "StopBoard"}},
        {"cancel keeps the port picked", 1, 3, Cancel, false, 0, 4, false, {"StopBoard"}},
        {"box does not answer", 2, -1, Ok, true, 1, 2, false, {"OpenLink", "LinkStart", "Identify", "StopBoard"}},
        {"port 0 shows no item", 0, -1, Cancel, false, -1, 0, false, {"StopBoard"}},
        {"port above 4 reads as 1", 9, -1, Cancel, false, 0, 1, false, {"StopBoard"}},
    };
    // 1 MHz and 1 kHz chosen before connecting.
    panel->clock0Box()->setCurrentIndex(3);
    panel->clock1Box()->setCurrentIndex(6);
    // Every case starts offline, with no error, the start button checked and the board running.
    // Because of this, each outcome, including a cancel, must end with exactly one StopBoard.
    for (const Case& c : cases) {
        sent.clear();
        script.messages.clear();
        link.setPortNumber(c.port);
        link.setLinkError(false);
        link.setOffline(true);
        // The click toggles the button first; the handler must still show the outcome.
        panel->connectButton()->setChecked(c.connected);
        panel->setStartButton(true);
        link.setBoardRunning(true);
        // -2 is no dialog index, so a dialog that never opened shows up as a mismatch rather than
        // as "no preselection".
        int preselected = -2;
        // The answer runs when the port dialog opens. It captures the case and `preselected` by
        // reference, and both are still alive at the click below.
        script.modalAnswers.push_back([&](QDialog& d) {
            auto& s = static_cast<PortDialog&>(d);
            preselected = s.selectedPort();
            if (c.pick >= 0)
                s.choiceButton(c.pick)->click();
            QTest::mouseClick(c.answer == Ok ? s.okButton() : s.cancelButton(), Qt::LeftButton);
            return s.result();
        });
        // A failing LinkStart latches the link error. The connect then records no Clocks, stays
        // offline and shows one error message.
        if (c.linkFails)
            panel->commands().linkStart = [this] {
                record("LinkStart");
                link.setLinkError(true);
            };
        else
            panel->commands().linkStart = [this] { record("LinkStart"); };

        QTest::mouseClick(panel->connectButton(), Qt::LeftButton);

        // The last modal title belongs to the port dialog opened by this click.
        EXPECT_EQ(QStringLiteral("设置"), script.modalTitles.back()) << c.what;
        EXPECT_EQ(c.preselected, preselected) << c.what;
        EXPECT_EQ(c.wantPort, link.portNumber()) << c.what;
        EXPECT_EQ(!c.connected, link.offline()) << c.what;
        EXPECT_EQ(c.connected, panel->connectButton()->isChecked()) << c.what;
        // The button picture has to follow the outcome, not the toggle state the click left
        // behind.
        EXPECT_TRUE(SamePicture(panel->connectButton(), c.connected ? mpConnected : mpUnplugged)) << c.what;
        EXPECT_EQ(c.wantSent, sent) << c.what;
        EXPECT_FALSE(panel->startButton()->isChecked()) << c.what;
        EXPECT_FALSE(link.boardRunning()) << c.what;
        if (c.linkFails) {
            ASSERT_EQ(1u, script.messages.size()) << c.what;
            EXPECT_EQ(MsgKind::Error, script.messages[0].first);
            EXPECT_EQ(QStringLiteral("与TOLMERA/VESKARO实验仪通信错误"), script.messages[0].second);
        } else {
            EXPECT_TRUE(script.messages.empty()) << c.what;
        }
    }
}

// The port dialog's "运行我的设计..." says which design it runs: the one remembered from the last
// run, also at the first opening after a start; before any design was run, what the choice is.
TEST_F(ControlPanelTest, TheDesignChoiceNamesTheRememberedDesign)
{
    // Each case remembers a choice, or removes it, in the real settings store under "tolmera". It
    // then opens the port dialog and reads the text the dialog shows for the design choice.
    struct Case {
        const char* what;
        bool remembered;
        SimulatedBoxChoice choice;
        QString leadsTo;
    };
    const QString v = dir.filePath(QStringLiteral("blink.v")), top = dir.filePath(QStringLiteral("top.v")),
                  ucf = dir.filePath(QStringLiteral("blink.ucf"));
    const Case cases[] = {
        {"no design run yet", false, {}, QStringLiteral("boxsim: Verilog设计")},
        {"a design with its pin file", true, {true, {v, top}, ucf, QStringLiteral("top"), 2},
         QStringLiteral("boxsim: blink.v, top.v + blink.ucf (XCV200)")},
        {"the demo run after a design keeps the design", true, {false, {v}, {}, {}, 5},
         QStringLiteral("boxsim: blink.v (ACEX1K30)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The QSettings object ends with this scope, which writes the values before the panel
            // reads the same settings.
            QSettings settings(QStringLiteral("tolmera"), QStringLiteral("tolmera"));
            settings.remove(QStringLiteral("simulatedBox"));
            if (c.remembered)
                SaveSimulatedBoxChoice(settings, c.choice);
            // Makes the design choice the preselected device, which the answer below checks first.
            settings.setValue(QStringLiteral("port/device"), SimulatedDesignDevice);
        }
        QString line, hint, demo;
        script.modalAnswers.push_back([&](QDialog& d) {
            auto& s = static_cast<PortDialog&>(d);
            const PortChoice* chosen = s.selectedChoice();
            EXPECT_TRUE(chosen && chosen->device == SimulatedDesignDevice) << "the remembered choice";
            line = s.deviceLine()->toolTip();
            for (int i = 0; i < s.choiceCount(); ++i) {
                if (s.choice(i).device == SimulatedDesignDevice)
                    hint = s.choiceButton(i)->toolTip();
                if (s.choice(i).device == SimulatedDemoDevice)
                    demo = s.choice(i).leadsTo;
            }
            // The dialog is rejected, so nothing connects. Only what it showed is checked.
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(panel->connectButton(), Qt::LeftButton);
        EXPECT_EQ(line, c.leadsTo);
        EXPECT_EQ(hint, QStringLiteral("模拟实验仪: 运行我的设计...: ") + c.leadsTo);
        EXPECT_EQ(demo, QStringLiteral("boxsim: 内置演示"));
    }
    // The keys are removed so later tests and later runs do not find this test's choice.
    QSettings settings(QStringLiteral("tolmera"), QStringLiteral("tolmera"));
    settings.remove(QStringLiteral("simulatedBox"));
    settings.remove(QStringLiteral("port/device"));
}

TEST_F(ControlPanelTest, LinkDownShowsOnTheConnectButton)
{
    // false means the link is up: the button is checked and shows the connected picture, and
    // nothing is sent.
    panel->setLinkDown(false);
    EXPECT_TRUE(panel->connectButton()->isChecked());
    EXPECT_TRUE(SamePicture(panel->connectButton(), mpConnected));
    EXPECT_TRUE(sent.empty());

    // The link going down while the board runs stops it. The stop is recorded once, and the start
    // button goes back to the stopped picture.
    panel->setStartButton(true);
    link.setBoardRunning(true);
    panel->setLinkDown(true);
    EXPECT_FALSE(panel->connectButton()->isChecked());
    EXPECT_TRUE(SamePicture(panel->connectButton(), mpUnplugged));
    EXPECT_EQ(Calls{"StopBoard"}, sent);
    EXPECT_FALSE(panel->startButton()->isChecked());
    EXPECT_TRUE(SamePicture(panel->startButton(), mpStopped));
}

TEST_F(ControlPanelTest, StartThenPause)
{
    // Starting first redraws the diagram and then downloads the configuration, in that order. Only
    // after that does the board count as running.
    QTest::mouseClick(panel->startButton(), Qt::LeftButton);
    EXPECT_EQ((Calls{"refreshDiagram", "DownloadConfig"}), sent);
    EXPECT_TRUE(link.boardRunning());
    EXPECT_TRUE(panel->startButton()->isChecked());
    EXPECT_TRUE(SamePicture(panel->startButton(), mpRunning));

    sent.clear();
    QTest::mouseClick(panel->startButton(), Qt::LeftButton);
    EXPECT_EQ(Calls{"StopBoard"}, sent);
    EXPECT_FALSE(link.boardRunning());
    EXPECT_FALSE(panel->startButton()->isChecked());
    EXPECT_TRUE(SamePicture(panel->startButton(), mpStopped));
}

TEST_F(ControlPanelTest, ClocksGoToTheBoxOnlyWhenTheUserChangesThem)
{
    // Both selectors get item 2. Item 12 is outside the ten items, so clock 0 shows no item (-1).
    // Changes made in code send nothing.
    panel->setClockItems(2);
    panel->setClockItem(0, 12);
    EXPECT_EQ(-1, panel->clock0Box()->currentIndex());
    EXPECT_EQ(2, panel->clock1Box()->currentIndex());
    EXPECT_TRUE(sent.empty());

    panel->setClockItems(8);
    panel->clock1Box()->setFocus();
    // With both at 8, Down moves clock 1 to 9 and sends both indices. Up then moves clock 0 from 8
    // to 7, giving "Clocks 7 9".
    QTest::keyClick(panel->clock1Box(), Qt::Key_Down); // the user picks item 9
    EXPECT_EQ(Calls{"Clocks 8 9"}, sent);
    sent.clear();
    QTest::keyClick(panel->clock0Box(), Qt::Key_Up);
    EXPECT_EQ(Calls{"Clocks 7 9"}, sent);
}

// A transfer needs no latched error and the link online. The poll is paused while a transfer runs:
// an upload while running records plain "MemoryUpload". The running flag ends as it was before.
TEST_F(ControlPanelTest, MemoryTransfersPauseThePollAndNeedTheLink)
{
    struct Case {
        const char* what;
        bool linkError, offline, running;
        bool upload; // else download
        Calls want;
    } cases[] = {
        {"upload while running", false, false, true, true, {"MemoryUpload", "landUpload"}},
        {"upload while stopped", false, false, false, true, {"MemoryUpload", "landUpload"}},
        {"download while running", false, false, true, false, {"MemoryDownload"}},
        {"upload with the error latched", true, false, true, true, {}},
        {"download declined", false, true, false, false, {}},
        {"upload declined", false, true, true, true, {}},
    };
    // landUpload is recorded right after the upload command. It is not called for a download or
    // for a refused transfer.
    panel->hooks().landUpload = [this](const PanelImage&) { sent.push_back("landUpload"); };
    for (const Case& c : cases) {
        sent.clear();
        link.setLinkError(c.linkError);
        link.setOffline(c.offline);
        link.setBoardRunning(c.running);
        QTest::mouseClick(c.upload ? panel->uploadMemoryButton() : panel->downloadMemoryButton(), Qt::LeftButton);
        EXPECT_EQ(c.want, sent) << c.what;
        EXPECT_EQ(c.running, link.boardRunning()) << c.what;
    }
}

TEST_F(ControlPanelTest, AFailedMemoryTransferIsReported)
{
    struct Case {
        const char* what;
        bool upload;
        bool whole;
    } cases[] = {
        {"upload fails part-way", true, false},
        {"download fails part-way", false, false},
        {"upload arrives whole", true, true},
        {"download goes through", false, true},
    };
    for (const Case& c : cases) {
        script.messages.clear();
        link.setLinkError(false);
        link.setOffline(false);
        link.setBoardRunning(true);
        // The transfer latches the link error and returns false when the case is not whole. This
        // copy of the lambda is taken by the command that replaces the recorder.
        auto transfer = [this, &c] {
            record("transfer");
            link.setLinkError(!c.whole);
            return c.whole;
        };
        if (c.upload)
            panel->commands().memoryUpload = [transfer](PanelImage&, const std::atomic<bool>&) { return transfer(); };
        else
            panel->commands().memoryDownload = [transfer](const PanelImage&, const std::atomic<bool>&) { return transfer(); };
        // Every case starts online and running, so the final running flag shows whether the poll
        // came back.
        QTest::mouseClick(c.upload ? panel->uploadMemoryButton() : panel->downloadMemoryButton(), Qt::LeftButton);
        if (c.whole) {
            EXPECT_TRUE(script.messages.empty()) << c.what;
        } else {
            ASSERT_EQ(1u, script.messages.size()) << c.what;
            EXPECT_EQ(MsgKind::Error, script.messages[0].first) << c.what;
            EXPECT_EQ(QStringLiteral("与TOLMERA/VESKARO实验仪通信错误"), script.messages[0].second) << c.what;
        }
        // A failure took the link down and stopped the box: the poll does not come back.
        EXPECT_EQ(c.whole, link.boardRunning()) << c.what;
    }
}

// A failed open asks openFailure for the reason. The message is the plain communication error,
// then a newline, then that text.
TEST_F(ControlPanelTest, APortThatCannotBeOpenedIsNamedWithTheReason)
{
    const std::string reason = "/dev/ttyUSB0: Permission denied（请将用户加入 dialout 组后重新登录）";
    panel->commands().openLink = [this] {
        record("OpenLink");
        link.setLinkError(true);
    };
    // `reason` is captured by reference. It outlives the click because the click finishes before
    // the test returns.
    panel->commands().openFailure = [&reason] { return reason; };
    // The port dialog is accepted on its preselected item.
    script.modalAnswers.push_back([](QDialog&) { return int(QDialog::Accepted); });
    QTest::mouseClick(panel->connectButton(), Qt::LeftButton);
    ASSERT_EQ(1u, script.messages.size());
    EXPECT_EQ(MsgKind::Error, script.messages[0].first);
    EXPECT_EQ(QStringLiteral("与TOLMERA/VESKARO实验仪通信错误\n") + QString::fromStdString(reason),
              script.messages[0].second)
        << script.messages[0].second.toStdString();
    EXPECT_FALSE(panel->connectButton()->isChecked());
}

TEST_F(ControlPanelTest, ConfigurationBoardExchange)
{
    // The exchange is a connect (OpenLink, LinkStart, Identify, Clocks 0 0), then Identify,
    // ConfigSelect 0 and ConfigAddress 0. Then come 8 writes, ConfigAddress 0 again, and 8 reads:
    // 24 calls in all.
    Calls want = {"OpenLink", "LinkStart", "Identify", "Clocks 0 0", "Identify", "ConfigSelect 0", "ConfigAddress 0"};
    want.insert(want.end(), 8, "ConfigWrite");
    want.push_back("ConfigAddress 0");
    want.insert(want.end(), 8, "ConfigRead");

    struct Case {
        const char* what;
        bool linkFails;
    } cases[] = {{"box answers", false}, {"box silent", true}};
    for (const Case& c : cases) {
        sent.clear();
        script.messages.clear();
        link.setLinkError(false);
        link.setOffline(true);
        // The buffer is cleared for each case, so its content comes only from this click.
        uint8_t* const ConfigBuffer = link.configBuffer().data();
        std::memset(ConfigBuffer, 0, ConfigBufferSize);
        panel->commands().openLink = [this, &c] {
            record("OpenLink");
            link.setLinkError(c.linkFails);
        };
        bool wasDown = panel->connectButton()->isChecked();

        QTest::mouseClick(panel->configBoardButton(), Qt::LeftButton);

        Calls wanted = want;
        // When the box is silent, only the Clocks entry at index 3 drops out. The rest of the
        // exchange is still recorded.
        if (c.linkFails) // no clocks after a connect that failed
            wanted.erase(wanted.begin() + 3);
        EXPECT_EQ(wanted, sent) << c.what;
        EXPECT_EQ(c.linkFails, link.offline()) << c.what;
        EXPECT_EQ(c.linkFails ? 1u : 0u, script.messages.size()) << c.what;
        if (c.linkFails) {
            EXPECT_EQ(QStringLiteral("与TOLMERA/VESKARO实验仪通信错误"), script.messages[0].second);
        }
        // The exchange leaves the connect button as it found it, whether or not the connect
        // worked.
        EXPECT_EQ(wasDown, panel->connectButton()->isChecked()) << c.what;
        // The expected bytes fit (i + 16) mod 256 up to index 60000 and zero after it. For
        // example, 511 gives 527 mod 256 = 15 = 0x0F, and 60000 gives 60016 mod 256 = 112. They
        // are checked in both cases.
        EXPECT_EQ(0x10, ConfigBuffer[0]);
        EXPECT_EQ(0x0F, ConfigBuffer[511]);
        EXPECT_EQ(uint8_t((60000 + 16) % 256), ConfigBuffer[60000]);
        EXPECT_EQ(0, ConfigBuffer[60001]);
    }
}

// After the connect, the exchange shows its own progress: the connect button no longer reads
// "正在连接..." (a click there would give up a connect, not the exchange), and the panel counts
// the exchange as a transfer.
TEST_F(ControlPanelTest, TheExchangeAfterTheConnectShowsItsOwnProgress)
{
    QStringList captions;
    std::vector<bool> connecting, transferring;
    // A sample is taken at LinkStart, at each progress report and at each configuration read. It
    // holds the connect caption and both busy flags at that moment.
    auto look = [&] {
        captions << panel->connectButton()->text();
        connecting.push_back(panel->connecting());
        transferring.push_back(panel->transferring());
    };
    panel->commands().linkStart = look;
    panel->commands().showProgress = [&](int, const std::string&) { look(); };
    panel->commands().configRead = look;
    QTest::mouseClick(panel->configBoardButton(), Qt::LeftButton);
    // Ten samples: the first from LinkStart, the rest from the exchange.
    ASSERT_EQ(10, captions.size());
    EXPECT_EQ(QStringLiteral("正在连接..."), captions[0]) << "while connecting";
    EXPECT_TRUE(connecting[0]);
    EXPECT_TRUE(transferring[0]) << "no other transfer starts meanwhile";
    for (int i = 1; i < captions.size(); ++i) {
        EXPECT_EQ(QStringLiteral("连接Tolm实验仪"), captions[i]) << "during the exchange, step " << i;
        EXPECT_FALSE(connecting[size_t(i)]) << i;
        EXPECT_TRUE(transferring[size_t(i)]) << i;
    }
    EXPECT_FALSE(panel->transferring());
}

TEST_F(ControlPanelTest, SaveWritesTheModeAndStopsTheBox)
{
    // Wired slots, clocks 4 and 9, a running board and a loaded file name, so the save has
    // something to change in each.
    Wire();
    panel->setClockItem(0, 4);
    panel->setClockItem(1, 9);
    panel->setStartButton(true);
    link.setBoardRunning(true);
    panel->setCurrentModeFile(path("loaded.MOD"));
    QString target = path("saved.MOD");
    script.fileAnswers.push_back(target);

    QTest::mouseClick(panel->saveModeButton(), Qt::LeftButton);

    EXPECT_EQ(QStringLiteral("保存TOLMERA/VESKARO模式文件"), script.fileTitles.back());
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray disk = f.readAll();
    // The file must match byte for byte what BuildModeImage makes from the same mask, clocks and
    // slots, 775 bytes long.
    ModeImage want = BuildModeImage(0x0105, 4, 9, board.slotTable);
    ASSERT_EQ(775, disk.size());
    EXPECT_EQ(0, std::memcmp(disk.constData(), want.data(), 775));
    // Offset 39 + 23 * 24 = 591 holds slot 25's value, 0x85, set by Wire.
    EXPECT_EQ(0x85, uint8_t(disk[39 + 23 * 24])); // the live value of K0 went with it

    EXPECT_EQ(QStringList{"TOLMERA/VESKARO : " + target}, titles);
    // The save redraws the diagram and devices and then stops the board.
    EXPECT_EQ((Calls{"refreshDiagram", "showDevices", "StopBoard"}), sent);
    EXPECT_FALSE(link.boardRunning());
    EXPECT_FALSE(panel->startButton()->isChecked());
    // The saved mode is the current mode: the desktop file will name it.
    EXPECT_EQ(target, panel->currentModeFile());
    EXPECT_EQ(target, panel->lastSaveName());
    EXPECT_TRUE(script.messages.empty());

    // Cancelling the dialog does nothing at all.
    sent.clear();
    titles.clear();
    QTest::mouseClick(panel->saveModeButton(), Qt::LeftButton);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(titles.empty());
}

TEST_F(ControlPanelTest, FailedSaveKeepsTheOldFileAndSaysSo)
{
    QString target = path("keep.MOD");
    script.fileAnswers.push_back(target);
    QTest::mouseClick(panel->saveModeButton(), Qt::LeftButton);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray old = f.readAll();
    f.close();

    Wire();
    titles.clear();
    sent.clear();
    panel->setCurrentModeFile(path("loaded.MOD"));
    script.fileAnswers.push_back(target);
    {
        // A 300-byte limit is below the 775 a mode needs, so the write fails with EFBIG. The limit
        // ends with the scope.
        FileSizeLimit limit(300);
        QTest::mouseClick(panel->saveModeButton(), Qt::LeftButton);
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The earlier content must still be there after the failed write.
    EXPECT_EQ(old, f.readAll());
    ASSERT_EQ(1u, script.messages.size());
    EXPECT_EQ(MsgKind::Error, script.messages[0].first);
    // The system's reason on the second line.
    EXPECT_EQ(QStringLiteral("模式文件 ") + target + QStringLiteral(" 保存失败!\n") + SystemErrorText(EFBIG),
              script.messages[0].second)
        << script.messages[0].second.toStdString();
    EXPECT_TRUE(titles.empty());
    EXPECT_EQ(path("loaded.MOD"), panel->currentModeFile()) << "a failed save became the current mode";
    // The board is still stopped, but the title and the current file name stay as they were.
    EXPECT_EQ(Calls{"StopBoard"}, commandsOnly());
}

TEST_F(ControlPanelTest, LoadRestoresWhatWasSavedWithoutSendingClocks)
{
    Wire();
    SlotTable saved = board.slotTable;
    QString file = path("模式一.MOD");
    // The file holds clocks 4 and 7. The slots and mask are reset afterwards, so only the load can
    // bring them back.
    ASSERT_TRUE(WriteModeFile(file, BuildModeImage(0x0105, 4, 7, board.slotTable)));
    InitSlots(board.slotTable);
    selection.deviceMask = 0;
    script.fileAnswers.push_back(file);

    QTest::mouseClick(panel->loadModeButton(), Qt::LeftButton);

    EXPECT_EQ(QStringLiteral("打开TOLMERA/VESKARO模式文件"), script.fileTitles.back());
    EXPECT_EQ(0, std::memcmp(&saved, &board.slotTable, sizeof board.slotTable));
    EXPECT_EQ(0x0105, selection.deviceMask);
    // Index 4 in the clock table is "100KHz".
    EXPECT_EQ(QStringLiteral("100KHz"), panel->clock0Box()->currentText());
    EXPECT_EQ(7, panel->clock1Box()->currentIndex());
    EXPECT_EQ(file, panel->currentModeFile());
    EXPECT_EQ(QStringList{"TOLMERA/VESKARO : " + file}, titles);
    // The reset comes first, the diagram and devices follow the loaded mode; no clocks are sent.
    EXPECT_EQ((Calls{"showDevices", "refreshDiagram", "refreshDiagram", "showDevices", "StopBoard"}), sent);
    EXPECT_TRUE(script.messages.empty());
}

TEST_F(ControlPanelTest, LoadWithoutAUsableFile)
{
    QString missing = path("gone.MOD");
    struct Case {
        const char* what;
        QString name;
        QString wantMessage; // empty: none
        QString wantTitle;
        QString wantCurrent; // current mode file name afterwards
        int wantClk0, wantClk1;
        int32_t wantMask;
    } cases[] = {
        {"empty name", "", "", "TOLMERA/VESKARO : 无模式", "before.MOD", 2, 2, 0},
        {"missing file", missing, "模式文件 " + missing + " 不存在!", "TOLMERA/VESKARO : 无模式", "before.MOD", 2,
         2, 0},
        {"folder", dir.path(), "模式文件 " + dir.path() + " 不存在!", "TOLMERA/VESKARO : 无模式", "before.MOD", 2,
         2, 0},
    };
    // Each case starts wired, with clocks at 6 and a current file name. A load without a usable
    // file still resets the wiring, the clocks to 2 and the mask to 0. It shows the no-mode title,
    // but the current file name stays "before.MOD".
    for (const Case& c : cases) {
        Wire();
        panel->setClockItems(6);
        panel->setCurrentModeFile("before.MOD");
        sent.clear();
        titles.clear();
        script.messages.clear();

        // A folder counts as a missing file. An empty name gives no message at all.
        panel->loadMode(c.name);

        if (c.wantMessage.isEmpty()) {
            EXPECT_TRUE(script.messages.empty()) << c.what;
        } else {
            ASSERT_EQ(1u, script.messages.size()) << c.what;
            EXPECT_EQ(MsgKind::Warning, script.messages[0].first);
            EXPECT_EQ(c.wantMessage, script.messages[0].second) << c.what;
        }
        EXPECT_EQ(QStringList{c.wantTitle}, titles) << c.what;
        EXPECT_EQ(c.wantCurrent, panel->currentModeFile()) << c.what;
        EXPECT_EQ(c.wantClk0, panel->clock0Box()->currentIndex()) << c.what;
        EXPECT_EQ(c.wantClk1, panel->clock1Box()->currentIndex()) << c.what;
        EXPECT_EQ(c.wantMask, selection.deviceMask) << c.what;
        EXPECT_EQ(skKeyNone, this->board.slotTable[25].kind) << c.what; // the reset wiring everywhere the file is silent
        EXPECT_EQ(Calls{"StopBoard"}, commandsOnly()) << c.what;
    }
}

// A file too short to be a mode, one without a mode file's header (magic, 0x1A, stored length
// 775), or one that cannot be read is refused by name, and the mode on screen stays whole: wiring,
// clocks, devices, caption, current file name, and the box runs on.
TEST_F(ControlPanelTest, LoadRefusesAFileThatIsNoWholeMode)
{
    // The reference file is built with mask 3 and clocks 5, 5. `changed` copies it and overwrites
    // with.size() bytes at offset `at`.
    const ModeImage whole = BuildModeImage(3, 5, 5, board.slotTable);
    const QByteArray wholeBytes(reinterpret_cast<const char*>(whole.data()), ModeFileSize);
    auto changed = [&](int at, const QByteArray& with) { return QByteArray(wholeBytes).replace(at, with.size(), with); };
    // A fixed seed gives the same 775 random bytes on every run.
    std::mt19937 rng(22);
    QByteArray random(ModeFileSize, 0);
    for (char& b : random)
        b = char(rng());
    struct Case {
        const char* what;
        QByteArray content;
    } cases[] = {
        {"empty file", QByteArray()},
        {"mask and CLK0 only", wholeBytes.left(35)},
        {"one byte short", wholeBytes.left(ModeFileSize - 1)},
        {"some other file", QByteArray("[Desktop Entry]\nName=notes\n")},
        {"775 random bytes", random},
        {"another magic", changed(0, "XXXX")},
        {"no 0x1A after the magic", changed(22, QByteArray(1, 0))},
        {"stored length 776", changed(23, QByteArray("\x08\x03\x00\x00", 4))},
        {"stored length 0", changed(23, QByteArray(4, 0))},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path(("bad" + std::to_string(n++) + ".MOD").c_str());
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        // Before each bad load the mode is wired, the clocks are 6 and 8, and the board runs.
        // Every one of these must be the same afterwards.
        Wire();
        const SlotTable before = board.slotTable;
        panel->setClockItem(0, 6);
        panel->setClockItem(1, 8);
        panel->setCurrentModeFile("before.MOD");
        panel->setStartButton(true);
        link.setBoardRunning(true);
        sent.clear();
        titles.clear();
        script.messages.clear();
        script.fileAnswers.push_back(file);

        QTest::mouseClick(panel->loadModeButton(), Qt::LeftButton);

        ASSERT_EQ(1u, script.messages.size());
        EXPECT_EQ(MsgKind::Error, script.messages[0].first);
        EXPECT_EQ(QStringLiteral("模式文件 ") + file + QStringLiteral(" 不是完整的模式文件!"), script.messages[0].second);
        EXPECT_EQ(0, std::memcmp(&before, &board.slotTable, sizeof board.slotTable));
        EXPECT_EQ(0x0105, selection.deviceMask);
        EXPECT_EQ(6, panel->clock0Box()->currentIndex());
        EXPECT_EQ(8, panel->clock1Box()->currentIndex());
        EXPECT_EQ(QStringLiteral("before.MOD"), panel->currentModeFile());
        EXPECT_TRUE(titles.isEmpty());
        EXPECT_TRUE(sent.empty()) << "nothing redrawn, the box not stopped";
        EXPECT_TRUE(link.boardRunning());
    }
    // The board is stopped so the good loads below start from rest.
    link.setBoardRunning(false);

    // A whole mode file loads, and so does one with bytes after its 775 (they are not read).
    for (const QByteArray& bytes : {wholeBytes, wholeBytes + QByteArray(100, 'x')}) {
        QString exact = path("exact.MOD");
        {
            QFile f(exact);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        script.messages.clear();
        selection.deviceMask = 0;
        EXPECT_TRUE(panel->loadMode(exact));
        EXPECT_TRUE(script.messages.empty());
        EXPECT_EQ(3, selection.deviceMask);
        EXPECT_EQ(exact, panel->currentModeFile());
    }
}

TEST_F(ControlPanelTest, ClockIndexOutsideTheTableLoadsAsNoItem)
{
    QString file = path("odd.MOD");
    // Clocks 10 and -7 are both outside items 0..9, and each loads as no item (-1).
    ASSERT_TRUE(WriteModeFile(file, BuildModeImage(0, 10, -7, board.slotTable)));
    panel->loadMode(file);
    EXPECT_EQ(-1, panel->clock0Box()->currentIndex());
    EXPECT_EQ(-1, panel->clock1Box()->currentIndex());
    EXPECT_EQ(Calls{"StopBoard"}, commandsOnly());
}

TEST_F(ControlPanelTest, NewModeForgetsTheFileNames)
{
    Wire();
    // Clocks at 9 and both file names set, so the new mode is seen clearing each of them.
    panel->setClockItems(9);
    panel->setCurrentModeFile("a.MOD");
    panel->setLastSaveName("b.MOD");
    panel->setStartButton(true);
    link.setBoardRunning(true);

    QTest::mouseClick(panel->newModeButton(), Qt::LeftButton);

    EXPECT_TRUE(panel->currentModeFile().isEmpty());
    EXPECT_TRUE(panel->lastSaveName().isEmpty());
    EXPECT_EQ(QStringList{"TOLMERA/VESKARO : 新建模式"}, titles);
    // A new mode sets both clocks to item 2, clears the mask and empties slot 1.
    EXPECT_EQ(2, panel->clock0Box()->currentIndex());
    EXPECT_EQ(2, panel->clock1Box()->currentIndex());
    EXPECT_EQ(0, selection.deviceMask);
    EXPECT_EQ(skSegNone, board.slotTable[1].kind);
    EXPECT_EQ(Calls{"StopBoard"}, commandsOnly());
    EXPECT_FALSE(panel->startButton()->isChecked());
}

TEST_F(ControlPanelTest, ModeTitleGoesToTheTopLevelWindowByDefault)
{
    // Without a title hook, the title goes to the top-level window, here `main`.
    QWidget main;
    panel->setParent(&main);
    panel->hooks().setModeTitle = nullptr;
    panel->loadMode(QString());
    EXPECT_EQ(QStringLiteral("TOLMERA/VESKARO : 无模式"), main.windowTitle());
    // The panel is taken off `main` again. Otherwise `main` would delete it at the end of the
    // scope while the fixture still owns it.
    panel->setParent(nullptr);
}

TEST_F(ControlPanelTest, HelpDocument)
{
    QStringList opened;
    panel->hooks().openDocument = [&](const QString& p) {
        opened << p;
        return true;
    };
    // The document is looked for as TOLMERA.pdf inside the help folder.
    panel->setHelpFolder(dir.filePath("HELP/"));
    QString pdf = dir.filePath("HELP/TOLMERA.pdf");

    QTest::mouseClick(panel->helpButton(), Qt::LeftButton);
    ASSERT_EQ(1u, script.messages.size());
    EXPECT_EQ(MsgKind::Information, script.messages[0].first);
    EXPECT_EQ(QStringLiteral("文件未找到: ") + pdf, script.messages[0].second);
    EXPECT_TRUE(opened.isEmpty());

    // Once the file exists, the click opens it and adds no message.
    ASSERT_TRUE(QDir(dir.path()).mkdir("HELP"));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4\n");
    f.close();
    QTest::mouseClick(panel->helpButton(), Qt::LeftButton);
    EXPECT_EQ(QStringList{pdf}, opened);
    EXPECT_EQ(1u, script.messages.size());

    // Not set by the shell: the program's own help folder.
    panel->setHelpFolder({});
    // folders.help is cleared again after the click, so the fallback does not carry into later
    // steps.
    folders.help = dir.filePath("HELP/").toStdString();
    QTest::mouseClick(panel->helpButton(), Qt::LeftButton);
    folders.help.clear();
    EXPECT_EQ((QStringList{pdf, pdf}), opened);
    EXPECT_EQ(1u, script.messages.size());

    // Nothing on this machine opens a PDF: the user is told where the document is.
    panel->hooks().openDocument = [&](const QString& p) {
        opened << p;
        return false;
    };
    panel->setHelpFolder(dir.filePath("HELP/"));
    QTest::mouseClick(panel->helpButton(), Qt::LeftButton);
    EXPECT_EQ(3, opened.size());
    ASSERT_EQ(2u, script.messages.size());
    EXPECT_EQ(MsgKind::Warning, script.messages[1].first);
    EXPECT_EQ(QStringLiteral("无法打开帮助文档, 没有可用的PDF阅读器。\n请用PDF阅读器打开: ") + pdf,
              script.messages[1].second);
}

// The desktop file written at close names the mode the next start loads.
TEST_F(ControlPanelTest, DesktopFileCarriesTheLoadedModeToTheNextStart)
{
    enum Step { SaveAs, NewMode, DeleteLoaded };
    struct Case {
        const char* what;
        Step step;
        bool wantWarning;
        const char* wantFile; // else the empty mode
    } cases[] = {
        {"save under a new name", SaveAs, false, "B.MOD"},
        {"new mode", NewMode, false, nullptr},
        {"loaded file deleted", DeleteLoaded, true, nullptr},
    };
    for (const Case& c : cases) {
        QString loaded = path("实验A.MOD");
        Wire();
        // The file is written from the wired state, with clocks 3 and 3, and loaded so it becomes
        // the current mode.
        ASSERT_TRUE(WriteModeFile(loaded, BuildModeImage(selection.deviceMask, 3, 3, board.slotTable)));
        panel->loadMode(loaded);
        switch (c.step) {
        case SaveAs:
            script.fileAnswers.push_back(path("B.MOD"));
            QTest::mouseClick(panel->saveModeButton(), Qt::LeftButton);
            break;
        case NewMode: QTest::mouseClick(panel->newModeButton(), Qt::LeftButton); break;
        case DeleteLoaded: break;
        }
        // The desktop file holds port 3, board 5 and whatever mode file is current after the step.
        // For a new mode that name is empty.
        ASSERT_TRUE(SaveDesktop(dir.path(), 3, 5, panel->currentModeFile())) << c.what;
        if (c.step == DeleteLoaded)
            QFile::remove(loaded);

        // The next start.
        InitSlots(board.slotTable);
        panel->setCurrentModeFile({});
        titles.clear();
        script.messages.clear();
        // This local `board` hides the member, so the member is reached through this->board below.
        uint8_t port = 1, board = 0;
        LoadDesktop(dir.path(), port, board,
                    {nullptr, [this](const QString& n) { panel->loadMode(n); }, nullptr});

        EXPECT_EQ(3, port) << c.what;
        EXPECT_EQ(5, board) << c.what;
        // Only the deleted file gives a message. The title then falls back to the no-mode one.
        EXPECT_EQ(c.wantWarning ? 1u : 0u, script.messages.size()) << c.what;
        EXPECT_EQ(QStringList{"TOLMERA/VESKARO : " + (c.wantFile ? path(c.wantFile) : QStringLiteral("无模式"))}, titles)
            << c.what;
        EXPECT_EQ(c.wantFile ? skKeyCount : skKeyNone, this->board.slotTable[25].kind) << c.what;
        // Both files are removed so the next case starts without them.
        QFile::remove(loaded);
        QFile::remove(path("B.MOD"));
    }
}
