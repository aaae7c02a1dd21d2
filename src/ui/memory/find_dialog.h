#pragma once
#include <QDialog>
#include <cstdint>
#include <vector>

class QLineEdit;
class QPushButton;
class QRadioButton;

// Find in the memory: a hex byte pattern ("12 AB 00") or a text, searched as its code page 936
// bytes. OK with a pattern that is no hex warns and keeps the dialog open.
class FindDialog : public QDialog {
    Q_OBJECT
public:
    explicit FindDialog(QWidget* parent = nullptr);

    QLineEdit* patternEdit = nullptr;
    QRadioButton* hexButton = nullptr;  // "十六进制"
    QRadioButton* textButton = nullptr; // "文本"
    QPushButton* findButton = nullptr;
    QPushButton* cancelButton = nullptr;

    // The bytes to look for, valid after OK.
    std::vector<uint8_t> Pattern;

    void accept() override;
};
