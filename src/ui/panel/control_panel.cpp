#include "ui/panel/control_panel.h"

#include "model/board/board_state.h"
#include "model/board/box_state.h"
#include "model/board/config_image.h"
#include "model/board/slots.h"
#include "model/memory/memory_image.h"
#include "drawing/fonts.h"
#include "widgets/prompts.h"
#include "link/box_link.h"
#include "drawing/button_pictures.h"
#include "files/mode_file.h"
#include "ui/panel/port_dialog.h"
#include "ui/panel/simulated_lab.h"
#include "ui/panel/design_dialog.h"
#include "simbox/simulated_box_choice.h"
#include "model/resources/devices.h"
#include "model/resources/selection.h"
#include "files/program_folders.h"
#include "files/save_file.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QSettings>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

const QString ModeTitlePrefix = QStringLiteral("TOLMERA/VESKARO : ");
const QString SimulatedDemoDevice = QStringLiteral("simulated:demo");
const QString SimulatedDesignDevice = QStringLiteral("simulated:design");

namespace {

const QString kLinkErrorText = QStringLiteral("与TOLMERA/VESKARO实验仪通信错误");
const QString kModeFilter = QStringLiteral("Mode Files|*.MOD");
const char* const kClockTexts[ClockItemCount] = {" 50MHz", " 25MHz", " 10MHz", "  1MHz", "100KHz",
                                                 " 10KHz", "  1KHz", " 100Hz", "  10Hz", "   1Hz"};
constexpr int kColumnWidth = 130;

// The GUI blocks while a command sequence waits on the box (up to about 8.7 s when it does not
// answer); the wait cursor says so and comes back on every way out.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

template <typename F, typename... A>
void call(const F& f, A... a)
{
    if (f)
        f(a...);
}

} // namespace

PanelCommands LinkCommands(BoxLink& link, const ControlPanel& panel)
{
    PanelCommands c;
    c.OpenLink = [&link] { link.open(); };
    c.LinkStart = [&link] { link.linkStart(); };
    c.Identify = [&link] { link.identify(); };
    // The clock items are read when the frame is composed, on the GUI thread, the only thread
    // that sends 0x03 and 0x07.
    c.DownloadConfig = [&link, &panel] {
        BoardState& board = panel.board();
        BuildConfigImage(board.slotTable, panel.selection().deviceMask, panel.clock0Box->currentIndex(),
                         panel.clock1Box->currentIndex(), board.configImage);
        link.downloadConfig(board.configImage);
    };
    c.Clocks = [&link, &panel] { link.setClocks(panel.clock0Box->currentIndex(), panel.clock1Box->currentIndex()); };
    c.StopBoard = [&link] { link.stopBoard(); };
    c.MemoryUpload = [&link, &panel] { return link.memoryUpload(panel.memory().bytes); };
    c.MemoryDownload = [&link, &panel] { return link.memoryDownload(panel.memory().bytes); };
    c.ConfigSelect = [&link](uint8_t v) { link.configSelect(v); };
    c.ConfigAddress = [&link](uint32_t v) { link.configAddress(v); };
    c.ConfigRead = [&link] { link.configRead(); };
    c.ConfigWrite = [&link] { link.configWrite(); };
    c.OpenFailure = [&link] { return link.openFailure(); };
    return c;
}

ControlPanel::ControlPanel(BoxLink& link, BoardState& board, MemoryImage& memory, Selection& selection,
                           const ProgramFolders& folders, QWidget* parent)
    : QWidget(parent), Commands(LinkCommands(link, *this)), link_(link), board_(board), memory_(memory),
      selection_(selection), folders_(folders)
{
    // Parented to the top-level window, so an open dialog never keeps the program alive.
    portDialog_ = std::make_unique<PortDialog>(window());
    // The simulated box, beside the real ports: the built-in demo, or a design of the user's own.
    portDialog_->addChoice({QStringLiteral("模拟实验仪 (内置演示)"), QStringLiteral("boxsim: 内置演示"), 0,
                            SimulatedDemoDevice, QStringLiteral("模拟实验仪")});
    portDialog_->addChoice({QStringLiteral("模拟实验仪: 运行我的设计..."), QStringLiteral("boxsim: Verilog设计"), 0,
                            SimulatedDesignDevice, QStringLiteral("模拟实验仪")});
    buildControls();
    lab_ = std::make_unique<SimulatedLab>(window(), BoxsimBeside(QString::fromStdString(folders_.programFile)));
    lab_->connectTo = [this](const QString& terminal, bool rerun) { simulatedReady(terminal, rerun); };
    lab_->releaseLink = [this] {
        runningBeforeRerun_ = link_.boardRunning() && !link_.offline() && !link_.linkError();
        link_.setBoardRunning(false);
        link_.setOffline(true);
        link_.close();
        SetLinkDown(true);
    };
    // A box that died takes the link with it, and says why.
    lab_->ended = [this](const QString& message) {
        link_.setOffline(true);
        link_.close();
        SetLinkDown(true);
        prompts().message(MsgKind::Error, message);
    };
}

ControlPanel::~ControlPanel() = default;

void ControlPanel::buildControls()
{
    setObjectName(QStringLiteral("ControlPanel"));
    setFont(SongFont(12));
    setMinimumWidth(kColumnWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QWidget(this);
    auto* middle = new QWidget(this);
    auto* bottom = new QWidget(this);
    middle->setFixedHeight(160);
    bottom->setFixedHeight(67);
    top->setMinimumHeight(300);
    column->addWidget(top, 1);
    column->addWidget(middle);
    column->addWidget(bottom);

    auto button = [top](const char* name, int y, const QString& caption, bool toggle) {
        auto* b = new QToolButton(top);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        b->setCheckable(toggle);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setIconSize(QSize(MenuImgSize, MenuImgSize));
        b->setGeometry(8, y, 110, 22);
        return b;
    };
    connectButton = button("connectButton", 8, QStringLiteral("连接Tolm实验仪"), true);
    startButton = button("startButton", 36, QStringLiteral("启动/暂停"), true);
    newModeButton = button("newModeButton", 73, QStringLiteral("新建模式"), false);
    loadModeButton = button("loadModeButton", 100, QStringLiteral("装入模式"), false);
    saveModeButton = button("saveModeButton", 128, QStringLiteral("保存模式"), false);
    uploadMemoryButton = button("uploadMemoryButton", 164, QStringLiteral("上载存储器"), false);
    downloadMemoryButton = button("downloadMemoryButton", 192, QStringLiteral("下载存储器"), false);
    configBoardButton = button("configBoardButton", 228, QStringLiteral("下载配置板"), false);
    helpButton = button("helpButton", 254, QStringLiteral("帮助文档"), false);
    // Its picture sits above the caption, which needs more than one text line of height.
    helpButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    helpButton->setIconSize(HelpImg().size());
    helpButton->setIcon(HelpImg());
    helpButton->setGeometry(8, 254, 110, 44);

    const int separatorTops[3] = {64, 156, 220};
    for (int i = 0; i < 3; ++i) {
        Separators[i] = new QFrame(top);
        Separators[i]->setFrameShape(QFrame::HLine);
        Separators[i]->setFrameShadow(QFrame::Sunken);
        Separators[i]->setGeometry(4, separatorTops[i], kColumnWidth - 8, 4);
    }

    loadModeButton->setIcon(MenuImg(mpOpen));
    saveModeButton->setIcon(MenuImg(mpSave));
    startButton->setIcon(MenuImg(mpStopped));
    connectButton->setIcon(MenuImg(mpUnplugged));
    uploadMemoryButton->setIcon(MenuImg(mpMemUp));
    downloadMemoryButton->setIcon(MenuImg(mpMemDown));
    newModeButton->setIcon(MenuImg(mpNew));
    configBoardButton->setIcon(MenuImg(mpConfigBoard));

    // Status block: the IO groups and the logic-analyser test points.
    for (int g = 0; g < 8; ++g) {
        groupLevelLabels[g] = new QLabel(QStringLiteral("G%1: 00000000(00)").arg(g), middle);
        groupLevelLabels[g]->setObjectName(QStringLiteral("G%1S").arg(g));
        groupLevelLabels[g]->setToolTip(QStringLiteral("组G%1：IO%2..IO%3")
                              .arg(g)
                              .arg(8 * g + 7, 2, 10, QLatin1Char('0'))
                              .arg(8 * g, 2, 10, QLatin1Char('0')));
        groupLevelLabels[g]->setGeometry(8, 4 + 15 * g, 114, 14);
    }
    laHeaderLabel = new QLabel(QStringLiteral("LA: 76543210"), middle);
    laHeaderLabel->setObjectName(QStringLiteral("laHeaderLabel"));
    laHeaderLabel->setGeometry(8, 4 + 15 * 8 + 2, 114, 14);
    laLevelsLabel = new QLabel(QStringLiteral("    00000000"), middle);
    laLevelsLabel->setObjectName(QStringLiteral("laLevelsLabel"));
    laLevelsLabel->setGeometry(8, 4 + 15 * 9 + 2, 114, 14);
    for (QLabel* l : {laHeaderLabel, laLevelsLabel})
        l->setToolTip(QStringLiteral("逻辑分析测试点当前值"));

    // Clock selectors.
    clock0Box = new QComboBox(bottom);
    clock1Box = new QComboBox(bottom);
    QComboBox* selectors[2] = {clock0Box, clock1Box};
    for (int i = 0; i < 2; ++i) {
        QComboBox* cb = selectors[i];
        cb->setObjectName(QStringLiteral("cbClock%1").arg(i));
        for (const char* t : kClockTexts)
            cb->addItem(QString::fromLatin1(t));
        cb->setCurrentIndex(0);
        // The substitute CJK font is wider than the one the column was laid out for; a slimmer
        // frame keeps the six-character clock texts whole.
        cb->setStyleSheet(QStringLiteral("QComboBox { padding: 0px 0px 0px 3px; }"));
        cb->setGeometry(63, 8 + 30 * i, 66, 20);
        QString hint = QStringLiteral("设置时钟CLK%1").arg(i);
        cb->setToolTip(hint);
        ClockLabels[i] = new QLabel(QStringLiteral("CLK%1(IO%2)").arg(i).arg(30 + i), bottom);
        ClockLabels[i]->setToolTip(hint);
        ClockLabels[i]->setGeometry(2, 11 + 30 * i, 61, 14);
    }

    connect(connectButton, &QToolButton::clicked, this, [this] { connectClicked(); });
    connect(startButton, &QToolButton::clicked, this, [this] { startClicked(); });
    connect(newModeButton, &QToolButton::clicked, this, [this] { newModeClicked(); });
    connect(loadModeButton, &QToolButton::clicked, this, [this] { loadModeClicked(); });
    connect(saveModeButton, &QToolButton::clicked, this, [this] { saveModeClicked(); });
    connect(uploadMemoryButton, &QToolButton::clicked, this, [this] { uploadMemoryClicked(); });
    connect(downloadMemoryButton, &QToolButton::clicked, this, [this] { downloadMemoryClicked(); });
    connect(configBoardButton, &QToolButton::clicked, this, [this] { configBoardClicked(); });
    connect(helpButton, &QToolButton::clicked, this, [this] { helpClicked(); });
    // `activated` comes only from the user: a selector set by the program (a loaded mode, the
    // reset) must not send the clocks to the box.
    connect(clock0Box, &QComboBox::activated, this, [this] { clock0Chosen(); });
    connect(clock1Box, &QComboBox::activated, this, [this] { clock1Chosen(); });
}

void ControlPanel::showModeTitle(const QString& title)
{
    if (setModeTitle)
        setModeTitle(title);
    else
        window()->setWindowTitle(title);
}

void ControlPanel::SetLinkDown(bool Down)
{
    connectButton->setChecked(!Down);
    if (Down) {
        WaitCursor wait;
        call(Commands.StopBoard);
    }
    connectButton->setIcon(MenuImg(Down ? mpUnplugged : mpConnected));
    // An adapter pulled out: say so now rather than leave the user guessing at a silent box.
    if (Down && link_.deviceGone() && !linkPortName_.isEmpty())
        prompts().message(MsgKind::Error, QStringLiteral("串口已断开: ") + linkPortName_);
}

void ControlPanel::SetStartButton(bool running)
{
    startButton->setChecked(running);
    startButton->setIcon(MenuImg(running ? mpRunning : mpStopped));
}

void ControlPanel::SetClockItem(int selector, int item)
{
    QComboBox* cb = selector == 0 ? clock0Box : clock1Box;
    cb->setCurrentIndex(ClockItemOrNone(item));
}

void ControlPanel::SetClockItems(int item)
{
    SetClockItem(0, item);
    SetClockItem(1, item);
}

// ---- connect ----------------------------------------------------------------------------------

void ControlPanel::ConnectSequence()
{
    {
        WaitCursor wait;
        call(Commands.OpenLink);
        call(Commands.LinkStart);
        call(Commands.Identify);
        // The box keeps whatever clocks it ran before; it must run the ones the selectors show.
        if (!link_.linkError())
            call(Commands.Clocks);
    }
    // The message waits until the pointer is back to normal. When the port itself could not be
    // opened, a second line names the device and the system's reason.
    if (link_.linkError()) {
        QString text = kLinkErrorText;
        const std::string reason = Commands.OpenFailure ? Commands.OpenFailure() : std::string();
        if (!reason.empty())
            text += QLatin1Char('\n') + QString::fromLocal8Bit(reason.c_str());
        prompts().message(MsgKind::Error, text);
        link_.setOffline(true);
    }
}

void ControlPanel::connectClicked()
{
    if (link_.portNumber() > 4)
        link_.setPortNumber(1);
    PortDialog& dialog = portDialog();
    dialog.findPorts(int(link_.portNumber()));
    int result = prompts().execModal(dialog);
    const PortChoice* chosen = dialog.selectedChoice();
    if (result == QDialog::Accepted && chosen &&
        (chosen->device == SimulatedDemoDevice || chosen->device == SimulatedDesignDevice)) {
        dialog.rememberChoice();
        connectSimulatedChoice(chosen->device == SimulatedDesignDevice);
        return;
    }
    link_.setOffline(result != QDialog::Accepted);
    // Any choice but the simulated box lets a simulated box go.
    lab_->stop();
    // The port chosen counts even when the user then declines to connect. A found port is
    // opened by its stable name; the desktop file's port number stays as it was for it.
    const PortChoice* choice = dialog.selectedChoice();
    if (choice && choice->comPort == 0) {
        link_.setDevicePath(choice->device.toLocal8Bit().toStdString());
    } else {
        link_.setDevicePath({});
        link_.setPortNumber(uint8_t(dialog.selectedPort() + 1));
    }
    linkPortName_ = choice ? choice->name : QString();
    dialog.rememberChoice();
    if (!link_.offline())
        ConnectSequence();
    connectButton->setChecked(!link_.offline());
    connectButton->setIcon(MenuImg(link_.offline() ? mpUnplugged : mpConnected));
    WaitCursor wait;
    call(Commands.StopBoard);
}

void ControlPanel::connectSimulatedChoice(bool ownDesign)
{
    QSettings settings(QStringLiteral("tolmera"), QStringLiteral("tolmera"));
    SimulatedBoxChoice choice = LoadSimulatedBoxChoice(settings);
    if (ownDesign) {
        // The design as last run, the board the program shows when none was run yet.
        DesignDialog dialog(window());
        dialog.setChoice(choice, selection_.boardIndex);
        if (prompts().execModal(dialog) != QDialog::Accepted) {
            connectButton->setChecked(!link_.offline() && !link_.linkError());
            return;
        }
        choice = dialog.choice();
    } else {
        // The demo answers as the board the program shows.
        choice.ownDesign = false;
        choice.board = selection_.boardIndex;
    }
    SaveSimulatedBoxChoice(settings, choice);
    connectSimulated(choice);
}

void ControlPanel::connectSimulated(const SimulatedBoxChoice& choice)
{
    link_.setOffline(true);
    link_.close();
    SetLinkDown(true);
    runningBeforeRerun_ = false;
    lab_->run(choice);
}

void ControlPanel::simulatedReady(const QString& terminal, bool rerun)
{
    link_.setDevicePath(terminal.toStdString());
    linkPortName_.clear(); // a simulated box that ends says so itself
    link_.setOffline(false);
    ConnectSequence();
    const bool up = !link_.offline() && !link_.linkError();
    connectButton->setChecked(up);
    connectButton->setIcon(MenuImg(up ? mpConnected : mpUnplugged));
    // Run again, the experiment goes on with the wiring on screen, as it ran before.
    if (up && rerun && runningBeforeRerun_) {
        startButton->setChecked(true);
        startClicked();
    }
}

// ---- start / pause ----------------------------------------------------------------------------

void ControlPanel::startClicked()
{
    WaitCursor wait;
    if (startButton->isChecked()) {
        call(refreshDiagram);
        const bool linkWasUp = !link_.linkError() && !link_.offline();
        call(Commands.DownloadConfig);
        // With the link already down the button still shows running, as it always has; but a
        // start whose own download took the link down has not started anything.
        if (linkWasUp && link_.linkError()) {
            SetStartButton(false);
            return;
        }
        link_.setBoardRunning(true);
        SetStartButton(true);
    } else {
        call(Commands.StopBoard);
        SetStartButton(false);
    }
}

void ControlPanel::clock0Chosen()
{
    WaitCursor wait;
    call(Commands.Clocks);
}

void ControlPanel::clock1Chosen()
{
    WaitCursor wait;
    call(Commands.Clocks);
}

// ---- memory -----------------------------------------------------------------------------------

void ControlPanel::uploadMemoryClicked()
{
    if (link_.linkError() || link_.offline())
        return;
    bool running = link_.boardRunning();
    link_.setBoardRunning(false); // the poll and the keys keep quiet during the transfer
    bool whole = false;
    {
        WaitCursor wait;
        whole = Commands.MemoryUpload && Commands.MemoryUpload();
    }
    call(memoryRedraw);
    // A failure took the link down, which stopped the box on screen: it stays stopped.
    link_.setBoardRunning(running && whole);
    // A transfer that failed part-way must not look complete.
    if (!whole)
        prompts().message(MsgKind::Error, kLinkErrorText);
}

void ControlPanel::downloadMemoryClicked()
{
    if (link_.linkError() || link_.offline())
        return;
    bool running = link_.boardRunning();
    link_.setBoardRunning(false);
    bool whole = false;
    {
        WaitCursor wait;
        whole = Commands.MemoryDownload && Commands.MemoryDownload();
    }
    link_.setBoardRunning(running && whole);
    if (!whole)
        prompts().message(MsgKind::Error, kLinkErrorText);
}

// ---- configuration board ----------------------------------------------------------------------

void ControlPanel::configBoardClicked()
{
    link_.setOffline(false);
    ConnectSequence();
    WaitCursor wait;
    call(Commands.Identify);
    call(Commands.ConfigSelect, uint8_t(0));
    call(Commands.ConfigAddress, uint32_t(0));
    for (int i = 0; i <= 60000; ++i)
        link_.configBuffer()[size_t(i)] = uint8_t((i + 16) % 256);
    for (int k = 0; k < 8; ++k)
        call(Commands.ConfigWrite);
    call(Commands.ConfigAddress, uint32_t(0));
    for (int k = 0; k < 8; ++k)
        call(Commands.ConfigRead);
}

// ---- modes ------------------------------------------------------------------------------------

void ControlPanel::resetMode()
{
    ResetHooks hooks;
    hooks.setClockItems = [this](int item) { SetClockItems(item); };
    hooks.showDevices = showDevices;
    hooks.refreshDiagram = refreshDiagram;
    ResetSlots(board_.slotTable, board_.keyPinOwner, selection_.deviceMask, hooks);
}

void ControlPanel::refreshViews()
{
    call(refreshDiagram);
    call(showDevices);
}

void ControlPanel::newModeClicked()
{
    lastSaveName.clear();
    currentModeFile.clear();
    showModeTitle(ModeTitlePrefix + QStringLiteral("新建模式"));
    resetMode();
    WaitCursor wait;
    call(Commands.StopBoard);
}

bool ControlPanel::LoadMode(const QString& FileName)
{
    // A folder of that name is no mode file either.
    if (FileName.isEmpty() || !QFileInfo(FileName).isFile()) {
        if (!FileName.isEmpty())
            prompts().message(MsgKind::Warning,
                              QStringLiteral("模式文件 ") + FileName + QStringLiteral(" 不存在!"));
        resetMode();
        showModeTitle(ModeTitlePrefix + QStringLiteral("无模式"));
    } else {
        // Everything is read before anything changes: a file that cannot be read, one too short
        // to be a mode (an empty file) or one without a mode file's header (some other file,
        // random bytes) is refused and the mode on screen stays as it was, rather than garbage
        // or an empty mode appearing under the file's name and being remembered.
        ModeFields mode;
        size_t bytes = 0;
        bool header = false;
        const bool read = ReadModeFile(FileName, mode, &bytes, &header);
        if (!read || bytes < size_t(ModeFileSize) || !header) {
            prompts().message(MsgKind::Error,
                              QStringLiteral("模式文件 ") + FileName +
                                  (read ? QStringLiteral(" 不是完整的模式文件!")
                                        : QStringLiteral(" 无法读取!")));
            return false;
        }
        resetMode();
        selection_.deviceMask = mode.DeviceMask;
        SetClockItem(0, mode.Clock0);
        SetClockItem(1, mode.Clock1);
        board_.slotTable = mode.Slots;

        currentModeFile = FileName;
        refreshViews();
        showModeTitle(ModeTitlePrefix + FileName);
    }
    WaitCursor wait;
    call(Commands.StopBoard);
    return true;
}

void ControlPanel::loadModeClicked()
{
    QString name = prompts().openFile(this, QStringLiteral("打开TOLMERA/VESKARO模式文件"), kModeFilter,
                                      currentModeFile);
    if (!name.isEmpty())
        LoadMode(name);
}

void ControlPanel::saveModeClicked()
{
    QString name = prompts().saveFile(this, QStringLiteral("保存TOLMERA/VESKARO模式文件"), kModeFilter,
                                      lastSaveName);
    if (name.isEmpty())
        return;
    lastSaveName = name;
    QString reason;
    bool saved = WriteModeFile(
        name, BuildModeImage(selection_.deviceMask, clock0Box->currentIndex(), clock1Box->currentIndex(), board_.slotTable),
        &reason);
    refreshViews();
    // A save that did not reach the disk must not look like one that did: the user is told, and
    // the caption keeps naming the mode that was there. A saved mode is the current mode, which
    // the desktop file brings back at the next start, as a loaded one is.
    if (saved) {
        currentModeFile = name;
        showModeTitle(ModeTitlePrefix + name);
    } else {
        prompts().message(MsgKind::Error,
                          SaveFailureText(QStringLiteral("模式文件 ") + name + QStringLiteral(" 保存失败!"), reason));
    }
    WaitCursor wait;
    call(Commands.StopBoard);
}

// ---- help -------------------------------------------------------------------------------------

void ControlPanel::helpClicked()
{
    QString folder = HelpFolder.isEmpty() ? QString::fromStdString(folders_.help) : HelpFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QString path = folder + QStringLiteral("TOLMERA.pdf");
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        prompts().message(MsgKind::Information, QStringLiteral("文件未找到: ") + path);
        return;
    }
    probe.close();
    const bool opened = openDocument ? openDocument(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    // No viewer to open it with (no PDF viewer, no xdg-open): the user can still open it by hand.
    if (!opened)
        prompts().message(MsgKind::Warning,
                          QStringLiteral("无法打开帮助文档, 没有可用的PDF阅读器。\n请用PDF阅读器打开: ") + path);
}
