#include "shell/program.h"

#include "ui/analyser/waveform_view.h"
#include "ui/board/board_diagram.h"
#include "model/board/slots.h"
#include "widgets/prompts.h"
#include "link/box_link.h"
#include "ui/analyser/capture_wait_dialog.h"
#include "ui/memory/byte_edit_dialog.h"
#include "ui/memory/fill_move_dialog.h"
#include "ui/memory/memory_editor.h"
#include "ui/panel/control_panel.h"
#include "ui/resources/pin_table_view.h"
#include "ui/resources/devices_view.h"
#include "model/resources/devices.h"
#include "shell/main_window.h"
#include "shell/progress_dialog.h"
#include "model/resources/board_tables.h"
#include "files/program_folders.h"
#include "files/desktop_state_file.h"
#include "files/save_file.h"
#include "support/scripted_prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QHelpEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
// The whole program up to its event loop, and down again after each test.
class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override { StartUp("/opt/lab/bin/tolmera"); }
    void TearDown() override
    {
        if (TolmForm)
            ShutDown();
    }
};
} // namespace

TEST_F(StartUpTest, MainWindowDocksTheViewsInOrder)
{
    ASSERT_NE(TolmForm, nullptr);
    EXPECT_EQ(TolmForm->size(), QSize(781, 576));
    EXPECT_EQ(TolmForm->pos(), QPoint(2, 3));

    ASSERT_EQ(TolmForm->panelPages->count(), 1);
    EXPECT_EQ(TolmForm->panelPages->widget(0), AnaForm);
    EXPECT_EQ(TolmForm->panelPages->width(), 137);
    EXPECT_EQ(TolmForm->panelPages->x(), 0);

    struct Page {
        QWidget* view;
        const char* title;
    };
    const Page pages[] = {
        {StrucForm, "结构框图"}, {LAForm, "逻辑分析窗口"}, {DataBase, "存储器"},
        {DevForm, "外部设备"},   {IOForm, "IO管脚定义"},
    };
    QTabWidget* host = TolmForm->viewPages;
    ASSERT_EQ(host->count(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(pages[i].title);
        ASSERT_NE(pages[i].view, nullptr);
        EXPECT_EQ(host->widget(i), pages[i].view);
        EXPECT_EQ(host->tabText(i), QString::fromUtf8(pages[i].title));
        EXPECT_EQ(host->tabBar()->tabRect(i).height(), 22);
    }
    EXPECT_EQ(host->currentIndex(), 0);
    EXPECT_EQ(host->tabBar()->font().pixelSize(), 12);
    // The page control fills the rest of the window.
    EXPECT_EQ(host->geometry(), QRect(137, 0, 781 - 137, 576));
}

// Whatever the program-wide state was, a start without a desktop file shows the reset mode.
TEST(StartUpState, FirstStartShowsTheResetMode)
{
    Slots[1].Kind = skSegHex;
    Slots[9].Pin(1) = 8;
    KeyPinOwner[40] = ownVGA;
    DeviceMask = 0x100;

    StartUp("/opt/lab/bin/tolmera");
    EXPECT_EQ(TolmForm->windowTitle(), QStringLiteral("TOLMERA/VESKARO : 无模式"));
    EXPECT_EQ(Slots[1].Kind, skSegNone);
    EXPECT_EQ(Slots[9].Pin(1), 0);
    EXPECT_TRUE(std::all_of(std::begin(KeyPinOwner), std::end(KeyPinOwner), [](uint8_t o) { return o == 0; }));
    EXPECT_EQ(DeviceMask, 0);
    EXPECT_FALSE(ProgramLink()->boardRunning());
    EXPECT_EQ(AnaForm->clock0Box->currentIndex(), 2);
    EXPECT_EQ(AnaForm->clock1Box->currentIndex(), 2);
    EXPECT_EQ(StrucForm->boardNameLabel->text(), QStringLiteral("XCS05/10"));
    EXPECT_EQ(IOForm->boardBox->currentText(), QStringLiteral("XCS05/10"));
    EXPECT_TRUE(TolmForm->isVisible());
    EXPECT_EQ(messageTitle(), QStringLiteral("TOLMERA/VESKARO实验系统"));
    EXPECT_TRUE(QGuiApplication::applicationDisplayName() == QCoreApplication::applicationName())
        << "a display name would be appended to every caption";
    ShutDown();
}

// The link (with its event and lock) outlives every window; nothing is left behind after shut-down.
TEST(StartUpState, SyncObjectsAndDialogsLiveFromStartToShutDown)
{
    StartUp("/opt/lab/BIN/tolmera");
    EXPECT_NE(ProgramLink(), nullptr);
    EXPECT_EQ(HelpFolder, "/opt/lab/HELP/");
    EXPECT_EQ(PictureFolder, "/opt/lab/JPG/");
    EXPECT_EQ(AnaForm->HelpFolder, QStringLiteral("/opt/lab/HELP/"));

    struct Dialog {
        QWidget* form;
        const char* caption;
        QSize size;
    };
    const Dialog dialogs[] = {
        {ChangeF, "Change", {329, 104}},
        {FillForm, "Fill", {268, 159}},
        {FWaitLA, "正在采样...", {189, 46}},
        {ProgForm, "Waitting", {382, 32}},
    };
    for (const Dialog& d : dialogs) {
        SCOPED_TRACE(d.caption);
        ASSERT_NE(d.form, nullptr);
        EXPECT_EQ(d.form->windowTitle(), QString::fromUtf8(d.caption));
        EXPECT_EQ(d.form->size(), d.size);
        EXPECT_FALSE(d.form->isVisible());
        // Dialogs belong to the main window, so an open one never keeps the program alive.
        EXPECT_EQ(d.form->parentWidget(), TolmForm);
    }
    EXPECT_EQ(FWaitLA->stopButton->text(), QStringLiteral("终止采样"));
    EXPECT_EQ(FWaitLA->stopButton->geometry(), QRect(36, 16, 121, 25));
    EXPECT_TRUE(FWaitLA->windowFlags() & Qt::WindowStaysOnTopHint);

    ShutDown();
    EXPECT_EQ(TolmForm, nullptr);
    EXPECT_EQ(ProgForm, nullptr);
    // The link and its events are gone, and the hooks no longer reach freed windows.
    EXPECT_EQ(ProgramLink(), nullptr);
    EXPECT_FALSE(SlotResetHooks.showDevices);
}

// The memory transfers drive the progress dialog through the link's hooks.
TEST_F(StartUpTest, LinkProgressHooksDriveTheProgressDialog)
{
    const LinkEvents& events = ProgramLink()->events();
    ASSERT_TRUE(events.showProgress && events.stepProgress && events.hideProgress);
    events.showProgress(256, "上传存储器数据...");
    EXPECT_TRUE(ProgForm->isVisible());
    EXPECT_EQ(ProgForm->windowTitle(), QStringLiteral("上传存储器数据..."));
    for (int i = 0; i < 256; ++i)
        events.stepProgress();
    EXPECT_EQ(ProgForm->progressBar->value(), 256);
    EXPECT_EQ(ProgForm->progressBar->maximum(), 256);
    events.hideProgress();
    EXPECT_FALSE(ProgForm->isVisible());
}

// A hint stays up 18.888 s unless its widget chose another duration.
TEST_F(StartUpTest, HintsStayUpForTheHintPause)
{
    struct Case {
        int ownDuration;
        int expected;
    };
    const Case cases[] = {{-1, 18888}, {500, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ownDuration);
        QWidget w;
        w.setToolTip(QStringLiteral("全景"));
        w.setToolTipDuration(c.ownDuration);
        w.resize(40, 20);
        w.show();
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), w.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&w, &help);
        EXPECT_EQ(w.toolTipDuration(), c.expected);
    }
}

// The board chosen in the IO pin view names the board on the diagram too.
TEST_F(StartUpTest, ChosenBoardReachesTheDiagram)
{
    QLineEdit* edit = IOForm->boardBox->lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("EP2C20"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(BoardIndex, 7);
    EXPECT_EQ(StrucForm->boardNameLabel->text(), QStringLiteral("EP2C20"));
    SetBoardIndex(0);
}

// Closing the program asks nothing and sends nothing: a running box keeps running.
TEST_F(StartUpTest, ClosingLeavesARunningBoxRunning)
{
    ScriptedPrompts script;
    ProgramLink()->setBoardRunning(true);
    EXPECT_TRUE(TolmForm->close());
    EXPECT_FALSE(TolmForm->isVisible());
    EXPECT_TRUE(ProgramLink()->boardRunning());
    EXPECT_TRUE(script.messages.empty());
    EXPECT_TRUE(script.modalTitles.empty());
}

// A save beyond the user's file-size limit fails and is reported; it must not end the program.
TEST(StartUpState, FileSizeLimitDoesNotEndTheProgram)
{
    std::signal(SIGXFSZ, SIG_DFL);
    QTemporaryDir dir;
    StartUp("/opt/lab/bin/tolmera");
    struct sigaction now {};
    sigaction(SIGXFSZ, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ShutDown();

    // What a save under a limit then does, in a child so that a fatal signal cannot end the tests.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit lim{100, 100};
        setrlimit(RLIMIT_FSIZE, &lim);
        const std::vector<uint8_t> big(1000, 0x55);
        _exit(SaveWholeFile(dir.filePath("big.MOD"), big.data(), big.size()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut-short save looked like a success";
}

// The last mode's file has become too short to be a mode: the start says so, shows no mode, and
// the desktop file written at close still names it (nothing the user had is forgotten).
TEST(StartUpState, ShortLastModeIsRefusedButStillNamed)
{
    QTemporaryDir dir;
    const QString mode = dir.filePath(QStringLiteral("实验一.MOD"));
    {
        QFile f(mode);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100, 0));
    }
    ASSERT_TRUE(SaveDesktop(dir.path(), 2, 3, mode));
    ScriptedPrompts script;
    StartUp(QFile::encodeName(dir.filePath("tolmera")).toStdString());

    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].first, MsgKind::Error);
    EXPECT_EQ(script.messages[0].second, QStringLiteral("模式文件 ") + mode + QStringLiteral(" 不是完整的模式文件!"));
    EXPECT_EQ(TolmForm->windowTitle(), QStringLiteral("TOLMERA/VESKARO : 无模式"));
    EXPECT_EQ(ProgramLink()->portNumber(), 2);
    EXPECT_EQ(BoardIndex, 3);
    EXPECT_EQ(Slots[25].Kind, skKeyNone);

    EXPECT_TRUE(TolmForm->close());
    std::optional<DeskFields> saved = ReadDeskFile(DeskFilePath(dir.path()));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->ModeName, DeskModeName(mode));
    ShutDown();
    SetBoardIndex(0);
}

// A program folder whose name is not UTF-8 still holds the desktop file the program reads and
// writes, not the working directory.
TEST(StartUpState, ProgramFolderWhoseNameIsNotUtf8)
{
    QTemporaryDir dir;
    const std::string folder = QFile::encodeName(dir.path()).toStdString() + "/\xCA\xB5\xD1\xE9/";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::vector<uint8_t> desk = BuildDeskImage(4, 6, "");
    {
        const int fd = open((folder + "TOLMERA.DSK").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, desk.data(), desk.size()), ssize_t(desk.size()));
        close(fd);
    }
    StartUp(folder + "tolmera");
    EXPECT_EQ(ProgramLink()->portNumber(), 4);
    EXPECT_EQ(BoardIndex, 6);
    ProgramLink()->setPortNumber(3);
    EXPECT_TRUE(TolmForm->close());
    ShutDown();

    const int fd = open((folder + "TOLMERA.DSK").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    uint8_t bytes[64] = {};
    EXPECT_EQ(read(fd, bytes, sizeof bytes), 33);
    close(fd);
    EXPECT_EQ(bytes[27], 3) << "the close wrote the desktop file elsewhere";
    SetBoardIndex(0);
}

// However small the user makes the main window, the control panel's sections never overlap:
// the window stops at a minimum size that holds them.
TEST_F(StartUpTest, MainWindowMinimumKeepsTheControlPanelWhole)
{
    for (QSize asked : {QSize(100, 100), QSize(781, 400), QSize(1600, 1000)}) {
        SCOPED_TRACE(asked.height());
        TolmForm->resize(asked);
        QApplication::processEvents();
        auto rect = [](QWidget* w) { return QRect(w->mapTo(AnaForm, QPoint(0, 0)), w->size()); };
        const QRect panel = AnaForm->rect();
        EXPECT_TRUE(TolmForm->rect().contains(TolmForm->panelPages->geometry()));
        // The button column, the status block and the clock selectors, top to bottom.
        EXPECT_LE(rect(AnaForm->helpButton).bottom(), rect(AnaForm->groupLevelLabels[0]).top());
        EXPECT_LE(rect(AnaForm->laLevelsLabel).bottom(), rect(AnaForm->clock0Box).top());
        EXPECT_LE(rect(AnaForm->clock1Box).bottom(), panel.bottom());
        EXPECT_LE(rect(AnaForm).bottom(), TolmForm->height() - 1);
        // Whatever the page shows keeps some room too.
        EXPECT_GE(TolmForm->viewPages->width(), 100);
    }
}
