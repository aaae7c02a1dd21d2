#include "panel/UAnalog.h"

#include "board/UStruc.h"
#include "board/slots.h"
#include "common/fonts.h"
#include "common/prompts.h"
#include "link/UCommF.h"
#include "panel/button_pictures.h"
#include "panel/mode_file.h"
#include "panel/USetting.h"
#include "resources/devices.h"
#include "shell/folders.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

TAnaForm* AnaForm = nullptr;
const QString ModeTitlePrefix = QStringLiteral("TOLMERA/VESKARO : ");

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

// The board diagram refresh: the shell's hook, else the diagram form itself.
void refreshDiagram()
{
    if (SlotResetHooks.refreshDiagram)
        SlotResetHooks.refreshDiagram();
    else if (StrucForm)
        StrucForm->RefreshDiagram();
}

} // namespace

PanelCommands LinkCommands()
{
    PanelCommands c;
    c.OpenLink = [] { OpenLink(); };
    c.LinkStart = [] { CmdLinkStart(); };
    c.Identify = [] { CmdIdentify(); };
    c.DownloadConfig = [] { DownloadConfig(); };
    c.Clocks = [] { CmdClocks(); };
    c.StopBoard = [] { StopBoard(); };
    c.MemoryUpload = [] { return MemoryUpload(); };
    c.MemoryDownload = [] { return MemoryDownload(); };
    c.ConfigSelect = [](uint8_t v) { CmdConfigSelect(v); };
    c.ConfigAddress = [](uint32_t v) { CmdConfigAddress(v); };
    c.ConfigRead = [] { CmdConfigRead(); };
    c.ConfigWrite = [] { CmdConfigWrite(); };
    c.OpenFailure = [] { return LinkOpenFailure(); };
    return c;
}

TAnaForm::TAnaForm(QWidget* parent) : QWidget(parent)
{
    FormCreate();
}

TAnaForm::~TAnaForm() = default;

void TAnaForm::FormCreate()
{
    setObjectName(QStringLiteral("AnaForm"));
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
    sbComm = button("sbComm", 8, QStringLiteral("连接Tolm实验仪"), true);
    sbSTART = button("sbSTART", 36, QStringLiteral("启动/暂停"), true);
    sbNew = button("sbNew", 73, QStringLiteral("新建模式"), false);
    sbOPEN = button("sbOPEN", 100, QStringLiteral("装入模式"), false);
    sbSAVE = button("sbSAVE", 128, QStringLiteral("保存模式"), false);
    sbUPMEM = button("sbUPMEM", 164, QStringLiteral("上载存储器"), false);
    sbDNMEM = button("sbDNMEM", 192, QStringLiteral("下载存储器"), false);
    sbExit = button("sbExit", 228, QStringLiteral("下载配置板"), false);
    SpeedButton1 = button("SpeedButton1", 254, QStringLiteral("帮助文档"), false);
    // Its picture sits above the caption, which needs more than one text line of height.
    SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    SpeedButton1->setIconSize(HelpImg().size());
    SpeedButton1->setIcon(HelpImg());
    SpeedButton1->setGeometry(8, 254, 110, 44);

    const int separatorTops[3] = {64, 156, 220};
    for (int i = 0; i < 3; ++i) {
        Separators[i] = new QFrame(top);
        Separators[i]->setFrameShape(QFrame::HLine);
        Separators[i]->setFrameShadow(QFrame::Sunken);
        Separators[i]->setGeometry(4, separatorTops[i], kColumnWidth - 8, 4);
    }

    sbOPEN->setIcon(MenuImg(mpOpen));
    sbSAVE->setIcon(MenuImg(mpSave));
    sbSTART->setIcon(MenuImg(mpStopped));
    sbComm->setIcon(MenuImg(mpUnplugged));
    sbUPMEM->setIcon(MenuImg(mpMemUp));
    sbDNMEM->setIcon(MenuImg(mpMemDown));
    sbNew->setIcon(MenuImg(mpNew));
    sbExit->setIcon(MenuImg(mpConfigBoard));

    // Status block: the IO groups and the logic-analyser test points.
    for (int g = 0; g < 8; ++g) {
        GS[g] = new QLabel(QStringLiteral("G%1: 00000000(00)").arg(g), middle);
        GS[g]->setObjectName(QStringLiteral("G%1S").arg(g));
        GS[g]->setToolTip(QStringLiteral("组G%1：IO%2..IO%3")
                              .arg(g)
                              .arg(8 * g + 7, 2, 10, QLatin1Char('0'))
                              .arg(8 * g, 2, 10, QLatin1Char('0')));
        GS[g]->setGeometry(8, 4 + 15 * g, 114, 14);
    }
    LAS = new QLabel(QStringLiteral("LA: 76543210"), middle);
    LAS->setObjectName(QStringLiteral("LAS"));
    LAS->setGeometry(8, 4 + 15 * 8 + 2, 114, 14);
    LAV = new QLabel(QStringLiteral("    00000000"), middle);
    LAV->setObjectName(QStringLiteral("LAV"));
    LAV->setGeometry(8, 4 + 15 * 9 + 2, 114, 14);
    for (QLabel* l : {LAS, LAV})
        l->setToolTip(QStringLiteral("逻辑分析测试点当前值"));

    // Clock selectors.
    cbClock0 = new QComboBox(bottom);
    cbClock1 = new QComboBox(bottom);
    QComboBox* selectors[2] = {cbClock0, cbClock1};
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

    connect(sbComm, &QToolButton::clicked, this, [this] { sbCommClick(); });
    connect(sbSTART, &QToolButton::clicked, this, [this] { sbSTARTClick(); });
    connect(sbNew, &QToolButton::clicked, this, [this] { sbNewClick(); });
    connect(sbOPEN, &QToolButton::clicked, this, [this] { sbOPENClick(); });
    connect(sbSAVE, &QToolButton::clicked, this, [this] { sbSAVEClick(); });
    connect(sbUPMEM, &QToolButton::clicked, this, [this] { SpeedButton11Click(); });
    connect(sbDNMEM, &QToolButton::clicked, this, [this] { SpeedButton12Click(); });
    connect(sbExit, &QToolButton::clicked, this, [this] { BitBtn1Click(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    // `activated` comes only from the user: a selector set by the program (a loaded mode, the
    // reset) must not send the clocks to the box.
    connect(cbClock0, &QComboBox::activated, this, [this] { cbClock0Change(); });
    connect(cbClock1, &QComboBox::activated, this, [this] { cbClock1Change(); });
}

TSeting& TAnaForm::PortDialog()
{
    if (Seting)
        return *Seting;
    if (!ownSeting_)
        ownSeting_ = std::make_unique<TSeting>();
    return *ownSeting_;
}

void TAnaForm::showModeTitle(const QString& title)
{
    if (setModeTitle)
        setModeTitle(title);
    else
        window()->setWindowTitle(title);
}

void TAnaForm::SetLinkDown(bool Down)
{
    sbComm->setChecked(!Down);
    if (Down) {
        WaitCursor wait;
        call(Commands.StopBoard);
    }
    sbComm->setIcon(MenuImg(Down ? mpUnplugged : mpConnected));
}

void TAnaForm::SetStartButton(bool running)
{
    sbSTART->setChecked(running);
    sbSTART->setIcon(MenuImg(running ? mpRunning : mpStopped));
}

void TAnaForm::SetClockItem(int selector, int item)
{
    QComboBox* cb = selector == 0 ? cbClock0 : cbClock1;
    cb->setCurrentIndex(ClockItemOrNone(item));
}

void TAnaForm::SetClockItems(int item)
{
    SetClockItem(0, item);
    SetClockItem(1, item);
}

// ---- connect ----------------------------------------------------------------------------------

void TAnaForm::ConnectSequence()
{
    {
        WaitCursor wait;
        call(Commands.OpenLink);
        call(Commands.LinkStart);
        call(Commands.Identify);
    }
    // The message waits until the pointer is back to normal. When the port itself could not be
    // opened, a second line names the device and the system's reason.
    if (LinkError) {
        QString text = kLinkErrorText;
        const std::string reason = Commands.OpenFailure ? Commands.OpenFailure() : std::string();
        if (!reason.empty())
            text += QLatin1Char('\n') + QString::fromLocal8Bit(reason.c_str());
        prompts().message(MsgKind::Error, text);
        Offline = true;
    }
}

void TAnaForm::sbCommClick()
{
    if (PortNumber > 4)
        PortNumber = 1;
    TSeting& dialog = PortDialog();
    dialog.SetItemIndex(int(PortNumber) - 1);
    int result = prompts().execModal(dialog);
    Offline = result != QDialog::Accepted;
    // The port chosen counts even when the user then declines to connect.
    PortNumber = uint8_t(dialog.ItemIndex() + 1);
    if (!Offline)
        ConnectSequence();
    sbComm->setChecked(!Offline);
    sbComm->setIcon(MenuImg(Offline ? mpUnplugged : mpConnected));
    WaitCursor wait;
    call(Commands.StopBoard);
}

// ---- start / pause ----------------------------------------------------------------------------

void TAnaForm::sbSTARTClick()
{
    WaitCursor wait;
    if (sbSTART->isChecked()) {
        refreshDiagram();
        const bool linkWasUp = !LinkError && !Offline;
        call(Commands.DownloadConfig);
        // With the link already down the button still shows running, as it always has; but a
        // start whose own download took the link down has not started anything.
        if (linkWasUp && LinkError) {
            SetStartButton(false);
            return;
        }
        BoardRunning = true;
        SetStartButton(true);
    } else {
        call(Commands.StopBoard);
        SetStartButton(false);
    }
}

void TAnaForm::cbClock0Change()
{
    WaitCursor wait;
    call(Commands.Clocks);
}

void TAnaForm::cbClock1Change()
{
    WaitCursor wait;
    call(Commands.Clocks);
}

// ---- memory -----------------------------------------------------------------------------------

void TAnaForm::SpeedButton11Click()
{
    if (LinkError || Offline)
        return;
    bool running = BoardRunning;
    BoardRunning = false; // the poll and the keys keep quiet during the transfer
    bool whole = false;
    {
        WaitCursor wait;
        whole = Commands.MemoryUpload && Commands.MemoryUpload();
    }
    call(memoryRedraw);
    // A failure took the link down, which stopped the box on screen: it stays stopped.
    BoardRunning = running && whole;
    // A transfer that failed part-way must not look complete.
    if (!whole)
        prompts().message(MsgKind::Error, kLinkErrorText);
}

void TAnaForm::SpeedButton12Click()
{
    if (LinkError || Offline)
        return;
    bool running = BoardRunning;
    BoardRunning = false;
    bool whole = false;
    {
        WaitCursor wait;
        whole = Commands.MemoryDownload && Commands.MemoryDownload();
    }
    BoardRunning = running && whole;
    if (!whole)
        prompts().message(MsgKind::Error, kLinkErrorText);
}

// ---- configuration board ----------------------------------------------------------------------

void TAnaForm::BitBtn1Click()
{
    Offline = false;
    ConnectSequence();
    WaitCursor wait;
    call(Commands.Identify);
    call(Commands.ConfigSelect, uint8_t(0));
    call(Commands.ConfigAddress, uint32_t(0));
    for (int i = 0; i <= 60000; ++i)
        ConfigBuffer[i] = uint8_t((i + 16) % 256);
    for (int k = 0; k < 8; ++k)
        call(Commands.ConfigWrite);
    call(Commands.ConfigAddress, uint32_t(0));
    for (int k = 0; k < 8; ++k)
        call(Commands.ConfigRead);
}

// ---- modes ------------------------------------------------------------------------------------

namespace {

// The reset of the mode's wiring, with this panel's own clock selectors.
void resetMode(TAnaForm& panel)
{
    ResetHooks hooks = SlotResetHooks;
    hooks.setClockItems = [&panel](int item) { panel.SetClockItems(item); };
    if (!hooks.refreshDiagram)
        hooks.refreshDiagram = refreshDiagram;
    ResetSlots(Slots, KeyPinOwner, DeviceMask, hooks);
}

void refreshViews()
{
    refreshDiagram();
    call(SlotResetHooks.showDevices);
}

} // namespace

void TAnaForm::sbNewClick()
{
    dlgSaveFileName.clear();
    dlgOpenFileName.clear();
    showModeTitle(ModeTitlePrefix + QStringLiteral("新建模式"));
    resetMode(*this);
    WaitCursor wait;
    call(Commands.StopBoard);
}

bool TAnaForm::LoadMode(const QString& FileName)
{
    // A folder of that name is no mode file either.
    if (FileName.isEmpty() || !QFileInfo(FileName).isFile()) {
        if (!FileName.isEmpty())
            prompts().message(MsgKind::Warning,
                              QStringLiteral("模式文件 ") + FileName + QStringLiteral(" 不存在!"));
        resetMode(*this);
        showModeTitle(ModeTitlePrefix + QStringLiteral("无模式"));
    } else {
        // Everything is read before anything changes: a file that cannot be read, or one too
        // short to be a mode (an empty file, some other file), is refused and the mode on screen
        // stays as it was, rather than an empty mode appearing under the file's name.
        ModeFields mode;
        size_t bytes = 0;
        const bool read = ReadModeFile(FileName, mode, &bytes);
        if (!read || bytes < size_t(ModeFileSize)) {
            prompts().message(MsgKind::Error,
                              QStringLiteral("模式文件 ") + FileName +
                                  (read ? QStringLiteral(" 不是完整的模式文件!")
                                        : QStringLiteral(" 无法读取!")));
            return false;
        }
        resetMode(*this);
        DeviceMask = mode.DeviceMask;
        SetClockItem(0, mode.Clock0);
        SetClockItem(1, mode.Clock1);
        Slots = mode.Slots;

        dlgOpenFileName = FileName;
        refreshViews();
        showModeTitle(ModeTitlePrefix + FileName);
    }
    WaitCursor wait;
    call(Commands.StopBoard);
    return true;
}

void TAnaForm::sbOPENClick()
{
    QString name = prompts().openFile(this, QStringLiteral("打开TOLMERA/VESKARO模式文件"), kModeFilter,
                                      dlgOpenFileName);
    if (!name.isEmpty())
        LoadMode(name);
}

void TAnaForm::sbSAVEClick()
{
    QString name = prompts().saveFile(this, QStringLiteral("保存TOLMERA/VESKARO模式文件"), kModeFilter,
                                      dlgSaveFileName);
    if (name.isEmpty())
        return;
    dlgSaveFileName = name;
    bool saved = WriteModeFile(
        name, BuildModeImage(DeviceMask, cbClock0->currentIndex(), cbClock1->currentIndex(), Slots));
    refreshViews();
    // A save that did not reach the disk must not look like one that did: the user is told, and
    // the caption keeps naming the mode that was there.
    if (saved)
        showModeTitle(ModeTitlePrefix + name);
    else
        prompts().message(MsgKind::Error,
                          QStringLiteral("模式文件 ") + name + QStringLiteral(" 保存失败!"));
    WaitCursor wait;
    call(Commands.StopBoard);
}

// ---- help -------------------------------------------------------------------------------------

void TAnaForm::SpeedButton1Click()
{
    QString folder = HelpFolder.isEmpty() ? QString::fromStdString(::HelpFolder) : HelpFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QString path = folder + QStringLiteral("TOLMERA.pdf");
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        prompts().message(MsgKind::Information, QStringLiteral("文件未找到: ") + path);
        return;
    }
    probe.close();
    if (openDocument)
        openDocument(path);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
