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

    // The bytes to look for, valid after OK.
    const std::vector<uint8_t>& pattern() const { return pattern_; }

    QLineEdit* patternEdit() const { return patternEdit_; }
    QRadioButton* hexButton() const { return hexButton_; }   // "十六进制"
    QRadioButton* textButton() const { return textButton_; } // "文本"
    QPushButton* findButton() const { return findButton_; }

    void accept() override;

private:
    QLineEdit* patternEdit_ = nullptr;
    QRadioButton* hexButton_ = nullptr;
    QRadioButton* textButton_ = nullptr;
    QPushButton* findButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    std::vector<uint8_t> pattern_;
};
