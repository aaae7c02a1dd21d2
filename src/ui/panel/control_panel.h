#pragma once
#include "link/link_thread.h"

#include <QString>
#include <QWidget>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class BoxLink;
class ControlPanel;
class QComboBox;
class QFrame;
class QLabel;
class QToolButton;
class PortDialog;
class SimulatedLab;
struct SimulatedBoxChoice;
struct BoardState;
struct MemoryImage;
struct ProgramFolders;
struct Selection;

using PanelImage = std::array<uint8_t, 32768>;
using PanelConfigImage = std::array<uint8_t, 134>;

// The board commands the panel runs. They run on the link thread, inside the panel's jobs, and
// take what they send as arguments read on the GUI thread. The program uses the link's commands
// (LinkCommands()); tests put recorders in their place.
struct PanelCommands {
    std::function<void()> openLink;
    std::function<void()> linkStart;                              // 0x02
    std::function<void()> identify;                               // 0x01
    std::function<void(const PanelConfigImage&)> downloadConfig;  // 0x03
    std::function<void(int clk0, int clk1)> clocks;               // 0x07
    std::function<void()> stopBoard; // 0x10 and the stopped state on screen
    // The memory transfers: true when the whole image went up (into `image`, which changes only
    // then) or down; they end between two blocks once `cancelled` is set.
    std::function<bool(PanelImage& image, const std::atomic<bool>& cancelled)> memoryUpload;
    std::function<bool(const PanelImage& image, const std::atomic<bool>& cancelled)> memoryDownload;
    std::function<void(uint8_t)> configSelect;   // 0x31
    std::function<void(uint32_t)> configAddress; // 0x32
    std::function<void()> configRead;            // 0x33
    std::function<void()> configWrite;           // 0x34
    // The configuration-board exchange's pattern into the link's buffer.
    std::function<void()> configFill;
    // The progress of the configuration-board exchange (the memory transfers report their own).
    std::function<void(int steps, const std::string& caption)> showProgress;
    std::function<void()> stepProgress;
    std::function<void()> hideProgress;
    // Why the last open failed ("device: reason"), empty when it did not.
    std::function<std::string()> openFailure;
};
// The commands on link.
PanelCommands LinkCommands(BoxLink& link);

// What the panel asks of the rest of the program; the program connects them.
struct PanelHooks {
    // Sets the main window's caption; by default the caption of this panel's top-level window.
    std::function<void(const QString&)> setModeTitle;
    // A whole upload lands in the image (by default copied into the memory image).
    std::function<void(const PanelImage&)> landUpload;
    // After a whole download.
    std::function<void()> memoryDownloaded;
    // The views the wiring shows on: the board diagram's refresh, and the external-devices view
    // brought in line with the device mask.
    std::function<void()> refreshDiagram;
    std::function<void()> showDevices;
    // Opens a document in its viewer without waiting; by default the desktop's "open" action.
    // False when nothing could open it.
    std::function<bool(const QString&)> openDocument;
};

// Caption prefix of the main window while a mode is shown.
extern const QString ModeTitlePrefix; // "TOLMERA/VESKARO : "
// What the port dialog's two choices of the simulated box open (remembered like a found port).
extern const QString SimulatedDemoDevice;
extern const QString SimulatedDesignDevice;

// The control panel: the column of buttons, the IO level labels and the clock selectors at the
// left of the main window.
class ControlPanel : public QWidget {
    Q_OBJECT
public:
    // Modes load into and save `board`'s wiring and selection's device mask; the memory buttons
    // move `memory` up and down; `folders` holds the program's help folder. Every exchange with
    // the box is a job posted to `requests`; link is read for its state.
    ControlPanel(BoxLink& link, LinkRequests& requests, BoardState& board, MemoryImage& memory,
                 Selection& selection, const ProgramFolders& folders, QWidget* parent = nullptr);
    ~ControlPanel() override;

    // ---- controls (the program wires them; tests press them) -------------------------------
    QToolButton* connectButton() const { return connectButton_; }             // toggle: connect
    QToolButton* startButton() const { return startButton_; }                 // toggle: start/pause
    QToolButton* newModeButton() const { return newModeButton_; }
    QToolButton* loadModeButton() const { return loadModeButton_; }
    QToolButton* saveModeButton() const { return saveModeButton_; }
    QToolButton* uploadMemoryButton() const { return uploadMemoryButton_; }
    QToolButton* downloadMemoryButton() const { return downloadMemoryButton_; }
    QToolButton* configBoardButton() const { return configBoardButton_; }     // configuration board
    QToolButton* helpButton() const { return helpButton_; }                   // help document
    QLabel* groupLevelLabel(int group) const { return groupLevelLabels_[group]; } // G0S..G7S
    QLabel* laHeaderLabel() const { return laHeaderLabel_; }                  // "LA: 76543210"
    QLabel* laLevelsLabel() const { return laLevelsLabel_; }                  // "    00000000"
    QLabel* clockLabel(int selector) const { return clockLabels_[selector]; } // "CLK0(IO30)", ..
    QComboBox* clock0Box() const { return clock0Box_; }
    QComboBox* clock1Box() const { return clock1Box_; }

    // The status block: the IO groups' levels and the logic-analyser test points of a status
    // reply (BoxStateBytes long).
    void showLevels(const uint8_t* boxState);

    // ---- state the program reads and wires -------------------------------------------------
    // The current mode file name, which the desktop file stores.
    const QString& currentModeFile() const { return currentModeFile_; }
    void setCurrentModeFile(const QString& name) { currentModeFile_ = name; }
    // The save dialog's last name.
    const QString& lastSaveName() const { return lastSaveName_; }
    void setLastSaveName(const QString& name) { lastSaveName_ = name; }
    // Where "TOLMERA.pdf" lies; empty: the program's help folder.
    const QString& helpFolder() const { return helpFolder_; }
    void setHelpFolder(const QString& folder) { helpFolder_ = folder; }
    // The board commands (the link's unless a test records them instead).
    PanelCommands& commands() { return commands_; }
    // What the panel asks of the rest of the program.
    PanelHooks& hooks() { return hooks_; }

    // The connect button up (Down) or down, with its picture; Down also stops the box.
    void setLinkDown(bool down);
    // The link went down because its port went away, and the panel said so ("串口已断开: ..."):
    // that is the one message of it, so what it cut short (a transfer, a connect, a capture)
    // adds none of its own.
    bool portGoneSaid() const;
    // A connect is under way (the connect button reads "正在连接..."; a click cancels it).
    bool connecting() const { return connectJob_ != 0; }
    // A memory transfer or the configuration-board exchange is under way.
    bool transferring() const { return transferJob_ != 0; }
    // Loads a mode file; an empty name gives the empty mode. A file that cannot be read or is
    // shorter than a mode file is refused with an error box, and false is returned: the mode, the
    // caption and the current mode file name stay as they were and the box is not stopped.
    bool loadMode(const QString& fileName);
    // Both clock selectors to `item` (-1: none) without sending the clocks to the box.
    void setClockItems(int item);
    // Shows one selector's item (outside 0..9: none) without sending.
    void setClockItem(int selector, int item);
    // The start/pause button down with the running picture, or up with the stopped picture.
    void setStartButton(bool running);
    // The port dialog the connect button shows (made when first asked for).
    PortDialog& portDialog();
    // The simulated box the program starts for the user, its dialogs and its log window (made
    // when first asked for).
    SimulatedLab& lab();
    // Starts the simulated box for choice and connects the link to it once it serves (a first
    // build of a design shows its progress; the window does not wait).
    void connectSimulated(const SimulatedBoxChoice& choice);
    // The port dialog's simulated box: the demo, or (ownDesign) the design dialog first, its
    // choice remembered in the program's settings.
    void connectSimulatedChoice(bool ownDesign);

    // ---- handlers --------------------------------------------------------------------------
    void connectClicked();
    void startClicked();
    void clock0Chosen();
    void clock1Chosen();
    void uploadMemoryClicked(); // memory upload
    void downloadMemoryClicked(); // memory download
    void configBoardClicked();       // configuration-board exchange
    void newModeClicked();
    void loadModeClicked();
    void saveModeClicked();
    void helpClicked();  // help document

    // The wiring the start sends.
    BoardState& board() const { return board_; }
    // The memory image the upload fills and the download sends.
    MemoryImage& memory() const { return memory_; }
    // The devices and the board the experiment runs with.
    Selection& selection() const { return selection_; }

private:
    // One memory transfer of a copy of the image on the link thread; finished gets the copy and
    // whether all of it went over.
    void postMemoryTransfer(std::function<bool(PanelImage&, const std::atomic<bool>&)> transfer,
                            std::function<void(const PanelImage&, bool whole)> finished);
    QToolButton* connectButton_ = nullptr;
    QToolButton* startButton_ = nullptr;
    QToolButton* newModeButton_ = nullptr;
    QToolButton* loadModeButton_ = nullptr;
    QToolButton* saveModeButton_ = nullptr;
    QToolButton* uploadMemoryButton_ = nullptr;
    QToolButton* downloadMemoryButton_ = nullptr;
    QToolButton* configBoardButton_ = nullptr;
    QToolButton* helpButton_ = nullptr;
    QFrame* separators_[3]{};
    QLabel* groupLevelLabels_[8]{};
    QLabel* laHeaderLabel_ = nullptr;
    QLabel* laLevelsLabel_ = nullptr;
    QLabel* clockLabels_[2]{};
    QComboBox* clock0Box_ = nullptr;
    QComboBox* clock1Box_ = nullptr;
    QString currentModeFile_;
    QString lastSaveName_;
    QString helpFolder_;
    PanelCommands commands_;
    PanelHooks hooks_;

    BoxLink& link_;
    LinkRequests& requests_;
    BoardState& board_;
    MemoryImage& memory_;
    Selection& selection_;
    // The connect as a job: open the port, link start, identify, the clocks, then `andThen` on
    // the link thread; on the GUI thread the error box when the box did not answer (not after a
    // cancel), then `after`.
    struct ConnectOutcome {
        bool failed = false;
        std::string reason;
    };
    LinkJobId postConnect(std::function<void(BoxLink&, const std::atomic<bool>&)> andThen,
                          std::function<void()> after, bool cancelCutsWait);
    // Runs on the link thread: the connect's commands; the outcome.
    ConnectOutcome connectSequence(BoxLink& link, int clk0, int clk1);
    void showConnectFailure(const ConnectOutcome& outcome);
    void showConnecting(bool on);
    // The connect button as the link's offline flag says.
    void showLinkState();
    // The stop of the box, as a job.
    void postStop();
    // The port closed, as a job.
    void postClose();
    LinkJobId connectJob_ = 0;
    LinkJobId transferJob_ = 0;
    void buildControls();
    void showModeTitle(const QString& title);
    void refreshViews();
    // The reset of the mode's wiring, with this panel's own clock selectors.
    void resetMode();
    const ProgramFolders& folders_;
    std::unique_ptr<PortDialog> portDialog_;
    // The link on the simulated box's terminal; rerun: the experiment goes on as it ran.
    void simulatedReady(const QString& terminal, bool rerun);
    std::unique_ptr<SimulatedLab> lab_;
    bool runningBeforeRerun_ = false;
    QString linkPortName_; // the port the last connect chose, as messages name it ("ttyUSB0")
};
