#pragma once
#include <QWidget>

class QComboBox;
class QLabel;
class QTableWidget;

// The chip pin and the present level of every IO line on the selected plug-in board, in eight
// small tables of eight lines each.
class TIOForm : public QWidget {
    Q_OBJECT
public:
    explicit TIOForm(QWidget* parent = nullptr);

    static constexpr int GroupCount = 8;

    QLabel* lbSelect = nullptr;
    QComboBox* cbSelect = nullptr;
    QTableWidget* GroupGrids[GroupCount] = {};
    QLabel* GroupLabels[GroupCount] = {};

    // The selector shows BoardIndex and the pin column that board's chip pins.
    void ShowPins();
    // The state column from the IO levels in BoxState bytes 0..7.
    void ShowLevels();
    // The user chose a board in the selector.
    void cbSelectChange();

private:
    void FormCreate();
    void cbSelectEditDone();
};

extern TIOForm* IOForm;
