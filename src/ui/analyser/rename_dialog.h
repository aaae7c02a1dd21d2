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

    QLabel* promptLabel;
    GbkNameEdit* nameEdit; // no byte limit unless the caller sets one
    QPushButton* okButton;
    QPushButton* Cancel;

    void prepareForShow();

protected:
    void showEvent(QShowEvent* event) override;
};
