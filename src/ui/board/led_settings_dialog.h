#pragma once
#include "model/board/slots.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class GbkNameEdit;

// Settings of one LED: connection, pin, colour, signal name. Works on its own copy, Slot.
class LedSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit LedSettingsDialog(QWidget* parent = nullptr);

    PeriphSlot Slot{};

    QGroupBox* connectionGroup;
    QRadioButton* connectionButtons[3];
    QButtonGroup* connectionButtonGroup;
    QComboBox* pinBox;
    QLabel* colorLabel;
    QComboBox* colorBox;
    QLabel* nameLabel;
    GbkNameEdit* nameEdit;
    QPushButton* okButton;
    QPushButton* cancelButton;

    // Radio group item: 0 "不连接", 1 "连接到对应键", 2 "连接到IO"; -1 none.
    int connectionItem() const;
    // Selects an item; like the designed radio group, a change runs connectionClicked.
    void setConnectionItem(int item);

    void prepareForShow();
    void connectionClicked();
    void pinChosen();
    void colorChosen();
    void nameEdited();

protected:
    void showEvent(QShowEvent* event) override;
};
