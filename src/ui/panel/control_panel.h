#pragma once
#include <QString>
#include <QWidget>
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

// The board commands the panel runs. The program uses the link's commands (LinkCommands());
// tests put recorders in their place.
struct PanelCommands {
    std::function<void()> OpenLink;
    std::function<void()> LinkStart;      // 0x02
    std::function<void()> Identify;       // 0x01
    std::function<void()> DownloadConfig; // 0x03
    std::function<void()> Clocks;         // 0x07
    std::function<void()> StopBoard;      // 0x10 and the stopped state on screen
    std::function<bool()> MemoryUpload;   // true when the whole image went up
    std::function<bool()> MemoryDownload; // true when the whole image went down
    std::function<void(uint8_t)> ConfigSelect;   // 0x31
    std::function<void(uint32_t)> ConfigAddress; // 0x32
    std::function<void()> ConfigRead;            // 0x33
    std::function<void()> ConfigWrite;           // 0x34
    // Why the last open failed ("device: reason"), empty when it did not.
    std::function<std::string()> OpenFailure;
};
// The commands on link; the configuration image and the clock items come from panel's wiring
// and clock selectors.
PanelCommands LinkCommands(BoxLink& link, const ControlPanel& panel);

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
    // move `memory` up and down; `folders` holds the program's help folder.
    ControlPanel(BoxLink& link, BoardState& board, MemoryImage& memory, Selection& selection,
                 const ProgramFolders& folders, QWidget* parent = nullptr);
    ~ControlPanel() override;

    // ---- controls --------------------------------------------------------------------------
    QToolButton* connectButton = nullptr;       // toggle: connect
    QToolButton* startButton = nullptr;      // toggle: start/pause
    QToolButton* newModeButton = nullptr;        // new mode
    QToolButton* loadModeButton = nullptr;       // load mode
    QToolButton* saveModeButton = nullptr;       // save mode
    QToolButton* uploadMemoryButton = nullptr;      // upload memory
    QToolButton* downloadMemoryButton = nullptr;      // download memory
    QToolButton* configBoardButton = nullptr;       // configuration-board exchange
    QToolButton* helpButton = nullptr; // help document
    QFrame* Separators[3]{};
    QLabel* groupLevelLabels[8]{};            // G0S..G7S: "G0: 00000000(00)"..
    QLabel* laHeaderLabel = nullptr;      // "LA: 76543210"
    QLabel* laLevelsLabel = nullptr;      // "    00000000"
    QLabel* ClockLabels[2]{};   // "CLK0(IO30)", "CLK1(IO31)"
    QComboBox* clock0Box = nullptr;
    QComboBox* clock1Box = nullptr;

    // ---- state the program reads and wires -------------------------------------------------
    QString currentModeFile;   // the current mode file name, which the desktop file stores
    QString lastSaveName;   // the save dialog's last name
    QString HelpFolder;        // where "TOLMERA.pdf" lies; empty: the program's help folder
    PanelCommands Commands;
    // Sets the main window's caption; by default the caption of this panel's top-level window.
    std::function<void(const QString&)> setModeTitle;
    // The memory editor redraws its grid after an upload.
    std::function<void()> memoryRedraw;
    // The views the wiring shows on, connected by the program: the board diagram's refresh, and
    // the external-devices view brought in line with the device mask.
    std::function<void()> refreshDiagram;
    std::function<void()> showDevices;
    // Opens a document in its viewer without waiting; by default the desktop's "open" action.
    // False when nothing could open it.
    std::function<bool(const QString&)> openDocument;

    // The connect button up (Down) or down, with its picture; Down also stops the box.
    void SetLinkDown(bool Down);
    // Loads a mode file; an empty name gives the empty mode. A file that cannot be read or is
    // shorter than a mode file is refused with an error box, and false is returned: the mode, the
    // caption and the current mode file name stay as they were and the box is not stopped.
    bool LoadMode(const QString& FileName);
    // Both clock selectors to `item` (-1: none) without sending the clocks to the box.
    void SetClockItems(int item);
    // Shows one selector's item (outside 0..9: none) without sending.
    void SetClockItem(int selector, int item);
    // The start/pause button down with the running picture, or up with the stopped picture.
    void SetStartButton(bool running);
    // The port dialog the connect button shows.
    PortDialog& portDialog() { return *portDialog_; }
    // The simulated box the program starts for the user, its dialogs and its log window.
    SimulatedLab& lab() { return *lab_; }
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
    BoxLink& link_;
    BoardState& board_;
    MemoryImage& memory_;
    Selection& selection_;
    // Open the port, link start, identify; the error box and Offline when the box did not answer.
    void ConnectSequence();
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
