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

    // The value: set before the dialog opens (what a text that is no value yet falls back on),
    // read once it was accepted.
    uint8_t newValue() const { return newValue_; }
    void setNewValue(uint8_t value) { newValue_ = value; }

    QLineEdit* valueEdit() const { return valueEdit_; }
    QPushButton* okButton() const { return okButton_; }

    void valueEdited();
    // OK takes the text as it stands: anything but a complete value warns and keeps the dialog.
    void accept() override;

private:
    QLabel* valueLabel_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QLineEdit* valueEdit_ = nullptr;
    uint8_t newValue_ = 0;
};
