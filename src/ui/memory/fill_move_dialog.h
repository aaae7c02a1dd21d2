#pragma once
#include <QDialog>
#include <cstdint>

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

    QLabel* startLabel = nullptr;
    QLabel* endLabel = nullptr;
    QLabel* fillLabel = nullptr;
    QLabel* targetLabel = nullptr;
    QLineEdit* startEdit = nullptr;
    QLineEdit* endEdit = nullptr;
    QLineEdit* fillEdit = nullptr;
    QLineEdit* targetEdit = nullptr;
    QGroupBox* FillMode = nullptr;
    QButtonGroup* FillModeItems = nullptr; // ids 0 "byte constant", 1 "byte increase"
    QPushButton* okButton = nullptr;
    QPushButton* Cancel = nullptr;

    enum : uint8_t { puMove = 0, puFill = 1, puGoto = 2 };

    int32_t StartAddr = 0;
    int32_t EndAddr = 0;
    int32_t TargetAddr = 0;
    uint8_t FillValue = 0;
    uint8_t FillKind = 0;
    uint8_t Purpose = 0;

    void addressEdited(QLineEdit* box);
    void fillValueEdited();
    void fillModeClicked();
    void prepareForShow();
    // OK takes the texts as they stand: a box without a complete value warns and keeps the dialog.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
};
