#pragma once
#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The port choice dialog of the connect button.
class TSeting : public QDialog {
    Q_OBJECT
public:
    explicit TSeting(QWidget* parent = nullptr);

    QGroupBox* Ports = nullptr;    // "选择串口"
    QRadioButton* PortItems[4]{};  // "串口1".."串口4"
    QPushButton* OKBtn = nullptr;  // accept
    QPushButton* Cancel = nullptr; // reject
    QLabel* DeviceLine = nullptr;  // the device the selected port opens

    // Selected port item 0..3, or -1 when none is selected.
    int ItemIndex() const;
    // Selects item 0..3; any other value selects none.
    void SetItemIndex(int index);
    // Reads the devices of the four ports again (hints and the line under the choices).
    void ShowDevices();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QButtonGroup* group_ = nullptr;
};

extern TSeting* Seting;
