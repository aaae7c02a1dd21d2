#include "shell/program.h"

#include "ui/analyser/waveform_view.h"
#include "model/analyser/sample_store.h"
#include "ui/board/board_diagram.h"
#include "model/board/slots.h"
#include "drawing/fonts.h"
#include "widgets/prompts.h"
#include "link/box_link.h"
#include "ui/analyser/capture_wait_dialog.h"
#include "link/capture_thread.h"
#include "ui/memory/memory_editor.h"
#include "ui/panel/control_panel.h"
#include "ui/resources/pin_table_view.h"
#include "ui/resources/devices_view.h"
#include "ui/resources/picture_viewer.h"
#include "shell/main_window.h"
#include "shell/progress_dialog.h"
#include "files/program_folders.h"
#include "shell/hint_pause.h"
#include "shell/live_display.h"

#include <QApplication>
#include <QComboBox>
#include <QMetaObject>
#include <QStandardPaths>
#include <QTabWidget>
#include <QThread>

#include <atomic>
#include <csignal>
#include <functional>
#include <type_traits>

namespace {
// Link hooks may be called from the capture thread; widget work always runs on the GUI thread,
// and a caller on another thread never waits for it. Work posted with `context` is dropped when
// the context has gone.
void OnGuiThread(QObject* context, std::function<void()> work)
{
    if (QThread::currentThread() == context->thread())
        work();
    else
        QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

// An event that does its work only while `wired` is set.
template <typename... A>
std::function<void(A...)> WhileWired(const std::atomic<bool>& wired,
                                     std::type_identity_t<std::function<void(A...)>> event)
{
    return [&wired, event = std::move(event)](A... args) {
        if (wired)
            event(args...);
    };
}
} // namespace

Program::Program(const std::string& executablePath, const LinkTimings& linkTimings)
{
    // A write beyond the user's file-size limit would otherwise end the program at once, losing
    // the wiring on screen; ignored, the write fails and the save reports it like any other.
    std::signal(SIGXFSZ, SIG_IGN);
    folders_ = FoldersOf(executablePath);
    InitLAGroups(capture_);
    // Not Qt's display name: Qt would append it to every window's caption, and the main window's
    // caption must read exactly the mode title. The application name stays a plain word, since
    // Qt builds temporary file and folder names from it.
    QCoreApplication::setApplicationName(QStringLiteral("tolmera"));
    // Lets the desktop match the windows to the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("tolmera"));
    // An installed program, or one in a folder it cannot write, keeps its desktop file in the
    // user's configuration folder (~/.config/tolmera/).
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    folders_.desk = config.isEmpty() ? folders_.programFile
                                     : DeskFolderOf(folders_.programFile, folders_.installedData,
                                                    config.toStdString() + "/");
    setMessageTitle(QString::fromUtf8(ApplicationTitle));
    InstallFontSubstitutes();

    captureDisplay_ = std::make_shared<CaptureDisplay>();
    link_ = std::make_unique<BoxLink>(linkEvents(), linkTimings);
    doneContext_ = std::make_unique<QObject>();
    linkThread_ = std::make_unique<LinkThread>(*link_, [context = doneContext_.get()](std::function<void()> done) {
        QMetaObject::invokeMethod(context, std::move(done), Qt::QueuedConnection);
    });

    // The views are docked and connected, and the desktop file read, before any dialog of the
    // shell exists.
    buildWindows();
    connectWindows();
    linkWired_ = true;
    loadDesktop();

    progress_ = new ProgressDialog(window_.get());
    // Its 取消 ends the transfer under way between two blocks.
    progress_->setCancelled([this] { linkThread_->cancelCurrent(); });

    diagram_->refreshDiagram();

    hintPause_ = std::make_unique<HintPause>(HintHidePauseMs);
    QCoreApplication::instance()->installEventFilter(hintPause_.get());
    window_->show();
}

Program::~Program()
{
    // The link thread ends first (a transaction under way fails at once, queued ones are
    // dropped), then a capture thread likewise, then the serial event thread, before anything
    // either could signal or touch goes away.
    linkThread_->close();
    doneContext_.reset();
    link_->endCapture();
    captureDisplay_->disconnect();
    link_->close();
    hintPause_.reset();
    linkWired_ = false;

    // The views and dialogs belong to the main window.
    window_.reset();
    link_.reset();
}

namespace {
// The working views' pages, in the order of their tabs.
enum ViewPage { DiagramPage, WaveformPage, MemoryPage, DevicesPage, PinTablePage };
} // namespace

void Program::buildWindows()
{
    window_ = std::make_unique<MainWindow>();
    MainWindow* w = window_.get();
    panel_ = new ControlPanel(*link_, *linkThread_, board_, memory_, selection_, folders_, w);
    panel_->setHelpFolder(QString::fromStdString(folders_.help));
    w->dockPanel(panel_);

    // The diagram is the page shown at start; the others wait until they are first shown.
    diagram_ = new BoardDiagram(*link_, *linkThread_, board_, selection_, w);
    w->dockView(diagram_);
    w->dockLater(QStringLiteral("逻辑分析窗口"), [this] { return buildWaveform(); });
    w->dockLater(QStringLiteral("存储器"), [this] { return buildMemoryEditor(); });
    w->dockLater(QStringLiteral("外部设备"), [this] { return buildDevices(); });
    w->dockLater(QStringLiteral("IO管脚定义"), [this] { return buildPinTable(); });
    w->viewPages()->setCurrentIndex(DiagramPage);
}

WaveformView* Program::buildWaveform()
{
    waveform_ = new WaveformView(*link_, capture_, window_.get());
    WaveformView* waveform = waveform_;
    // The capture shows on the waveform window's wait dialog, and a finished upload repaints
    // the waveform; before the window is built no capture can have been started from it.
    captureDisplay_->dialog = waveform_->waitDialog();
    captureDisplay_->redrawPicture = [waveform] { waveform->redrawPicture(); };
    return waveform_;
}

MemoryEditor* Program::buildMemoryEditor()
{
    memoryEditor_ = new MemoryEditor(memoryDocument_, window_.get());
    memoryEditor_->setDataFolder(QString::fromStdString(folders_.programFile));
    // A comparison reads the box's memory as the panel's upload does, on the link thread, with
    // the progress and its 取消.
    MemoryEditor* memory = memoryEditor_;
    memory->setCompareRequest([this, memory] {
        // Only a port that goes away during this comparison has been said already by the panel;
        // a try with the port long gone is told.
        const bool goneBefore = panel_->portGoneSaid();
        auto box = std::make_shared<PanelImage>();
        auto whole = std::make_shared<bool>(false);
        auto cancelled = std::make_shared<bool>(false);
        linkThread_->post({[box, whole, cancelled](BoxLink& link, const std::atomic<bool>& cancel) {
                               if (link.linkError() || link.offline())
                                   return;
                               const bool running = link.boardRunning();
                               link.setBoardRunning(false); // the poll and the keys keep quiet meanwhile
                               *whole = link.memoryUpload(*box, [&cancel] { return cancel.load(); });
                               *cancelled = cancel.load() && !link.linkError();
                               link.setBoardRunning(running && (*whole || *cancelled));
                           },
                           [memory, box, whole, cancelled, goneBefore, panel = panel_] {
                               // A comparison the user gave up on leaves the one shown before.
                               if (*whole)
                                   memory->compareArrived(std::span<const uint8_t, MemorySize>(box->data(), MemorySize));
                               else if (!*cancelled)
                                   memory->compareFailed(goneBefore || !panel->portGoneSaid());
                           }});
    });
    return memoryEditor_;
}

DevicesView* Program::buildDevices()
{
    devices_ = new DevicesView(*linkThread_, board_, selection_, window_.get());
    devices_->pictureViewer()->setFolder(QString::fromStdString(folders_.picture));
    if (stateShown_)
        devices_->showDeviceLevels();
    return devices_;
}

PinTableView* Program::buildPinTable()
{
    pinTable_ = new PinTableView(*linkThread_, board_, selection_, window_.get());
    // The board chosen in the IO pin view names the board on the diagram too.
    BoardDiagram* diagram = diagram_;
    pinTable_->pinsShown = [diagram] { diagram->updatePinHints(); };
    if (stateShown_)
        pinTable_->showLevels();
    return pinTable_;
}

WaveformView* Program::waveform()
{
    if (!waveform_ && window_)
        window_->view(WaveformPage);
    return waveform_;
}

MemoryEditor* Program::memoryEditor()
{
    if (!memoryEditor_ && window_)
        window_->view(MemoryPage);
    return memoryEditor_;
}

DevicesView* Program::devices()
{
    if (!devices_ && window_)
        window_->view(DevicesPage);
    return devices_;
}

PinTableView* Program::pinTable()
{
    if (!pinTable_ && window_)
        window_->view(PinTablePage);
    return pinTable_;
}

void Program::showDevices()
{
    if (devices_)
        devices_->showDevices();
    else
        BringDevicesInLine(*linkThread_, board_, selection_);
}

void Program::showPins()
{
    if (pinTable_)
        pinTable_->showPins();
    else
        diagram_->updatePinHints();
}

void Program::connectWindows()
{
    BoardDiagram* diagram = diagram_;

    panel_->hooks().refreshDiagram = [diagram] { diagram->refreshDiagram(); };
    panel_->hooks().showDevices = [this] { showDevices(); };
    // The box's memory reaches the image through the document, so an upload can be undone,
    // shows in the editor at once, and the document knows what the box holds.
    MemoryDocument& document = memoryDocument_;
    panel_->hooks().landUpload = [&document](const PanelImage& whole) {
        document.upload(std::span<const uint8_t, MemorySize>(whole.data(), MemorySize));
    };
    panel_->hooks().memoryDownloaded = [&document] { document.downloaded(); };
    // A status reply of the capture thread is shown like any other.
    captureDisplay_->boxState = board_.boxState;
    captureDisplay_->capture = &capture_;
    captureDisplay_->stateShown = [this] { showState(); };
    // A port that went away is said once, by the panel.
    captureDisplay_->failureSaid = [panel = panel_] { return panel->portGoneSaid(); };
    window_->closing = [this] { saveDesktop(); };
}

void Program::showState()
{
    stateShown_ = true;
    ::ShowState(LiveViews{board_, *panel_, *diagram_, devices_, pinTable_});
}

LinkEvents Program::linkEvents()
{
    // Posted to the main window: work still queued when it has gone is dropped.
    auto onGui = [this](std::function<void()> work) { OnGuiThread(window_.get(), std::move(work)); };
    LinkEvents events;
    // After identify: the board name, the IO pin view's selector and pins, the diagram and devices.
    events.identified = WhileWired<>(linkWired_, [this, onGui] {
        onGui([this] {
            diagram_->refreshDiagram();
            showPins();
            showDevices();
        });
    });
    // The reply lands in the board's status block on the GUI thread, the only one that reads it.
    events.stateReceived = WhileWired<const StateSnapshot&>(linkWired_, [this, onGui](const StateSnapshot& state) {
        onGui([this, state] {
            std::copy(state.begin(), state.end(), std::begin(board_.boxState));
            showState();
        });
    });
    events.linkDown = WhileWired<bool>(linkWired_, [this, onGui](bool down) {
        onGui([this, down] { panel_->setLinkDown(down); });
    });
    events.boardStopped = WhileWired<>(linkWired_, [this, onGui] {
        onGui([this] { panel_->setStartButton(false); });
    });

    // The link thread waits on a box that is slow to answer: the pointer says work goes on in
    // the background while the window stays usable. A capture thread's wait leaves it alone.
    events.waiting = WhileWired<bool>(linkWired_, [this, onGui](bool on) {
        if (!linkThread_ || !linkThread_->onThread())
            return;
        onGui([on] {
            if (on)
                QApplication::setOverrideCursor(Qt::BusyCursor);
            else
                QApplication::restoreOverrideCursor();
        });
    });

    // A transfer only runs once the progress dialog exists.
    events.showProgress = WhileWired<int, const std::string&>(linkWired_, [this, onGui](int max, const std::string& caption) {
        const QString text = QString::fromStdString(caption);
        onGui([this, max, text] { progress_->showProgress(uint16_t(max), text); });
    });
    events.stepProgress = WhileWired<>(linkWired_, [this, onGui] { onGui([this] { progress_->stepProgress(); }); });
    events.hideProgress = WhileWired<>(linkWired_, [this, onGui] { onGui([this] { progress_->hideProgress(); }); });
    events.capture = CaptureEventsOnGuiThread(captureDisplay_);
    return events;
}
