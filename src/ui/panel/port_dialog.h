#pragma once
#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class LinkRequests;
class PortMonitor;
class PortSearch;
struct ProbeOutcome;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSocketNotifier;
class QVBoxLayout;

// One choice of the port dialog.
struct PortChoice {
    QString label;   // "串口1", "ttyUSB0 — FT232R USB UART (FTDI) A50285BI"
    QString leadsTo; // the line under the choices while it is selected: the device it opens
    int comPort = 0; // 1..4 for 串口n (the link opens COMn), 0 for any other choice
    QString device;  // what the link opens for any other choice (a found port's stable name)
    QString name;    // what messages call the port ("ttyUSB0")
};

// The port choice dialog of the connect button: 串口1..串口4, then the serial ports found on
// this computer (following plugging and unplugging while it is shown), then any choices added
// with addChoice. Remembers a chosen found port by its stable name in the program's settings.
class PortDialog : public QDialog {
    Q_OBJECT
public:
    explicit PortDialog(QWidget* parent = nullptr);
    ~PortDialog() override;

    // Finds the ports and selects the one remembered from an earlier choice when it is there,
    // else 串口<portNumber>. The connect button calls this before showing the dialog.
    void findPorts(int portNumber);
    // Finds the ports again, keeping the selection while its choice is still there.
    void refreshPorts();

    // Selected 串口 item 0..3, or -1 when none or another choice is selected.
    int selectedPort() const;
    // Selects 串口 item 0..3; any other value selects none.
    void selectPort(int index);
    // Selects the choice that opens device (a stable name or path); false when there is none.
    bool selectDevice(const QString& device);
    // The selected choice, or nullptr.
    const PortChoice* selectedChoice() const;
    // Keeps the selected choice for the next start: a found port by its stable name; 串口n
    // forgets any remembered port (the desktop file keeps n).
    void rememberChoice() const;
    // The remembered found port's stable name, empty when none.
    static QString rememberedDevice();

    // A choice of its own after the found ports (kept when the ports are found again).
    void addChoice(const PortChoice& choice);
    // What the line under the choices says for the added choice that opens device.
    void setLeadsTo(const QString& device, const QString& leadsTo);

    int choiceCount() const { return int(choices_.size()); }
    const PortChoice& choice(int i) const { return choices_[size_t(i)]; }
    QRadioButton* choiceButton(int i) const;
    QGroupBox* portGroup() const { return portGroup_; }
    QLabel* deviceLine() const { return deviceLine_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    // 查找实验仪 (取消 while it searches) and the line that tells how the search goes.
    QPushButton* findButton() const { return findButton_; }
    QLabel* searchLine() const { return searchLine_; }
    bool searching() const { return search_ != nullptr; }

    // Where 查找实验仪 runs its probes: the link thread (the panel gives it; without one the
    // button does nothing).
    void setLinkRequests(LinkRequests* requests) { requests_ = requests; }
    // 查找实验仪: tries the found ports, and 串口n where TOLMERA_COMn names a device, in turn on
    // the link thread; selects the first where a box answered. Pressed again: 取消.
    void findBox();

    // Reads the devices of the choices again (hints and the line under the choices).
    void ShowDevices();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild(std::vector<PortChoice> found, const QString& keepDevice, int keepPort);
    void watchPorts(bool on);
    void searchTrying(int index);
    void searchOutcome(int index, const ProbeOutcome& outcome);
    void searchFinished(int found);
    void selectChoice(const PortChoice& c);

    QGroupBox* portGroup_ = nullptr;
    QVBoxLayout* choiceLayout_ = nullptr;
    QButtonGroup* group_ = nullptr;
    QLabel* deviceLine_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* findButton_ = nullptr;
    QLabel* searchLine_ = nullptr;

    std::vector<PortChoice> choices_;   // 串口1..4, the found ports, the added choices
    std::vector<PortChoice> added_;     // the choices addChoice gave
    std::vector<QRadioButton*> buttons_; // one per choice, same order

    int foundCount_ = 0;                // the found ports among the choices

    std::vector<PortChoice> searched_; // the ports the search tries, in its order
    QStringList notOpened_;            // why some could not be opened
    QString foundModel_;               // "TOLMERA" or "VESKARO" once one answered
    bool searchCancelled_ = false;
    int searchId_ = 0;                 // what a search posts is dropped once another began
    std::unique_ptr<PortSearch> search_;
    LinkRequests* requests_ = nullptr;

    std::unique_ptr<PortMonitor> monitor_;
    QSocketNotifier* notifier_ = nullptr;
};
