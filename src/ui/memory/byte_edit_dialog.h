#pragma once
#include <QDialog>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

// The value dialog: one byte, typed as decimal or as hex with a trailing "H".
class ByteEditDialog : public QDialog {
    Q_OBJECT
public:
    explicit ByteEditDialog(QWidget* parent = nullptr);

    QLabel* valueLabel = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QLineEdit* valueEdit = nullptr;

    uint8_t NewValue = 0;

    void valueEdited();
    // OK takes the text as it stands: anything but a complete value warns and keeps the dialog.
    void accept() override;
};
