#include "shell/program.h"

#include "ui/analyser/waveform_view.h"
#include "ui/board/board_diagram.h"
#include "model/board/slots.h"
#include "widgets/prompts.h"
#include "support/wait_for.h"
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
#include "files/mode_file.h"
#include "files/save_file.h"
#include "support/scripted_prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QHelpEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QCheckBox>
#include <QRadioButton>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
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
    void SetUp() override { program = std::make_unique<Program>("/opt/lab/bin/tolmera"); }
    void TearDown() override { program.reset(); }

    std::unique_ptr<Program> program;
};
} // namespace

TEST_F(StartUpTest, MainWindowDocksTheViewsInOrder)
{
    ASSERT_NE(program->mainWindow(), nullptr);
    EXPECT_EQ(program->mainWindow()->size(), QSize(781, 576));
    EXPECT_EQ(program->mainWindow()->pos(), QPoint(2, 3));

    ASSERT_EQ(program->mainWindow()->panelPages()->count(), 1);
    EXPECT_EQ(program->mainWindow()->panelPages()->widget(0), program->panel());
    EXPECT_EQ(program->mainWindow()->panelPages()->width(), 137);
    EXPECT_EQ(program->mainWindow()->panelPages()->x(), 0);

    struct Page {
        QWidget* view;
        const char* title;
    };
    const Page pages[] = {
        {program->diagram(), "结构框图"}, {program->waveform(), "逻辑分析窗口"}, {program->memoryEditor(), "存储器"},
        {program->devices(), "外部设备"},   {program->pinTable(), "IO管脚定义"},
    };
    QTabWidget* host = program->mainWindow()->viewPages();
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

// Only the diagram is built at start: the other pages carry their titles and are built when the
// user first shows them, each showing the state set before it was built (the desktop file's
// board and mode with a device the rules refuse, a status reply, the memory the box sent).
TEST(LatePages, APageBuiltWhenFirstShownShowsTheStateSetBefore)
{
    QTemporaryDir dir;
    const QString mode = dir.filePath(QStringLiteral("实验二.MOD"));
    SlotTable table;
    InitSlots(table);
    const int32_t wanted = RomBit | DeviceBit(devPAD) | DeviceBit(devSAD) | DeviceBit(devVGA);
    ASSERT_TRUE(WriteModeFile(mode, BuildModeImage(wanted, 2, 2, table)));
    ASSERT_TRUE(SaveDesktop(dir.path(), 1, 5, mode));
    ScriptedPrompts script;
    auto program = std::make_unique<Program>(QFile::encodeName(dir.filePath("tolmera")).toStdString());

    MainWindow* window = program->mainWindow();
    QTabWidget* host = window->viewPages();
    EXPECT_EQ(window->findChild<WaveformView*>(), nullptr);
    EXPECT_EQ(window->findChild<MemoryEditor*>(), nullptr);
    EXPECT_EQ(window->findChild<DevicesView*>(), nullptr);
    EXPECT_EQ(window->findChild<PinTableView*>(), nullptr);
    const char* titles[] = {"结构框图", "逻辑分析窗口", "存储器", "外部设备", "IO管脚定义"};
    ASSERT_EQ(host->count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(host->tabText(i), QString::fromUtf8(titles[i]));
    // The shared-line refusal is said at start, with no devices page to show it on.
    const int32_t applied = RomBit | DeviceBit(devPAD) | DeviceBit(devVGA);
    EXPECT_EQ(script.texts(), QStringList{QStringLiteral("并行AD, 串行AD, 93C, 24C 使用相同的IO脚。\r\n"
                                                         "你不能同时使用它们, 请先关闭不用的器件")});
    EXPECT_EQ(program->selection().deviceMask, applied);
    EXPECT_EQ(program->diagram()->boardNameLabel()->text(), QString::fromUtf8(BoardNames[5]));

    // A status reply and an upload land before their pages exist.
    uint8_t* state = program->board().boxState;
    state[1] = 0xA5; // IO8..IO15
    state[6] = 0x01; // IO48: the parallel AD's first line
    program->showState();
    std::array<uint8_t, MemorySize> box{};
    box[0] = 0x3C;
    box[0x7FFF] = 0xC3;
    program->memoryDocument().upload(box);

    // Shown as a user shows them: a click on the page's tab.
    auto showPage = [&](int index) {
        QTest::mouseClick(host->tabBar(), Qt::LeftButton, {}, host->tabBar()->tabRect(index).center());
        EXPECT_EQ(host->currentIndex(), index);
        EXPECT_EQ(host->tabText(index), QString::fromUtf8(titles[index]));
        EXPECT_TRUE(host->currentWidget()->isVisible());
        return host->currentWidget();
    };
    script.messages.clear();

    DevicesView* devices = qobject_cast<DevicesView*>(showPage(3));
    ASSERT_NE(devices, nullptr);
    EXPECT_EQ(devices, program->devices());
    for (const DeviceInfo& d : Devices())
        EXPECT_EQ(devices->deviceBox(d.tag)->isChecked(), (applied & DeviceBit(d.tag)) != 0) << d.chip;
    EXPECT_TRUE(devices->romButton()->isChecked());
    EXPECT_EQ(devices->valueLabel(devPAD, 0)->text(),
              QString::fromStdString(LineText(DeviceOf(devPAD)->lines[0], state)));
    EXPECT_EQ(program->selection().deviceMask, applied);

    PinTableView* pins = qobject_cast<PinTableView*>(showPage(4));
    ASSERT_NE(pins, nullptr);
    EXPECT_EQ(pins, program->pinTable());
    EXPECT_EQ(pins->boardBox()->currentText(), QString::fromUtf8(BoardNames[5]));
    EXPECT_EQ(pins->groupGrid(1)->item(1, 1)->text(), QString::fromStdString(PinText(8, 5)));
    for (int r = 1; r <= 8; ++r)
        EXPECT_EQ(pins->groupGrid(1)->item(r, 2)->text(), (0xA5 >> (r - 1)) & 1 ? QStringLiteral("1") : QStringLiteral("0"));

    MemoryEditor* memory = qobject_cast<MemoryEditor*>(showPage(2));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->cellText(1, 0), QStringLiteral("3C"));
    memory->action(MemoryEditor::Command::Columns16)->trigger();
    EXPECT_EQ(memory->cellText(16, 2047), QStringLiteral("C3"));

    WaveformView* waveform = qobject_cast<WaveformView*>(showPage(1));
    ASSERT_NE(waveform, nullptr);
    EXPECT_EQ(waveform, program->waveform());
    EXPECT_EQ(showPage(0), program->diagram());
    EXPECT_TRUE(script.messages.empty()) << script.texts().join('|').toStdString();

    // A page built stays the one shown, and each fills its page.
    EXPECT_EQ(showPage(3), devices);
    EXPECT_EQ(devices->size(), program->diagram()->size());
    EXPECT_EQ(program->devices(), devices);
    program.reset();
}

// A start without a desktop file shows the reset mode.
TEST(StartUpState, FirstStartShowsTheResetMode)
{
    auto program = std::make_unique<Program>("/opt/lab/bin/tolmera");
    EXPECT_EQ(program->mainWindow()->windowTitle(), QStringLiteral("TOLMERA/VESKARO : 无模式"));
    EXPECT_EQ(program->board().slotTable[1].kind, skSegNone);
    EXPECT_EQ(program->board().slotTable[9].pin(1), 0);
    EXPECT_TRUE(std::all_of(std::begin(program->board().keyPinOwner), std::end(program->board().keyPinOwner), [](uint8_t o) { return o == 0; }));
    EXPECT_EQ(program->selection().deviceMask, 0);
    EXPECT_FALSE(program->link().boardRunning());
    EXPECT_EQ(program->panel()->clock0Box()->currentIndex(), 2);
    EXPECT_EQ(program->panel()->clock1Box()->currentIndex(), 2);
    EXPECT_EQ(program->diagram()->boardNameLabel()->text(), QStringLiteral("XCS05/10"));
    EXPECT_EQ(program->pinTable()->boardBox()->currentText(), QStringLiteral("XCS05/10"));
    EXPECT_TRUE(program->mainWindow()->isVisible());
    EXPECT_EQ(messageTitle(), QStringLiteral("TOLMERA/VESKARO实验系统"));
    EXPECT_TRUE(QGuiApplication::applicationDisplayName() == QCoreApplication::applicationName())
        << "a display name would be appended to every caption";
    program.reset();
}

// The link (with its event and lock) outlives every window; nothing is left behind after shut-down.
TEST(StartUpState, SyncObjectsAndDialogsLiveFromStartToShutDown)
{
    auto program = std::make_unique<Program>("/opt/lab/BIN/tolmera");
    EXPECT_NE(&program->link(), nullptr);
    EXPECT_EQ(program->folders().help, "/opt/lab/HELP/");
    EXPECT_EQ(program->folders().picture, "/opt/lab/JPG/");
    EXPECT_EQ(program->panel()->helpFolder(), QStringLiteral("/opt/lab/HELP/"));

    struct Dialog {
        QWidget* window;
        const char* caption;
        QSize size;
    };
    const Dialog dialogs[] = {
        {program->memoryEditor()->byteEditDialog(), "Change", {329, 104}},
        {program->memoryEditor()->fillMoveDialog(), "Fill", {268, 159}},
        {program->waveform()->waitDialog(), "正在采样...", {189, 46}},
        {program->progress(), "Waitting", {382, 68}},
    };
    for (const Dialog& d : dialogs) {
        SCOPED_TRACE(d.caption);
        ASSERT_NE(d.window, nullptr);
        EXPECT_EQ(d.window->windowTitle(), QString::fromUtf8(d.caption));
        EXPECT_EQ(d.window->size(), d.size);
        EXPECT_FALSE(d.window->isVisible());
        // Dialogs belong to the main window, so an open one never keeps the program alive.
        EXPECT_EQ(d.window->parentWidget(), program->mainWindow());
    }
    EXPECT_EQ(program->waveform()->waitDialog()->stopButton()->text(), QStringLiteral("终止采样"));
    EXPECT_EQ(program->waveform()->waitDialog()->stopButton()->geometry(), QRect(36, 16, 121, 25));
    EXPECT_TRUE(program->waveform()->waitDialog()->windowFlags() & Qt::WindowStaysOnTopHint);

    const QPointer<MainWindow> window = program->mainWindow();
    const QPointer<ProgressDialog> progress = program->progress();
    program.reset();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(progress.isNull());
}

// The memory transfers drive the progress dialog through the link's hooks.
TEST_F(StartUpTest, LinkProgressHooksDriveTheProgressDialog)
{
    const LinkEvents& events = program->link().events();
    ASSERT_TRUE(events.showProgress && events.stepProgress && events.hideProgress);
    events.showProgress(256, "上传存储器数据...");
    EXPECT_TRUE(program->progress()->isVisible());
    EXPECT_EQ(program->progress()->windowTitle(), QStringLiteral("上传存储器数据..."));
    for (int i = 0; i < 256; ++i)
        events.stepProgress();
    EXPECT_EQ(program->progress()->progressBar()->value(), 256);
    EXPECT_EQ(program->progress()->progressBar()->maximum(), 256);
    events.hideProgress();
    EXPECT_FALSE(program->progress()->isVisible());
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
    QLineEdit* edit = program->pinTable()->boardBox()->lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("EP2C20"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(program->selection().boardIndex, 7);
    EXPECT_EQ(program->diagram()->boardNameLabel()->text(), QStringLiteral("EP2C20"));
}

// Closing the program asks nothing and sends nothing: a running box keeps running.
TEST_F(StartUpTest, ClosingLeavesARunningBoxRunning)
{
    ScriptedPrompts script;
    // The stop of the start-up has gone through the link thread.
    ASSERT_TRUE(waitFor([this] { return !program->linkThread().pending(); }));
    program->link().setBoardRunning(true);
    EXPECT_TRUE(program->mainWindow()->close());
    EXPECT_FALSE(program->mainWindow()->isVisible());
    EXPECT_TRUE(program->link().boardRunning());
    EXPECT_TRUE(script.messages.empty());
    EXPECT_TRUE(script.modalTitles.empty());
}

// A save beyond the user's file-size limit fails and is reported; it must not end the program.
TEST(StartUpState, FileSizeLimitDoesNotEndTheProgram)
{
    std::signal(SIGXFSZ, SIG_DFL);
    QTemporaryDir dir;
    auto program = std::make_unique<Program>("/opt/lab/bin/tolmera");
    struct sigaction now {};
    sigaction(SIGXFSZ, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    program.reset();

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

// The last mode's file has become too short to be a mode: the start says so once, shows no mode,
// and the desktop file written at close forgets it, so the next start neither refuses it again
// nor says anything.
TEST(StartUpState, ShortLastModeIsRefusedOnceAndDropped)
{
    QTemporaryDir dir;
    const QString mode = dir.filePath(QStringLiteral("实验一.MOD"));
    {
        QFile f(mode);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100, 0));
    }
    ASSERT_TRUE(SaveDesktop(dir.path(), 2, 3, mode));
    {
        ScriptedPrompts script;
        auto program = std::make_unique<Program>(QFile::encodeName(dir.filePath("tolmera")).toStdString());

        ASSERT_EQ(script.messages.size(), 1u);
        EXPECT_EQ(script.messages[0].first, MsgKind::Error);
        EXPECT_EQ(script.messages[0].second, QStringLiteral("模式文件 ") + mode + QStringLiteral(" 不是完整的模式文件!"));
        EXPECT_EQ(program->mainWindow()->windowTitle(), QStringLiteral("TOLMERA/VESKARO : 无模式"));
        EXPECT_EQ(program->link().portNumber(), 2);
        EXPECT_EQ(program->selection().boardIndex, 3);
        EXPECT_EQ(program->board().slotTable[25].kind, skKeyNone);

        EXPECT_TRUE(program->mainWindow()->close());
        std::optional<DeskFields> saved = ReadDeskFile(DeskFilePath(dir.path()));
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->ModeName, DeskModeName(QString())) << "the refused mode is dropped";
        program.reset();
    }
    ScriptedPrompts script;
    auto program = std::make_unique<Program>(QFile::encodeName(dir.filePath("tolmera")).toStdString());
    EXPECT_TRUE(script.messages.empty()) << script.texts().join('|').toStdString();
    EXPECT_EQ(program->mainWindow()->windowTitle(), QStringLiteral("TOLMERA/VESKARO : 无模式"));
    EXPECT_EQ(program->link().portNumber(), 2) << "the port and the board stay";
    EXPECT_EQ(program->selection().boardIndex, 3);
    EXPECT_TRUE(program->mainWindow()->close());
    program.reset();
}

// A mode saved under a name is the current mode: the next start brings it back, as the README's
// first experiment promises.
TEST(StartUpState, SavedModeComesBackAtTheNextStart)
{
    QTemporaryDir dir;
    const QString programFile = dir.filePath("tolmera");
    const QString mode = dir.filePath(QStringLiteral("实验一.MOD"));
    {
        auto program = std::make_unique<Program>(QFile::encodeName(programFile).toStdString());
        ScriptedPrompts script;
        program->selection().deviceMask = 0x0105;
        program->panel()->setClockItem(0, 7);
        script.fileAnswers.push_back(mode);
        QTest::mouseClick(program->panel()->saveModeButton(), Qt::LeftButton);
        ASSERT_TRUE(script.messages.empty());
        EXPECT_EQ(program->mainWindow()->windowTitle(), QStringLiteral("TOLMERA/VESKARO : ") + mode);
        EXPECT_TRUE(program->mainWindow()->close());
    }
    ScriptedPrompts script;
    auto program = std::make_unique<Program>(QFile::encodeName(programFile).toStdString());
    EXPECT_TRUE(script.messages.empty());
    EXPECT_EQ(program->mainWindow()->windowTitle(), QStringLiteral("TOLMERA/VESKARO : ") + mode);
    EXPECT_EQ(program->panel()->currentModeFile(), mode);
    EXPECT_EQ(program->selection().deviceMask, 0x0105);
    EXPECT_EQ(program->panel()->clock0Box()->currentIndex(), 7);
    program.reset();
}

// A desktop file that cannot be written at close is reported with the system's reason: the port,
// the board and the mode will not come back, and the user learns why.
TEST(StartUpState, UnwritableDesktopFileIsReportedAtClose)
{
    QTemporaryDir dir;
    // A folder where the file should be: no user, root included, can write it.
    ASSERT_TRUE(QDir(dir.path()).mkdir(DeskFileName));
    auto program = std::make_unique<Program>(QFile::encodeName(dir.filePath("tolmera")).toStdString());
    ScriptedPrompts script;
    EXPECT_TRUE(program->mainWindow()->close());
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].first, MsgKind::Error);
    EXPECT_EQ(script.messages[0].second, QStringLiteral("桌面文件 ") + DeskFilePath(dir.path()) +
                                             QStringLiteral(" 保存失败!\n") + SystemErrorText(EISDIR));
    program.reset();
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
    auto program = std::make_unique<Program>(folder + "tolmera");
    EXPECT_EQ(program->link().portNumber(), 4);
    EXPECT_EQ(program->selection().boardIndex, 6);
    program->link().setPortNumber(3);
    EXPECT_TRUE(program->mainWindow()->close());
    program.reset();

    const int fd = open((folder + "TOLMERA.DSK").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    uint8_t bytes[64] = {};
    EXPECT_EQ(read(fd, bytes, sizeof bytes), 33);
    close(fd);
    EXPECT_EQ(bytes[27], 3) << "the close wrote the desktop file elsewhere";
}

// However small the user makes the main window, the control panel's sections never overlap:
// the window stops at a minimum size that holds them.
TEST_F(StartUpTest, MainWindowMinimumKeepsTheControlPanelWhole)
{
    for (QSize asked : {QSize(100, 100), QSize(781, 400), QSize(1600, 1000)}) {
        SCOPED_TRACE(asked.height());
        program->mainWindow()->resize(asked);
        QApplication::processEvents();
        auto rect = [this](QWidget* w) { return QRect(w->mapTo(program->panel(), QPoint(0, 0)), w->size()); };
        const QRect panel = program->panel()->rect();
        EXPECT_TRUE(program->mainWindow()->rect().contains(program->mainWindow()->panelPages()->geometry()));
        // The button column, the status block and the clock selectors, top to bottom.
        EXPECT_LE(rect(program->panel()->helpButton()).bottom(), rect(program->panel()->groupLevelLabel(0)).top());
        EXPECT_LE(rect(program->panel()->laLevelsLabel()).bottom(), rect(program->panel()->clock0Box()).top());
        EXPECT_LE(rect(program->panel()->clock1Box()).bottom(), panel.bottom());
        EXPECT_LE(rect(program->panel()).bottom(), program->mainWindow()->height() - 1);
        // Whatever the page shows keeps some room too.
        EXPECT_GE(program->mainWindow()->viewPages()->width(), 100);
    }
}
