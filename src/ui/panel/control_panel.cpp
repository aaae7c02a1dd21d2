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

#include <algorithm>
#include <iterator>
#include <memory>

const QString ModeTitlePrefix = QStringLiteral("TOLMERA/VESKARO : ");
const QString SimulatedDemoDevice = QStringLiteral("simulated:demo");
const QString SimulatedDesignDevice = QStringLiteral("simulated:design");

namespace {

const QString kLinkErrorText = QStringLiteral("与TOLMERA/VESKARO实验仪通信错误");
const QString kModeFilter = QStringLiteral("Mode Files|*.MOD");
const char* const kClockTexts[ClockItemCount] = {" 50MHz", " 25MHz", " 10MHz", "  1MHz", "100KHz",
                                                 " 10KHz", "  1KHz", " 100Hz", "  10Hz", "   1Hz"};
constexpr int kColumnWidth = 130;

const QString kConnectCaption = QStringLiteral("连接Tolm实验仪");
const QString kConnectingCaption = QStringLiteral("正在连接...");
// The configuration-board exchange: eight blocks written, eight read back.
constexpr int kConfigBlocks = 8;

// The line under the port dialog's choices for "运行我的设计...": the design it runs (the one
// last run, as remembered), or what the choice is while none has been run yet.
QString DesignLeadsTo(SimulatedBoxChoice remembered)
{
    if (remembered.sources.isEmpty())
        return QStringLiteral("boxsim: Verilog设计");
    remembered.ownDesign = true; // the demo run since keeps the design
    return QStringLiteral("boxsim: ") + DescribeChoice(remembered);
}

template <typename F, typename... A>
void call(const F& f, A... a)
{
    if (f)
        f(a...);
}

} // namespace

PanelCommands LinkCommands(BoxLink& link)
{
    PanelCommands c;
    c.openLink = [&link] { link.open(); };
    c.linkStart = [&link] { link.linkStart(); };
    c.identify = [&link] { link.identify(); };
    c.downloadConfig = [&link](const PanelConfigImage& image) { link.downloadConfig(image); };
    c.clocks = [&link](int clk0, int clk1) { link.setClocks(clk0, clk1); };
    c.stopBoard = [&link] { link.stopBoard(); };
    c.memoryUpload = [&link](PanelImage& image, const std::atomic<bool>& cancelled) {
        return link.memoryUpload(image, [&cancelled] { return cancelled.load(); });
    };
    c.memoryDownload = [&link](const PanelImage& image, const std::atomic<bool>& cancelled) {
        return link.memoryDownload(image, [&cancelled] { return cancelled.load(); });
    };
    c.configSelect = [&link](uint8_t v) { link.configSelect(v); };
    c.configAddress = [&link](uint32_t v) { link.configAddress(v); };
    c.configRead = [&link] { link.configRead(); };
    c.configWrite = [&link] { link.configWrite(); };
    c.configFill = [&link] {
        for (int i = 0; i <= 60000; ++i)
            link.configBuffer()[size_t(i)] = uint8_t((i + 16) % 256);
    };
    c.showProgress = link.events().showProgress;
    c.stepProgress = link.events().stepProgress;
    c.hideProgress = link.events().hideProgress;
    c.openFailure = [&link] { return link.openFailure(); };
    return c;
}

ControlPanel::ControlPanel(BoxLink& link, LinkRequests& requests, BoardState& board, MemoryImage& memory,
                           Selection& selection, const ProgramFolders& folders, QWidget* parent)
    : QWidget(parent), commands_(LinkCommands(link)), link_(link), requests_(requests), board_(board),
      memory_(memory), selection_(selection), folders_(folders)
{
    // The port dialog and the simulated lab are made when first needed: nothing of them shows
    // at start.
    buildControls();
}

ControlPanel::~ControlPanel() = default;

PortDialog& ControlPanel::portDialog()
{
    if (portDialog_)
        return *portDialog_;
    // Parented to the top-level window, so an open dialog never keeps the program alive.
    portDialog_ = std::make_unique<PortDialog>(window());
    portDialog_->setLinkRequests(&requests_);
    // The simulated box, beside the real ports: the built-in demo, or a design of the user's own.
    portDialog_->addChoice({QStringLiteral("模拟实验仪 (内置演示)"), QStringLiteral("boxsim: 内置演示"), 0,
                            SimulatedDemoDevice, QStringLiteral("模拟实验仪")});
    portDialog_->addChoice({QStringLiteral("模拟实验仪: 运行我的设计..."), QStringLiteral("boxsim: Verilog设计"), 0,
                            SimulatedDesignDevice, QStringLiteral("模拟实验仪")});
    return *portDialog_;
}

SimulatedLab& ControlPanel::lab()
{
    if (lab_)
        return *lab_;
    lab_ = std::make_unique<SimulatedLab>(window(), BoxsimBeside(QString::fromStdString(folders_.programFile)));
    lab_->connectTo = [this](const QString& terminal, bool rerun) { simulatedReady(terminal, rerun); };
    lab_->releaseLink = [this] {
        runningBeforeRerun_ = link_.boardRunning() && !link_.offline() && !link_.linkError();
        link_.setBoardRunning(false);
        link_.setOffline(true);
        postClose();
        setLinkDown(true);
    };
    // A box that died takes the link with it, and says why.
    lab_->ended = [this](const QString& message) {
        link_.setOffline(true);
        postClose();
        setLinkDown(true);
        prompts().message(MsgKind::Error, message);
    };
    return *lab_;
}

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
    connectButton_ = button("connectButton", 8, kConnectCaption, true);
    startButton_ = button("startButton", 36, QStringLiteral("启动/暂停"), true);
    newModeButton_ = button("newModeButton", 73, QStringLiteral("新建模式"), false);
    loadModeButton_ = button("loadModeButton", 100, QStringLiteral("装入模式"), false);
    saveModeButton_ = button("saveModeButton", 128, QStringLiteral("保存模式"), false);
    uploadMemoryButton_ = button("uploadMemoryButton", 164, QStringLiteral("上载存储器"), false);
    downloadMemoryButton_ = button("downloadMemoryButton", 192, QStringLiteral("下载存储器"), false);
    configBoardButton_ = button("configBoardButton", 228, QStringLiteral("下载配置板"), false);
    helpButton_ = button("helpButton", 254, QStringLiteral("帮助文档"), false);
    // Its picture sits above the caption, which needs more than one text line of height.
    helpButton_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    helpButton_->setIconSize(HelpImg().size());
    helpButton_->setIcon(HelpImg());
    helpButton_->setGeometry(8, 254, 110, 44);

    const int separatorTops[3] = {64, 156, 220};
    for (int i = 0; i < 3; ++i) {
        separators_[i] = new QFrame(top);
        separators_[i]->setFrameShape(QFrame::HLine);
        separators_[i]->setFrameShadow(QFrame::Sunken);
        separators_[i]->setGeometry(4, separatorTops[i], kColumnWidth - 8, 4);
    }

    loadModeButton_->setIcon(MenuImg(mpOpen));
    saveModeButton_->setIcon(MenuImg(mpSave));
    startButton_->setIcon(MenuImg(mpStopped));
    connectButton_->setIcon(MenuImg(mpUnplugged));
    uploadMemoryButton_->setIcon(MenuImg(mpMemUp));
    downloadMemoryButton_->setIcon(MenuImg(mpMemDown));
    newModeButton_->setIcon(MenuImg(mpNew));
    configBoardButton_->setIcon(MenuImg(mpConfigBoard));

    // Status block: the IO groups and the logic-analyser test points.
    for (int g = 0; g < 8; ++g) {
        groupLevelLabels_[g] = new QLabel(QStringLiteral("G%1: 00000000(00)").arg(g), middle);
        groupLevelLabels_[g]->setObjectName(QStringLiteral("G%1S").arg(g));
        groupLevelLabels_[g]->setToolTip(QStringLiteral("组G%1：IO%2..IO%3")
                              .arg(g)
                              .arg(8 * g + 7, 2, 10, QLatin1Char('0'))
                              .arg(8 * g, 2, 10, QLatin1Char('0')));
        groupLevelLabels_[g]->setGeometry(8, 4 + 15 * g, 114, 14);
    }
    laHeaderLabel_ = new QLabel(QStringLiteral("LA: 76543210"), middle);
    laHeaderLabel_->setObjectName(QStringLiteral("laHeaderLabel"));
    laHeaderLabel_->setGeometry(8, 4 + 15 * 8 + 2, 114, 14);
    laLevelsLabel_ = new QLabel(QStringLiteral("    00000000"), middle);
    laLevelsLabel_->setObjectName(QStringLiteral("laLevelsLabel"));
    laLevelsLabel_->setGeometry(8, 4 + 15 * 9 + 2, 114, 14);
    for (QLabel* l : {laHeaderLabel_, laLevelsLabel_})
        l->setToolTip(QStringLiteral("逻辑分析测试点当前值"));

    // Clock selectors. The substitute CJK font is wider than the one the column was laid out
    // for; a slimmer frame keeps the six-character clock texts whole. Set on their row before
    // they exist, so each selector is born with it rather than changing style (which would make
    // its pop-up list at once).
    bottom->setStyleSheet(QStringLiteral("QComboBox { padding: 0px 0px 0px 3px; }"));
    clock0Box_ = new QComboBox(bottom);
    clock1Box_ = new QComboBox(bottom);
    QComboBox* selectors[2] = {clock0Box_, clock1Box_};
    for (int i = 0; i < 2; ++i) {
        QComboBox* cb = selectors[i];
        cb->setObjectName(QStringLiteral("cbClock%1").arg(i));
        for (const char* t : kClockTexts)
            cb->addItem(QString::fromLatin1(t));
        cb->setCurrentIndex(0);
        cb->setGeometry(63, 8 + 30 * i, 66, 20);
        QString hint = QStringLiteral("设置时钟CLK%1").arg(i);
        cb->setToolTip(hint);
        clockLabels_[i] = new QLabel(QStringLiteral("CLK%1(IO%2)").arg(i).arg(30 + i), bottom);
        clockLabels_[i]->setToolTip(hint);
        clockLabels_[i]->setGeometry(2, 11 + 30 * i, 61, 14);
    }

    connect(connectButton_, &QToolButton::clicked, this, [this] { connectClicked(); });
    connect(startButton_, &QToolButton::clicked, this, [this] { startClicked(); });
    connect(newModeButton_, &QToolButton::clicked, this, [this] { newModeClicked(); });
    connect(loadModeButton_, &QToolButton::clicked, this, [this] { loadModeClicked(); });
    connect(saveModeButton_, &QToolButton::clicked, this, [this] { saveModeClicked(); });
    connect(uploadMemoryButton_, &QToolButton::clicked, this, [this] { uploadMemoryClicked(); });
    connect(downloadMemoryButton_, &QToolButton::clicked, this, [this] { downloadMemoryClicked(); });
    connect(configBoardButton_, &QToolButton::clicked, this, [this] { configBoardClicked(); });
    connect(helpButton_, &QToolButton::clicked, this, [this] { helpClicked(); });
    // `activated` comes only from the user: a selector set by the program (a loaded mode, the
    // reset) must not send the clocks to the box.
    connect(clock0Box_, &QComboBox::activated, this, [this] { clock0Chosen(); });
    connect(clock1Box_, &QComboBox::activated, this, [this] { clock1Chosen(); });
}

void ControlPanel::showModeTitle(const QString& title)
{
    if (hooks_.setModeTitle)
        hooks_.setModeTitle(title);
    else
        window()->setWindowTitle(title);
}

void ControlPanel::setLinkDown(bool down)
{
    connectButton_->setChecked(!down);
    if (down)
        postStop();
    connectButton_->setIcon(MenuImg(down ? mpUnplugged : mpConnected));
    // An adapter pulled out: say so now rather than leave the user guessing at a silent box.
    if (down && portGoneSaid())
        prompts().message(MsgKind::Error, QStringLiteral("串口已断开: ") + linkPortName_);
}

bool ControlPanel::portGoneSaid() const
{
    return link_.deviceGone() && !linkPortName_.isEmpty();
}

void ControlPanel::showLevels(const uint8_t* boxState)
{
    for (int g = 0; g < 8; ++g)
        groupLevelLabels_[g]->setText(QStringLiteral("G%1: ").arg(g) + QString::fromStdString(BitsText(boxState[g])));
    laLevelsLabel_->setText(QStringLiteral("    ") + QString::fromStdString(BitsText(boxState[10])));
}

void ControlPanel::setStartButton(bool running)
{
    startButton_->setChecked(running);
    startButton_->setIcon(MenuImg(running ? mpRunning : mpStopped));
}

void ControlPanel::setClockItem(int selector, int item)
{
    QComboBox* cb = selector == 0 ? clock0Box_ : clock1Box_;
    cb->setCurrentIndex(ClockItemOrNone(item));
}

void ControlPanel::setClockItems(int item)
{
    setClockItem(0, item);
    setClockItem(1, item);
}

// ---- connect ----------------------------------------------------------------------------------

void ControlPanel::postStop()
{
    requests_.post({[this](BoxLink&, const std::atomic<bool>&) { call(commands_.stopBoard); }, {}});
}

ControlPanel::ConnectOutcome ControlPanel::connectSequence(BoxLink& link, int clk0, int clk1)
{
    call(commands_.openLink);
    call(commands_.linkStart);
    call(commands_.identify);
    // The box keeps whatever clocks it ran before; it must run the ones the selectors show.
    if (!link.linkError())
        call(commands_.clocks, clk0, clk1);
    ConnectOutcome outcome;
    outcome.failed = link.linkError();
    if (outcome.failed) {
        // When the port itself could not be opened, the message names the device and the reason.
        outcome.reason = commands_.openFailure ? commands_.openFailure() : std::string();
        link.setOffline(true);
    }
    return outcome;
}

void ControlPanel::showConnectFailure(const ConnectOutcome& outcome)
{
    QString text = kLinkErrorText;
    if (!outcome.reason.empty())
        text += QLatin1Char('\n') + QString::fromLocal8Bit(outcome.reason.c_str());
    prompts().message(MsgKind::Error, text);
}

void ControlPanel::showLinkState()
{
    connectButton_->setChecked(!link_.offline());
    connectButton_->setIcon(MenuImg(link_.offline() ? mpUnplugged : mpConnected));
}

void ControlPanel::showConnecting(bool on)
{
    connectButton_->setText(on ? kConnectingCaption : kConnectCaption);
    connectButton_->setToolTip(on ? QStringLiteral("单击取消连接") : QString());
}

LinkJobId ControlPanel::postConnect(std::function<void(BoxLink&, const std::atomic<bool>&)> andThen,
                                    std::function<void()> after, bool cancelCutsWait)
{
    const int clk0 = clock0Box_->currentIndex(), clk1 = clock1Box_->currentIndex();
    auto outcome = std::make_shared<ConnectOutcome>();
    auto cancelledByUser = std::make_shared<bool>(false);
    showConnecting(true);
    connectJob_ = ~LinkJobId(0); // set before the post: a runner in place ends the job inside it
    const LinkJobId id = requests_.post(
        {[this, clk0, clk1, outcome, cancelledByUser, andThen](BoxLink& link, const std::atomic<bool>& cancelled) {
             link.setOffline(false);
             *outcome = connectSequence(link, clk0, clk1);
             *cancelledByUser = cancelled.load();
             if (*cancelledByUser)
                 link.setOffline(true);
             if (andThen)
                 andThen(link, cancelled);
         },
         [this, outcome, cancelledByUser, after] {
             connectJob_ = 0;
             showConnecting(false);
             // A connect the user gave up on is no failure to report, nor one whose port went
             // away under it: that has been said already.
             if (outcome->failed && !*cancelledByUser && !portGoneSaid())
                 showConnectFailure(*outcome);
             if (after)
                 after();
         },
         cancelCutsWait});
    if (connectJob_ == ~LinkJobId(0))
        connectJob_ = id;
    if (id == 0) { // the program is closing
        connectJob_ = 0;
        showConnecting(false);
    }
    return id;
}

void ControlPanel::connectClicked()
{
    // A second click while connecting gives the connect up.
    if (connecting()) {
        connectButton_->setChecked(true);
        requests_.cancel(connectJob_);
        return;
    }
    if (link_.portNumber() > 4)
        link_.setPortNumber(1);
    PortDialog& dialog = portDialog();
    // The design choice names the design it runs: the one remembered from its last run.
    {
        QSettings settings(QStringLiteral("tolmera"), QStringLiteral("tolmera"));
        dialog.setLeadsTo(SimulatedDesignDevice, DesignLeadsTo(LoadSimulatedBoxChoice(settings)));
    }
    dialog.findPorts(int(link_.portNumber()));
    int result = prompts().execModal(dialog);
    const PortChoice* chosen = dialog.selectedChoice();
    if (result == QDialog::Accepted && chosen &&
        (chosen->device == SimulatedDemoDevice || chosen->device == SimulatedDesignDevice)) {
        dialog.rememberChoice();
        connectSimulatedChoice(chosen->device == SimulatedDesignDevice);
        return;
    }
    // Any choice but the simulated box lets a simulated box go.
    if (lab_)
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
    auto showOutcome = [this] { showLinkState(); };
    if (result != QDialog::Accepted) {
        link_.setOffline(true);
        showOutcome();
        postStop();
        return;
    }
    connectButton_->setChecked(true);
    // A connect the user gives up on ends at once, whatever it waits for.
    postConnect([this](BoxLink&, const std::atomic<bool>&) { call(commands_.stopBoard); }, showOutcome, true);
}

void ControlPanel::postClose()
{
    // Behind whatever the link thread still does: the port is never closed under a transaction.
    requests_.post({[](BoxLink& link, const std::atomic<bool>&) { link.close(); }, {}});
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
            connectButton_->setChecked(!link_.offline() && !link_.linkError());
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
    postClose();
    setLinkDown(true);
    runningBeforeRerun_ = false;
    lab().run(choice);
}

void ControlPanel::simulatedReady(const QString& terminal, bool rerun)
{
    link_.setDevicePath(terminal.toStdString());
    linkPortName_.clear(); // a simulated box that ends says so itself
    postConnect({}, [this, rerun] {
        const bool up = !link_.offline() && !link_.linkError();
        connectButton_->setChecked(up);
        connectButton_->setIcon(MenuImg(up ? mpConnected : mpUnplugged));
        // Run again, the experiment goes on with the wiring on screen, as it ran before.
        if (up && rerun && runningBeforeRerun_) {
            startButton_->setChecked(true);
            startClicked();
        }
    }, true);
}

// ---- start / pause ----------------------------------------------------------------------------

void ControlPanel::startClicked()
{
    if (startButton_->isChecked()) {
        call(hooks_.refreshDiagram);
        PanelConfigImage image{};
        BuildConfigImage(board_.slotTable, selection_.deviceMask, clock0Box_->currentIndex(),
                         clock1Box_->currentIndex(), board_.configImage);
        std::copy(std::begin(board_.configImage), std::end(board_.configImage), image.begin());
        auto started = std::make_shared<bool>(false);
        requests_.post({[this, image, started](BoxLink& link, const std::atomic<bool>&) {
                            const bool linkWasUp = !link.linkError() && !link.offline();
                            call(commands_.downloadConfig, image);
                            // With the link already down the button still shows running, as it
                            // always has; but a start whose own download took the link down has
                            // not started anything.
                            *started = !(linkWasUp && link.linkError());
                            if (*started)
                                link.setBoardRunning(true);
                        },
                        [this, started] { setStartButton(*started); }});
    } else {
        postStop();
        setStartButton(false);
    }
}

void ControlPanel::clock0Chosen()
{
    const int clk0 = clock0Box_->currentIndex(), clk1 = clock1Box_->currentIndex();
    requests_.post({[this, clk0, clk1](BoxLink&, const std::atomic<bool>&) { call(commands_.clocks, clk0, clk1); }, {}});
}

void ControlPanel::clock1Chosen()
{
    clock0Chosen();
}

// ---- memory -----------------------------------------------------------------------------------

void ControlPanel::uploadMemoryClicked()
{
    // The link fills a copy; the image changes only when all of it arrived.
    postMemoryTransfer(
        [this](PanelImage& image, const std::atomic<bool>& cancel) {
            return commands_.memoryUpload && commands_.memoryUpload(image, cancel);
        },
        [this](const PanelImage& image, bool whole) {
            if (!whole)
                return;
            if (hooks_.landUpload)
                hooks_.landUpload(image);
            else
                std::copy(image.begin(), image.end(), std::begin(memory_.bytes));
        });
}

void ControlPanel::downloadMemoryClicked()
{
    // What the editor shows now goes down, whatever is edited meanwhile.
    postMemoryTransfer(
        [this](PanelImage& image, const std::atomic<bool>& cancel) {
            return commands_.memoryDownload && commands_.memoryDownload(image, cancel);
        },
        [this](const PanelImage&, bool whole) {
            if (whole)
                call(hooks_.memoryDownloaded);
        });
}

void ControlPanel::postMemoryTransfer(std::function<bool(PanelImage&, const std::atomic<bool>&)> transfer,
                                      std::function<void(const PanelImage&, bool whole)> finished)
{
    if (link_.linkError() || link_.offline() || transferring())
        return;
    auto image = std::make_shared<PanelImage>();
    std::copy(std::begin(memory_.bytes), std::end(memory_.bytes), image->begin());
    auto whole = std::make_shared<bool>(false);
    auto cancelled = std::make_shared<bool>(false);
    transferJob_ = ~LinkJobId(0);
    const LinkJobId id = requests_.post(
        {[image, whole, cancelled, transfer](BoxLink& link, const std::atomic<bool>& cancel) {
             const bool running = link.boardRunning();
             link.setBoardRunning(false); // the poll and the keys keep quiet during the transfer
             *whole = transfer(*image, cancel);
             *cancelled = cancel.load() && !link.linkError();
             // A failure took the link down, which stopped the box on screen: it stays stopped.
             link.setBoardRunning(running && (*whole || *cancelled));
         },
         [this, image, whole, cancelled, finished] {
             transferJob_ = 0;
             finished(*image, *whole);
             // A transfer that failed part-way must not look complete; a cancel is no failure,
             // and a port that went away has been said already.
             if (!*whole && !*cancelled && !portGoneSaid())
                 prompts().message(MsgKind::Error, kLinkErrorText);
         }});
    if (transferJob_ == ~LinkJobId(0))
        transferJob_ = id;
}

// ---- configuration board ----------------------------------------------------------------------

void ControlPanel::configBoardClicked()
{
    if (connecting() || transferring())
        return;
    // Two jobs, the exchange right behind the connect: "正在连接..." shows only while the
    // connect runs (a click on it gives both up); the exchange shows its own progress and 取消.
    transferJob_ = ~LinkJobId(0);
    auto gaveUp = std::make_shared<std::atomic<bool>>(false);
    postConnect([gaveUp](BoxLink&, const std::atomic<bool>& cancelled) { *gaveUp = cancelled.load(); }, {}, true);
    const LinkJobId id = requests_.post(
        {[this, gaveUp](BoxLink&, const std::atomic<bool>& cancelled) {
             if (*gaveUp)
                 return; // the user gave up at the connect: no exchange at all
             call(commands_.identify);
             call(commands_.configSelect, uint8_t(0));
             call(commands_.configAddress, uint32_t(0));
             call(commands_.configFill);
             call(commands_.showProgress, 2 * kConfigBlocks, std::string("下载配置板..."));
             // A cancel ends the exchange between two blocks.
             for (int k = 0; k < kConfigBlocks && !cancelled; ++k) {
                 call(commands_.configWrite);
                 call(commands_.stepProgress);
             }
             if (!cancelled)
                 call(commands_.configAddress, uint32_t(0));
             for (int k = 0; k < kConfigBlocks && !cancelled; ++k) {
                 call(commands_.configRead);
                 call(commands_.stepProgress);
             }
             call(commands_.hideProgress);
         },
         [this] { transferJob_ = 0; }});
    if (transferJob_ == ~LinkJobId(0))
        transferJob_ = id;
}

// ---- modes ------------------------------------------------------------------------------------

void ControlPanel::resetMode()
{
    ResetHooks hooks;
    hooks.setClockItems = [this](int item) { setClockItems(item); };
    hooks.showDevices = hooks_.showDevices;
    hooks.refreshDiagram = hooks_.refreshDiagram;
    ResetSlots(board_.slotTable, board_.keyPinOwner, selection_.deviceMask, hooks);
}

void ControlPanel::refreshViews()
{
    call(hooks_.refreshDiagram);
    call(hooks_.showDevices);
}

void ControlPanel::newModeClicked()
{
    lastSaveName_.clear();
    currentModeFile_.clear();
    showModeTitle(ModeTitlePrefix + QStringLiteral("新建模式"));
    resetMode();
    postStop();
}

bool ControlPanel::loadMode(const QString& fileName)
{
    // A folder of that name is no mode file either.
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) {
        if (!fileName.isEmpty())
            prompts().message(MsgKind::Warning,
                              QStringLiteral("模式文件 ") + fileName + QStringLiteral(" 不存在!"));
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
        const bool read = ReadModeFile(fileName, mode, &bytes, &header);
        if (!read || bytes < size_t(ModeFileSize) || !header) {
            prompts().message(MsgKind::Error,
                              QStringLiteral("模式文件 ") + fileName +
                                  (read ? QStringLiteral(" 不是完整的模式文件!")
                                        : QStringLiteral(" 无法读取!")));
            return false;
        }
        resetMode();
        selection_.deviceMask = mode.DeviceMask;
        setClockItem(0, mode.Clock0);
        setClockItem(1, mode.Clock1);
        board_.slotTable = mode.Slots;

        currentModeFile_ = fileName;
        refreshViews();
        showModeTitle(ModeTitlePrefix + fileName);
    }
    postStop();
    return true;
}

void ControlPanel::loadModeClicked()
{
    QString name = prompts().openFile(this, QStringLiteral("打开TOLMERA/VESKARO模式文件"), kModeFilter,
                                      currentModeFile_);
    if (!name.isEmpty())
        loadMode(name);
}

void ControlPanel::saveModeClicked()
{
    QString name = prompts().saveFile(this, QStringLiteral("保存TOLMERA/VESKARO模式文件"), kModeFilter,
                                      lastSaveName_);
    if (name.isEmpty())
        return;
    lastSaveName_ = name;
    QString reason;
    bool saved = WriteModeFile(
        name, BuildModeImage(selection_.deviceMask, clock0Box_->currentIndex(), clock1Box_->currentIndex(), board_.slotTable),
        &reason);
    refreshViews();
    // A save that did not reach the disk must not look like one that did: the user is told, and
    // the caption keeps naming the mode that was there. A saved mode is the current mode, which
    // the desktop file brings back at the next start, as a loaded one is.
    if (saved) {
        currentModeFile_ = name;
        showModeTitle(ModeTitlePrefix + name);
    } else {
        prompts().message(MsgKind::Error,
                          SaveFailureText(QStringLiteral("模式文件 ") + name + QStringLiteral(" 保存失败!"), reason));
    }
    postStop();
}

// ---- help -------------------------------------------------------------------------------------

void ControlPanel::helpClicked()
{
    QString folder = helpFolder_.isEmpty() ? QString::fromStdString(folders_.help) : helpFolder_;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QString path = folder + QStringLiteral("TOLMERA.pdf");
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        prompts().message(MsgKind::Information, QStringLiteral("文件未找到: ") + path);
        return;
    }
    probe.close();
    const bool opened = hooks_.openDocument ? hooks_.openDocument(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    // No viewer to open it with (no PDF viewer, no xdg-open): the user can still open it by hand.
    if (!opened)
        prompts().message(MsgKind::Warning,
                          QStringLiteral("无法打开帮助文档, 没有可用的PDF阅读器。\n请用PDF阅读器打开: ") + path);
}

static_assert(std::tuple_size_v<PanelImage> == MemoryBytes && std::tuple_size_v<PanelConfigImage> == ConfigImageBytes);
