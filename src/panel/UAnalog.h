#pragma once
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QFrame;
class QLabel;
class QToolButton;
class TSeting;

// The board commands the panel runs. The program uses the link's routines (LinkCommands());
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
PanelCommands LinkCommands();

// Caption prefix of the main window while a mode is shown.
extern const QString ModeTitlePrefix; // "TOLMERA/VESKARO : "

// The control panel: the column of buttons, the IO level labels and the clock selectors at the
// left of the main window.
class TAnaForm : public QWidget {
    Q_OBJECT
public:
    explicit TAnaForm(QWidget* parent = nullptr);
    ~TAnaForm() override;

    // ---- controls --------------------------------------------------------------------------
    QToolButton* sbComm = nullptr;       // toggle: connect
    QToolButton* sbSTART = nullptr;      // toggle: start/pause
    QToolButton* sbNew = nullptr;        // new mode
    QToolButton* sbOPEN = nullptr;       // load mode
    QToolButton* sbSAVE = nullptr;       // save mode
    QToolButton* sbUPMEM = nullptr;      // upload memory
    QToolButton* sbDNMEM = nullptr;      // download memory
    QToolButton* sbExit = nullptr;       // configuration-board exchange
    QToolButton* SpeedButton1 = nullptr; // help document
    QFrame* Separators[3]{};
    QLabel* GS[8]{};            // G0S..G7S: "G0: 00000000(00)"..
    QLabel* LAS = nullptr;      // "LA: 76543210"
    QLabel* LAV = nullptr;      // "    00000000"
    QLabel* ClockLabels[2]{};   // "CLK0(IO30)", "CLK1(IO31)"
    QComboBox* cbClock0 = nullptr;
    QComboBox* cbClock1 = nullptr;

    // ---- state the program reads and wires -------------------------------------------------
    QString dlgOpenFileName;   // the current mode file name, which the desktop file stores
    QString dlgSaveFileName;   // the save dialog's last name
    QString HelpFolder;        // where "TOLMERA.pdf" lies; empty: the program's HELP folder
    PanelCommands Commands = LinkCommands();
    // Sets the main window's caption; by default the caption of this panel's top-level window.
    std::function<void(const QString&)> setModeTitle;
    // The memory editor redraws its grid after an upload.
    std::function<void()> memoryRedraw;
    // Opens a document in its viewer without waiting; by default the desktop's "open" action.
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
    // The port dialog the connect button shows: the program's Seting, else one of the panel's own.
    TSeting& PortDialog();

    // ---- handlers --------------------------------------------------------------------------
    void sbCommClick();
    void sbSTARTClick();
    void cbClock0Change();
    void cbClock1Change();
    void SpeedButton11Click(); // memory upload
    void SpeedButton12Click(); // memory download
    void BitBtn1Click();       // configuration-board exchange
    void sbNewClick();
    void sbOPENClick();
    void sbSAVEClick();
    void SpeedButton1Click();  // help document

private:
    // Open the port, link start, identify; the error box and Offline when the box did not answer.
    void ConnectSequence();
    void FormCreate();
    void showModeTitle(const QString& title);
    std::unique_ptr<TSeting> ownSeting_;
};

extern TAnaForm* AnaForm;
