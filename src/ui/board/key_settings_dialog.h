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

// Settings of one key: kind, key lines IO40..IO55, signal name. Works on its own copy, Slot.
class KeySettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit KeySettingsDialog(QWidget* parent = nullptr);

    PeriphSlot Slot{};

    QGroupBox* connectionGroup;
    QRadioButton* connectionButtons[5];
    QButtonGroup* connectionButtonGroup;
    QLabel* nameLabel;
    GbkNameEdit* nameEdit;
    QPushButton* okButton;
    QPushButton* cancelButton;
    QLabel* PinLabels[5] = {};    // 1..4
    QComboBox* PinLists[5] = {};  // 1..4

    // Radio group item 0..4 (kind - 6); -1 none.
    int connectionItem() const;
    // Selects an item; a change runs connectionClicked.
    void setConnectionItem(int item);

    void prepareForShow();
    void connectionClicked();
    void pinChosen(int i);
    void nameEdited();

protected:
    void showEvent(QShowEvent* event) override;
};
