#pragma once
#include <QDialog>
#include <cstdint>

class QAbstractButton;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The address dialog: go to an address, fill a block, move a block.
class FillMoveDialog : public QDialog {
    Q_OBJECT
public:
    explicit FillMoveDialog(QWidget* parent = nullptr);

    enum : uint8_t { puMove = 0, puFill = 1, puGoto = 2 };

    // What the dialog asks for and the values it opens with: set before it opens.
    void setPurpose(uint8_t purpose) { purpose_ = purpose; }
    void setStartAddress(int32_t address) { startAddress_ = address; }
    void setEndAddress(int32_t address) { endAddress_ = address; }
    void setFillValue(uint8_t value) { fillValue_ = value; }

    // The values, once it was accepted.
    uint8_t purpose() const { return purpose_; }
    int32_t startAddress() const { return startAddress_; }
    int32_t endAddress() const { return endAddress_; }
    int32_t targetAddress() const { return targetAddress_; }
    uint8_t fillValue() const { return fillValue_; }
    uint8_t fillKind() const { return fillKind_; } // 0 "byte constant", 1 "byte increase"

    QLabel* startLabel() const { return startLabel_; }
    QLineEdit* startEdit() const { return startEdit_; }
    QLineEdit* endEdit() const { return endEdit_; }
    QLineEdit* fillEdit() const { return fillEdit_; }
    QLineEdit* targetEdit() const { return targetEdit_; }
    QGroupBox* fillModeBox() const { return fillMode_; }
    QAbstractButton* fillModeButton(int kind) const;
    QPushButton* okButton() const { return okButton_; }

    void addressEdited(QLineEdit* box);
    void fillValueEdited();
    void fillModeClicked();
    void prepareForShow();
    // OK takes the texts as they stand: a box without a complete value warns and keeps the dialog.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* startLabel_ = nullptr;
    QLabel* endLabel_ = nullptr;
    QLabel* fillLabel_ = nullptr;
    QLabel* targetLabel_ = nullptr;
    QLineEdit* startEdit_ = nullptr;
    QLineEdit* endEdit_ = nullptr;
    QLineEdit* fillEdit_ = nullptr;
    QLineEdit* targetEdit_ = nullptr;
    QGroupBox* fillMode_ = nullptr;
    QButtonGroup* fillModeItems_ = nullptr; // ids 0 "byte constant", 1 "byte increase"
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;

    int32_t startAddress_ = 0;
    int32_t endAddress_ = 0;
    int32_t targetAddress_ = 0;
    uint8_t fillValue_ = 0;
    uint8_t fillKind_ = 0;
    uint8_t purpose_ = 0;
};
