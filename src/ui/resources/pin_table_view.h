#pragma once
#include <QWidget>

#include <functional>

class LinkRequests;
struct BoardState;
struct Selection;
class QComboBox;
class QLabel;
class QTableWidget;

// The chip pin and the present level of every IO line on the selected plug-in board, in eight
// small tables of eight lines each.
class PinTableView : public QWidget {
    Q_OBJECT
public:
    // A board change stops the experiment through a job posted to requests.
    // The board chosen in the selector becomes selection's board.
    // It shows and works on the board's status block.
    PinTableView(LinkRequests& requests, BoardState& board, Selection& selection, QWidget* parent = nullptr);

    static constexpr int GroupCount = 8;

    QLabel* boardLabel() const { return boardLabel_; }
    QComboBox* boardBox() const { return boardBox_; }
    QTableWidget* groupGrid(int n) const { return groupGrids_[n]; }
    QLabel* groupLabel(int n) const { return groupLabels_[n]; }

    // After showPins: the board's chip pins are on show (the program points the board
    // diagram's hints at the same board).
    std::function<void()> pinsShown;

    // The selector shows the selected board and the pin column that board's chip pins.
    void showPins();
    // The state column from the IO levels in the status block's bytes 0..7.
    void showLevels();
    // The user chose a board in the selector.
    void boardChosen();

private:
    LinkRequests& requests_;
    BoardState& board_;
    Selection& selection_;
    QLabel* boardLabel_ = nullptr;
    QComboBox* boardBox_ = nullptr;
    QTableWidget* groupGrids_[GroupCount] = {};
    QLabel* groupLabels_[GroupCount] = {};
    void buildPinTables();
    void boardTyped();
};
