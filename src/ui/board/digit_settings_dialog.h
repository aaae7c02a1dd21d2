#pragma once
#include "ui/board/slot_settings_dialog.h"

class QComboBox;
class QLabel;

// Settings of one digit: connection kind (0 not connected, 1 4-16 decoder, 2 eight segments),
// pins, signal name.
class DigitSettingsDialog : public SlotSettingsDialog {
    Q_OBJECT
public:
    explicit DigitSettingsDialog(QWidget* parent = nullptr);

    void prepareForShow() override;
    // Pin list i (1..8) was chosen from.
    void pinChosen(int i);

    QLabel* pinLabel(int i) const { return pinLabels_[i]; } // 1..8
    QComboBox* pinList(int i) const { return pinLists_[i]; } // 1..8
    QLabel* decoderPicture() const { return decoderPicture_; }
    QLabel* segmentsPicture() const { return segmentsPicture_; }

protected:
    void connectionClicked() override;

private:
    void showPins(int shown, bool decoder);
    void placeName(bool beside);

    QLabel* decoderPicture_;
    QLabel* segmentsPicture_;
    QLabel* pinLabels_[9] = {};
    QComboBox* pinLists_[9] = {};
};
