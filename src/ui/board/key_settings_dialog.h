#pragma once
#include "ui/board/slot_settings_dialog.h"

class QComboBox;
class QLabel;

// Settings of one key: kind (radio item = kind - skKeyNone), key lines IO40..IO55, signal name.
class KeySettingsDialog : public SlotSettingsDialog {
    Q_OBJECT
public:
    explicit KeySettingsDialog(QWidget* parent = nullptr);

    void prepareForShow() override;
    // Key line list i (1..4) was chosen from.
    void pinChosen(int i);

    QLabel* pinLabel(int i) const { return pinLabels_[i]; } // 1..4
    QComboBox* pinList(int i) const { return pinLists_[i]; } // 1..4

protected:
    void connectionClicked() override;

private:
    QLabel* pinLabels_[5] = {};
    QComboBox* pinLists_[5] = {};
};
