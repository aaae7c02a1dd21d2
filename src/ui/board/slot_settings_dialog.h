#pragma once
#include "model/board/slots.h"

#include <QDialog>

#include <initializer_list>

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class GbkNameEdit;

// What the settings dialogs of a board slot (digit, LED, key) share: the silver window in the
// dialogs' font, the connection kind as a group of radio buttons, the signal name, OK and Cancel,
// and the copy of the slot they work on, which the controls show afresh whenever the dialog opens.
class SlotSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // The copy the dialog works on: set before it opens, read once it was accepted.
    const PeriphSlot& slot() const { return slot_; }
    void setSlot(const PeriphSlot& slot) { slot_ = slot; }

    // Radio group item of the connection kind; -1 none.
    int connectionItem() const;
    // Selects an item; a change runs connectionClicked.
    void setConnectionItem(int item);
    QRadioButton* connectionButton(int item) const;

    GbkNameEdit* nameEdit() const { return nameEdit_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    // The slot into the controls; also run whenever the dialog is shown.
    virtual void prepareForShow() = 0;

protected:
    SlotSettingsDialog(const QString& title, QSize size, QWidget* parent);
    void showEvent(QShowEvent* event) override;

    // A connection kind was chosen: the slot takes it and the controls show what it uses.
    virtual void connectionClicked() = 0;

    // The "连接类型" box with a radio button per text, the first at `first` (in the box) and
    // each next one `pitch` below.
    void addConnectionGroup(const QRect& box, std::initializer_list<const char*> texts, const QRect& first,
                            int pitch);
    // The "信号名" label and the signal name's edit, whose edits go into the slot's name.
    void addNameEdit(const QRect& label, const QRect& edit);
    void addOkCancelButtons(int okLeft, int cancelLeft, int top);
    // Clears the connection kind's buttons, so the next setConnectionItem always runs
    // connectionClicked.
    void uncheckConnection();
    // The slot's name into the edit.
    void showName();

    PeriphSlot slot_{};
    QLabel* nameLabel_ = nullptr;

private:
    QButtonGroup* connectionButtons_ = nullptr;
    GbkNameEdit* nameEdit_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
