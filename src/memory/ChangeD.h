#pragma once
#include <QDialog>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

// The value dialog: one byte, typed as decimal or as hex with a trailing "H".
class TChangeF : public QDialog {
    Q_OBJECT
public:
    explicit TChangeF(QWidget* parent = nullptr);

    QLabel* VLabel = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QLineEdit* CEdit = nullptr;

    uint8_t NewValue = 0;

    void CEditChange();
    // OK takes the text as it stands: anything but a complete value warns and keeps the dialog.
    void accept() override;
};

extern TChangeF* ChangeF;
