#pragma once
#include "ui/board/slot_settings_dialog.h"

class QComboBox;

// Settings of one LED: connection (0 "不连接", 1 "连接到对应键", 2 "连接到IO"), pin, colour,
// signal name.
class LedSettingsDialog : public SlotSettingsDialog {
    Q_OBJECT
public:
    explicit LedSettingsDialog(QWidget* parent = nullptr);

    void prepareForShow() override;
    // The pin list was chosen from: the LED connects to that IO line.
    void pinChosen();
    void colorChosen();

    QComboBox* pinBox() const { return pinBox_; }
    QComboBox* colorBox() const { return colorBox_; }

protected:
    void connectionClicked() override;

private:
    QComboBox* pinBox_;
    QComboBox* colorBox_;
};
