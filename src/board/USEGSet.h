/*
 * Declares the digit settings dialog, whose handlers keep its own Slot in step with the controls.
 * uncheckAll and placeName are layout helpers that the constructor, FormShow and the three click
 * handlers share. PinLabels and PinLists use indices 1..8, with entry 0 left null so row i matches
 * pin i.
 */
#pragma once
#include "board/slots.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TGbkNameEdit;

// Settings of one digit: connection kind, pins, signal name. Works on its own copy, Slot.
class TFSEGSet : public QDialog {
    Q_OBJECT
public:
    explicit TFSEGSet(QWidget* parent = nullptr);

    TPeriphSlot Slot{};

    QGroupBox* gbConnect;
    QRadioButton* rbNC8;
    QRadioButton* rbHEX;
    QRadioButton* rbBIN;
    QLabel* HEXImg;
    QLabel* BINImg;
    QLabel* Label1;
    TGbkNameEdit* Edit1;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    QLabel* PinLabels[9] = {};     // 1..8
    QComboBox* PinLists[9] = {};   // 1..8

    void FormShow();
    void rbNC8Click();
    void rbHEXClick();
    void rbBINClick();
    void cbConnectChange(int i);
    void Edit1Change();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void uncheckAll();
    void placeName(bool beside);
};

extern TFSEGSet* FSEGSet;
