#pragma once
#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The port choice dialog of the connect button.
class PortDialog : public QDialog {
    Q_OBJECT
public:
    explicit PortDialog(QWidget* parent = nullptr);

    QGroupBox* portGroup = nullptr;    // "选择串口"
    QRadioButton* portButtons[4]{};  // "串口1".."串口4"
    QPushButton* okButton = nullptr;  // accept
    QPushButton* Cancel = nullptr; // reject
    QLabel* DeviceLine = nullptr;  // the device the selected port opens

    // Selected port item 0..3, or -1 when none is selected.
    int selectedPort() const;
    // Selects item 0..3; any other value selects none.
    void selectPort(int index);
    // Reads the devices of the four ports again (hints and the line under the choices).
    void ShowDevices();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QButtonGroup* group_ = nullptr;
};
