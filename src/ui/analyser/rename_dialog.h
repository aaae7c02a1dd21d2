#pragma once
#include <QDialog>

class QLabel;
class QPushButton;
class GbkNameEdit;

// Asks for a new name. The caller sets the caption, button captions, label and text, runs it
// through the modal seam and takes nameEdit's text unless the answer was cancel.
class RenameDialog : public QDialog {
    Q_OBJECT
public:
    explicit RenameDialog(QWidget* parent = nullptr);

    QLabel* promptLabel() const { return promptLabel_; }
    GbkNameEdit* nameEdit() const { return nameEdit_; } // no byte limit unless the caller sets one
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    void prepareForShow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* promptLabel_;
    GbkNameEdit* nameEdit_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
};
