#include "shell/program.h"

#include "ui/analyser/waveform_view.h"
#include "model/analyser/sample_store.h"
#include "ui/analyser/rename_dialog.h"
#include "ui/board/key_settings_dialog.h"
#include "ui/board/led_settings_dialog.h"
#include "ui/board/digit_settings_dialog.h"
#include "ui/board/board_diagram.h"
#include "model/board/slots.h"
#include "drawing/fonts.h"
#include "widgets/prompts.h"
#include "link/box_link.h"
#include "ui/analyser/capture_wait_dialog.h"
#include "link/capture_thread.h"
#include "ui/memory/byte_edit_dialog.h"
#include "ui/memory/fill_move_dialog.h"
#include "ui/memory/memory_editor.h"
#include "ui/panel/control_panel.h"
#include "ui/panel/port_dialog.h"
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
#include <QThread>

#include <atomic>
#include <csignal>
#include <functional>
#include <type_traits>

namespace {
// Link events may come from the capture thread; widget work always runs on the GUI thread,
// and a caller on another thread never waits for it.
void OnGuiThread(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (QThread::currentThread() == app->thread())
        work();
    else
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void WireHooks()
{
    SlotResetHooks.setClockItems = [](int item) {
        if (AnaForm)
            AnaForm->SetClockItems(item);
    };
    SlotResetHooks.showDevices = [] {
        if (DevForm)
            DevForm->ShowDevices();
    };
    SlotResetHooks.refreshDiagram = [] {
        if (StrucForm)
            StrucForm->RefreshDiagram();
    };
}

// The link's events reach the windows only while they are wired: between start-up and the
// unwiring at shut-down, before the windows go.
std::atomic<bool> LinkWired{false};

template <typename... A>
std::function<void(A...)> WhileWired(std::type_identity_t<std::function<void(A...)>> event)
{
    return [event = std::move(event)](A... args) {
        if (LinkWired)
            event(args...);
    };
}

LinkEvents LinkEventsOnGuiThread()
{
    LinkEvents events;
    // After identify: the board name, the IO pin view's selector and pins, the diagram and devices.
    events.identified = WhileWired<>([] {
        OnGuiThread([] {
            if (StrucForm)
                StrucForm->RefreshDiagram();
            if (IOForm)
                IOForm->ShowPins();
            if (DevForm)
                DevForm->ShowDevices();
        });
    });
    events.stateReceived = WhileWired<>([] { OnGuiThread([] { ShowState(); }); });
    events.linkDown = WhileWired<bool>([](bool down) {
        OnGuiThread([down] {
            if (AnaForm)
                AnaForm->SetLinkDown(down);
        });
    });
    events.boardStopped = WhileWired<>([] {
        OnGuiThread([] {
            if (AnaForm)
                AnaForm->SetStartButton(false);
        });
    });

    // The GUI thread is blocked while it waits on the box: show that it is busy, not hung.
    // A capture thread's wait leaves the pointer alone.
    events.waiting = WhileWired<bool>([](bool on) {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            return;
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });

    events.showProgress = WhileWired<int, const std::string&>([](int max, const std::string& caption) {
        const QString text = QString::fromStdString(caption);
        OnGuiThread([max, text] { ShowProgress(uint16_t(max), text); });
    });
    events.stepProgress = WhileWired<>([] { OnGuiThread([] { StepProgress(); }); });
    events.hideProgress = WhileWired<>([] { OnGuiThread([] { HideProgress(); }); });
    // A status reply of the capture thread is copied into BoxState on the GUI thread, then shown.
    events.capture = CaptureEventsOnGuiThread([] { ShowState(); });
    return events;
}

void UnwireHooks()
{
    SlotResetHooks = ResetHooks{};
    LinkWired = false;
}

// The program's one link: made before any window, gone after the last.
std::unique_ptr<BoxLink> Link;
} // namespace

BoxLink* ProgramLink()
{
    return Link.get();
}

void StartUp(const std::string& executablePath, const LinkTimings& linkTimings)
{
    // A write beyond the user's file-size limit would otherwise end the program at once, losing
    // the wiring on screen; ignored, the write fails and the save reports it like any other.
    std::signal(SIGXFSZ, SIG_IGN);
    SetFolders(executablePath);
    InitLAGroups();
    // Not Qt's display name: Qt would append it to every window's caption, and the main window's
    // caption must read exactly the mode title. The application name stays a plain word, since
    // Qt builds temporary file and folder names from it.
    QCoreApplication::setApplicationName(QStringLiteral("tolmera"));
    // Lets the desktop match the windows to the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("tolmera"));
    // An installed program, or one in a folder it cannot write, keeps its desktop file in the
    // user's configuration folder (~/.config/tolmera/).
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    DeskFolder = config.isEmpty() ? ProgramFileFolder
                                  : DeskFolderOf(ProgramFileFolder, InstalledDataFolder,
                                                 config.toStdString() + "/");
    setMessageTitle(QString::fromUtf8(ApplicationTitle));
    InstallFontSubstitutes();
    WireHooks();
    Link = std::make_unique<BoxLink>(LinkEventsOnGuiThread(), linkTimings);
    LinkWired = true;

    // The main window creates and docks the views and reads the desktop file before any dialog
    // exists.
    TolmForm = new MainWindow(*Link);
    // An upload shows in the memory editor at once.
    AnaForm->memoryRedraw = [] {
        if (DataBase)
            DataBase->DrawAsByte();
    };

    FSEGSet = new DigitSettingsDialog(TolmForm);
    FLEDSet = new LedSettingsDialog(TolmForm);
    FKEYSet = new KeySettingsDialog(TolmForm);
    ChangeF = new ByteEditDialog(TolmForm);
    FillForm = new FillMoveDialog(TolmForm);
    ProgForm = new ProgressDialog(TolmForm);
    FWaitLA = new CaptureWaitDialog(*Link, TolmForm);
    Seting = new PortDialog(TolmForm);
    ChgNForm = new RenameDialog(TolmForm);
    FEx_JPG = new PictureViewer(TolmForm);

    StrucForm->RefreshDiagram();

    SetHintHidePause(HintHidePauseMs);
    TolmForm->show();
}

void ShutDown()
{
    // A capture thread ends first (its pending transactions fail at once), then the serial
    // event thread, before anything either could signal or touch goes away.
    Link->endCapture();
    RemoveCaptureHooks();
    Link->close();
    RemoveHintHidePause();
    UnwireHooks();

    // The views and dialogs are children of the main window.
    delete TolmForm;
    TolmForm = nullptr;
    AnaForm = nullptr;
    StrucForm = nullptr;
    LAForm = nullptr;
    DataBase = nullptr;
    DevForm = nullptr;
    IOForm = nullptr;
    FSEGSet = nullptr;
    FLEDSet = nullptr;
    FKEYSet = nullptr;
    ChangeF = nullptr;
    FillForm = nullptr;
    ProgForm = nullptr;
    FWaitLA = nullptr;
    Seting = nullptr;
    ChgNForm = nullptr;
    FEx_JPG = nullptr;

    Link.reset();
}
