#pragma once
#include "model/board/slots.h"

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class GbkNameEdit;

// Settings of one digit: connection kind, pins, signal name. Works on its own copy, Slot.
class DigitSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit DigitSettingsDialog(QWidget* parent = nullptr);

    PeriphSlot Slot{};

    QGroupBox* connectionGroup;
    QRadioButton* notConnectedButton;
    QRadioButton* decoderButton;
    QRadioButton* segmentsButton;
    QLabel* decoderPicture;
    QLabel* segmentsPicture;
    QLabel* nameLabel;
    GbkNameEdit* nameEdit;
    QPushButton* okButton;
    QPushButton* cancelButton;
    QLabel* PinLabels[9] = {};     // 1..8
    QComboBox* PinLists[9] = {};   // 1..8

    void prepareForShow();
    void notConnectedClicked();
    void decoderClicked();
    void segmentsClicked();
    void pinChosen(int i);
    void nameEdited();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void uncheckAll();
    void placeName(bool beside);
};
