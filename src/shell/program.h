#pragma once
#include "files/program_folders.h"
#include "link/box_link.h"
#include "link/link_thread.h"
#include "model/analyser/sample_store.h"
#include "model/board/board_state.h"
#include "model/memory/memory_document.h"
#include "model/memory/memory_image.h"
#include "model/resources/selection.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <string>

class BoardDiagram;
class CaptureDisplay;
class ControlPanel;
class DevicesView;
class HintPause;
class MainWindow;
class MemoryEditor;
class PinTableView;
class ProgressDialog;
class WaveformView;

// The composition root: builds the link, the data and then every window in start-up order,
// hands each window its collaborators and connects the calls between them. The QApplication must
// exist; main() runs the event loop while a Program lives, tests make one without it.
class Program {
public:
    // The link is built with linkTimings (the box's own unless a long test run shortens them).
    explicit Program(const std::string& executablePath, const LinkTimings& linkTimings = {});
    // Shut-down in reverse: the capture ends, the port closes, the windows go, the link goes.
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    BoxLink& link() const { return *link_; }
    // The thread every transaction of the windows runs on.
    LinkThread& linkThread() const { return *linkThread_; }
    MainWindow* mainWindow() const { return window_.get(); }
    ControlPanel* panel() const { return panel_; }
    BoardDiagram* diagram() const { return diagram_; }
    // The pages not shown at start are built when first shown; these build theirs now if it
    // has not been shown yet.
    WaveformView* waveform();
    MemoryEditor* memoryEditor();
    DevicesView* devices();
    PinTableView* pinTable();
    // The memory transfers' progress.
    ProgressDialog* progress() const { return progress_; }
    // The data the windows work on.
    BoardState& board() { return board_; }
    Capture& capture() { return capture_; }
    MemoryImage& memory() { return memory_; }
    // Every change of the memory image, and its undo history, goes through here.
    MemoryDocument& memoryDocument() { return memoryDocument_; }
    Selection& selection() { return selection_; }
    // Where the help document, the pictures and the desktop file are.
    const ProgramFolders& folders() const { return folders_; }

    // Shows the status block on every view (the link calls it after each status reply).
    void showState();
    // The devices in line with the selection's device mask, on the devices view when it is built.
    void showDevices();
    // The selected board's pins on the IO pin view when it is built, and on the diagram.
    void showPins();

private:
    void buildWindows();
    // The pages built when first shown.
    WaveformView* buildWaveform();
    MemoryEditor* buildMemoryEditor();
    DevicesView* buildDevices();
    PinTableView* buildPinTable();
    void connectWindows();
    // The link's events: they post widget work to the GUI thread while the windows are wired.
    LinkEvents linkEvents();
    // The desktop file: read at start, written when the main window closes.
    void loadDesktop();
    void saveDesktop();
    QString deskFolder() const;

    // The link is made before any window and goes after the last (the first member, so the last
    // to go).
    std::unique_ptr<BoxLink> link_;
    // Made after the link and closed first: the windows' jobs run there. Their done callbacks
    // are posted to doneContext_, which goes right after the thread is closed, so a done still
    // queued then is dropped rather than run on windows that are going.
    std::unique_ptr<LinkThread> linkThread_;
    std::unique_ptr<QObject> doneContext_;
    // The link's events reach the windows only while this is set: from when the windows are
    // built until the shut-down unwires them, before the windows go.
    std::atomic<bool> linkWired_{false};
    std::shared_ptr<CaptureDisplay> captureDisplay_;
    ProgramFolders folders_;
    BoardState board_;
    Capture capture_;
    MemoryImage memory_;
    MemoryDocument memoryDocument_{memory_};
    Selection selection_;
    // A status block has been shown: a page built later shows its levels at once.
    bool stateShown_ = false;
    std::unique_ptr<HintPause> hintPause_;
    std::unique_ptr<MainWindow> window_;
    // The views and the progress dialog belong to the main window; a page not shown yet has
    // no view.
    ControlPanel* panel_ = nullptr;
    BoardDiagram* diagram_ = nullptr;
    WaveformView* waveform_ = nullptr;
    MemoryEditor* memoryEditor_ = nullptr;
    DevicesView* devices_ = nullptr;
    PinTableView* pinTable_ = nullptr;
    ProgressDialog* progress_ = nullptr;
};

// The application title (task bar text of the original), shown on message boxes.
inline constexpr const char* ApplicationTitle = "TOLMERA/VESKARO实验系统";

// The hint hide pause set at start-up, in milliseconds.
constexpr int HintHidePauseMs = 18888;
