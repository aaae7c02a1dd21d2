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

// Settings of one LED: connection, pin, colour, signal name. Works on its own copy, Slot.
class TFLEDSet : public QDialog {
    Q_OBJECT
public:
    explicit TFLEDSet(QWidget* parent = nullptr);

    TPeriphSlot Slot{};

    QGroupBox* rgConnect;
    QRadioButton* rgItems[3];
    QButtonGroup* rgGroup;
    QComboBox* cbConnect;
    QLabel* Label1;
    QComboBox* cbColor;
    QLabel* Label2;
    TGbkNameEdit* Edit1;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

    // Radio group item: 0 "不连接", 1 "连接到对应键", 2 "连接到IO"; -1 none.
    int itemIndex() const;
    // Selects an item; like the designed radio group, a change runs rgConnectClick.
    void setItemIndex(int item);

    void FormShow();
    void rgConnectClick();
    void cbConnectChange();
    void cbColorChange();
    void Edit1Change();

protected:
    void showEvent(QShowEvent* event) override;
};

extern TFLEDSet* FLEDSet;
