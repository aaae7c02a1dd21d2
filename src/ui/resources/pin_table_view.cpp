#include "ui/resources/pin_table_view.h"

#include "model/board/board_state.h"
#include "model/board/box_state.h"
#include "drawing/fonts.h"
#include "link/box_link.h"
#include "link/link_thread.h"
#include "model/resources/board_tables.h"
#include "model/resources/selection.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include <algorithm>


namespace {
constexpr int GridLeft = 48, GridPitch = 136, GridTopUpper = 72, GridTopLower = 288;
constexpr int GridWidth = 126, GridHeight = 156;
// Cells of 40 x 16 px with a 1-px line between them; a Qt section holds its cell and the line
// drawn at its far edge.
constexpr int CellWidth = 40, CellHeight = 16, GridLine = 1;
constexpr int PinColumn = 1, LevelColumn = 2;
constexpr int LabelGap = 6;

QString IOName(int io)
{
    return QStringLiteral("IO%1").arg(io, 2, 10, QLatin1Char('0'));
}

QTableWidgetItem* Cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

QTableWidget* MakeGroupGrid(int group, QWidget* parent)
{
    auto* grid = new QTableWidget(9, 3, parent);
    grid->setObjectName(QStringLiteral("GroupGrid%1").arg(group));
    grid->setGeometry(GridLeft + (group % 4) * GridPitch, group < 4 ? GridTopUpper : GridTopLower,
                      GridWidth, GridHeight);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    for (QHeaderView* h : {grid->horizontalHeader(), grid->verticalHeader()}) {
        h->setMinimumSectionSize(1);
        h->setSectionResizeMode(QHeaderView::Fixed);
    }
    grid->horizontalHeader()->setDefaultSectionSize(CellWidth + GridLine);
    grid->verticalHeader()->setDefaultSectionSize(CellHeight + GridLine);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setFocusPolicy(Qt::NoFocus);
    grid->setShowGrid(true);
    grid->setWordWrap(false);

    // Row 0 is the grid's fixed row: it stays put and is drawn like a header.
    const QBrush fixedBrush = grid->palette().button();
    const QString titles[3] = {QStringLiteral("IO号"), QStringLiteral("管脚"), QStringLiteral("状态")};
    for (int c = 0; c < 3; ++c) {
        QTableWidgetItem* item = Cell(titles[c]);
        item->setBackground(fixedBrush);
        grid->setItem(0, c, item);
    }
    for (int r = 1; r <= 8; ++r) {
        grid->setItem(r, 0, Cell(IOName(8 * group + r - 1)));
        grid->setItem(r, PinColumn, Cell(QString()));
        grid->setItem(r, LevelColumn, Cell(QString())); // empty until the first live redraw
    }
    return grid;
}
} // namespace

PinTableView::PinTableView(LinkRequests& requests, BoardState& board, Selection& selection, QWidget* parent)
    : QWidget(parent), requests_(requests), board_(board), selection_(selection)
{
    setWindowTitle(QStringLiteral("IO管脚定义"));
    setFont(SongFont(12));
    resize(679, 511);

    boardBox_ = new QComboBox(this);
    boardBox_->setObjectName(QStringLiteral("boardBox"));
    boardBox_->setEditable(true);
    // Typed text never becomes a new entry: the list is the eight boards.
    boardBox_->setInsertPolicy(QComboBox::NoInsert);
    for (const char* name : BoardNames)
        boardBox_->addItem(QString::fromUtf8(name));
    boardBox_->setGeometry(144, 16, 126, 20);
    connect(boardBox_, &QComboBox::activated, this, [this](int) { boardChosen(); });
    connect(boardBox_->lineEdit(), &QLineEdit::editingFinished, this, &PinTableView::boardTyped);

    boardLabel_ = new QLabel(QStringLiteral("选择FPGA/EPLD板"), this);
    boardLabel_->setObjectName(QStringLiteral("boardLabel"));
    boardLabel_->move(48, 22);
    boardLabel_->adjustSize();
    boardLabel_->setBuddy(boardBox_);
    // The substitute CJK font sets the caption wider than the room the window leaves before the
    // selector: the selector then moves right so the two never run into each other.
    const int selectorLeft = std::max(boardBox_->x(), boardLabel_->geometry().right() + 1 + LabelGap);
    boardBox_->move(selectorLeft, boardBox_->y());

    buildPinTables();
}

void PinTableView::buildPinTables()
{
    boardBox_->setCurrentIndex(selection_.boardIndex);
    for (int n = 0; n < GroupCount; ++n) {
        groupGrids_[n] = MakeGroupGrid(n, this);
        groupLabels_[n] = new QLabel(QStringLiteral("组G%1").arg(n), this);
        groupLabels_[n]->setObjectName(QStringLiteral("GroupLabel%1").arg(n));
        groupLabels_[n]->adjustSize();
        groupLabels_[n]->move(groupGrids_[n]->x(), groupGrids_[n]->y() - 16);
    }
    showPins();
}

void PinTableView::showPins()
{
    boardBox_->setCurrentIndex(selection_.boardIndex);
    // The edit field may still hold typed text while the index has not moved.
    boardBox_->setEditText(QString::fromUtf8(BoardNames[selection_.boardIndex]));
    for (int n = 0; n < GroupCount; ++n)
        for (int r = 1; r <= 8; ++r)
            groupGrids_[n]->item(r, PinColumn)->setText(QString::fromStdString(PinText(8 * n + r - 1, selection_.boardIndex)));
    if (pinsShown)
        pinsShown();
}

void PinTableView::showLevels()
{
    for (int n = 0; n < GroupCount; ++n)
        for (int r = 1; r <= 8; ++r) {
            const bool high = (board_.boxState[n] >> (r - 1)) & 1;
            groupGrids_[n]->item(r, LevelColumn)->setText(high ? QStringLiteral("1") : QStringLiteral("0"));
        }
}

void PinTableView::boardChosen()
{
    const int chosen = boardBox_->currentIndex();
    if (chosen < 0 || chosen >= BoardCount) {
        showPins();
        return;
    }
    selection_.setBoardIndex(chosen);
    showPins();
    requests_.post({[](BoxLink& link, const std::atomic<bool>&) { link.stopBoard(); }, {}});
}

void PinTableView::boardTyped()
{
    // A typed board name chooses that board; any other text gives way to the board in use, so
    // the selected board never leaves the list.
    const int typed = boardBox_->findText(boardBox_->currentText(), Qt::MatchFixedString);
    if (typed >= 0 && typed != selection_.boardIndex) {
        boardBox_->setCurrentIndex(typed);
        boardChosen();
        return;
    }
    boardBox_->setCurrentIndex(selection_.boardIndex);
    boardBox_->setEditText(QString::fromUtf8(BoardNames[selection_.boardIndex]));
}
