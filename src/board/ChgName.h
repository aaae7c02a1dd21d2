#pragma once
#include <QDialog>

class QLabel;
class QPushButton;
class TGbkNameEdit;

// Asks for a new name. The caller sets the caption, button captions, label and text, runs it
// through the modal seam and takes Edit1's text unless the answer was cancel.
class TChgNForm : public QDialog {
    Q_OBJECT
public:
    explicit TChgNForm(QWidget* parent = nullptr);

    QLabel* Label1;
    TGbkNameEdit* Edit1; // no byte limit unless the caller sets one
    QPushButton* OkBtn;
    QPushButton* Cancel;

    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
};

extern TChgNForm* ChgNForm;
