#pragma once
#include "board/slots.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TGbkNameEdit;

// Settings of one key: kind, key lines IO40..IO55, signal name. Works on its own copy, Slot.
class TFKEYSet : public QDialog {
    Q_OBJECT
public:
    explicit TFKEYSet(QWidget* parent = nullptr);

    TPeriphSlot Slot{};

    QGroupBox* rgConnect;
    QRadioButton* rgItems[5];
    QButtonGroup* rgGroup;
    QLabel* Label1;
    TGbkNameEdit* Edit1;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    QLabel* PinLabels[5] = {};    // 1..4
    QComboBox* PinLists[5] = {};  // 1..4

    // Radio group item 0..4 (kind - 6); -1 none.
    int itemIndex() const;
    // Selects an item; a change runs rgConnectClick.
    void setItemIndex(int item);

    void FormShow();
    void rgConnectClick();
    void cbConnectChange(int i);
    void Edit1Change();

protected:
    void showEvent(QShowEvent* event) override;
};

extern TFKEYSet* FKEYSet;
