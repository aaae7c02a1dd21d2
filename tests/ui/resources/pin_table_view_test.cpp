#include "ui/resources/pin_table_view.h"
#include "model/board/board_state.h"
#include "model/resources/selection.h"

#include "model/board/box_state.h"
#include "link/box_link.h"
#include "support/inline_link_requests.h"
#include "model/resources/board_tables.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>

namespace {
class PinTableViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        selection.setBoardIndex(0);
        std::memset(board.boxState, 0, sizeof board.boxState);
        link.setBoardRunning(false);
    }
    void TearDown() override
    {
        selection.setBoardIndex(0);
    }
    // Creates the view for the board in use (the view reads selection.boardIndex when it is created).
    PinTableView& make()
    {
        view = std::make_unique<PinTableView>(requests, board, selection);
        view->show();
        return *view;
    }
    QString cell(int group, int row, int column) const
    {
        return view->groupGrid(group)->item(row, column)->text();
    }
    // The chip-pin column of all 64 lines must match the board's table.
    void expectPinsOf(int board) const
    {
        for (int io = 0; io < 64; ++io)
            EXPECT_EQ(cell(io / 8, io % 8 + 1, 1), QStringLiteral(" %1 ").arg(PinNames[board][io]))
                << "IO" << io;
    }

    int stops = 0;
    BoardState board;
    Selection selection;
    BoxLink link{LinkEvents{.boardStopped = [this] { ++stops; }}}; // never connected
    InlineLinkRequests requests{link};
    std::unique_ptr<PinTableView> view;
};
} // namespace

TEST_F(PinTableViewTest, GridsAndLabelsAsDesigned)
{
    PinTableView& f = make();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("IO管脚定义"));
    EXPECT_EQ(f.boardLabel()->text(), QStringLiteral("选择FPGA/EPLD板"));
    EXPECT_EQ(f.boardLabel()->pos(), QPoint(48, 22));
    EXPECT_EQ(f.boardLabel()->buddy(), f.boardBox());
    // The selector stands at (144, 16) unless the caption, set in the substitute font, needs
    // more room: the two never run into each other, and the caption is shown whole.
    EXPECT_EQ(f.boardBox()->y(), 16);
    EXPECT_GE(f.boardBox()->x(), 144);
    EXPECT_GE(f.boardLabel()->width(), f.boardLabel()->sizeHint().width());
    EXPECT_LT(f.boardLabel()->geometry().right(), f.boardBox()->x()) << "caption runs into the selector";
    EXPECT_LE(f.boardBox()->geometry().right(), f.groupGrid(3)->geometry().right());
    EXPECT_EQ(f.boardBox()->width(), 126);
    EXPECT_TRUE(f.boardBox()->isEditable());
    ASSERT_EQ(f.boardBox()->count(), BoardCount);
    for (int b = 0; b < BoardCount; ++b)
        EXPECT_EQ(f.boardBox()->itemText(b), QString::fromUtf8(BoardNames[b]));

    const QString head[3] = {QStringLiteral("IO号"), QStringLiteral("管脚"), QStringLiteral("状态")};
    for (int n = 0; n < PinTableView::GroupCount; ++n) {
        SCOPED_TRACE(n);
        QTableWidget* g = f.groupGrid(n);
        EXPECT_EQ(g->geometry(), QRect(48 + (n % 4) * 136, n < 4 ? 72 : 288, 126, 156));
        ASSERT_EQ(g->rowCount(), 9);
        ASSERT_EQ(g->columnCount(), 3);
        // Cells of 40 x 16 px, each section with the 1-px grid line at its far edge.
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(g->columnWidth(c), 40 + 1);
        for (int r = 0; r < 9; ++r)
            EXPECT_EQ(g->rowHeight(r), 16 + 1);
        // Everything fits: nothing to scroll, no header besides the fixed first row.
        EXPECT_EQ(g->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(g->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_FALSE(g->horizontalHeader()->isVisible());
        EXPECT_FALSE(g->verticalHeader()->isVisible());
        EXPECT_GE(g->viewport()->height(), 9 * 17);
        EXPECT_GE(g->viewport()->width(), 3 * 41);
        EXPECT_EQ(g->editTriggers(), QAbstractItemView::NoEditTriggers);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(cell(n, 0, c), head[c]);
            for (int r = 0; r < 9; ++r)
                EXPECT_FALSE(g->item(r, c)->flags() & Qt::ItemIsEditable);
        }
        for (int r = 1; r <= 8; ++r) {
            EXPECT_EQ(cell(n, r, 0), QStringLiteral("IO%1").arg(8 * n + r - 1, 2, 10, QLatin1Char('0')));
            EXPECT_EQ(cell(n, r, 2), QString()) << "no level before the first live redraw";
        }
        EXPECT_EQ(f.groupLabel(n)->text(), QStringLiteral("组G%1").arg(n));
        EXPECT_EQ(f.groupLabel(n)->pos(), g->pos() - QPoint(0, 16));
    }
}

TEST_F(PinTableViewTest, OpensOnTheBoardInUse)
{
    struct Case {
        int board;
        const char* name;
        const char* io00;
    };
    const Case cases[] = {{0, "XCS05/10", " P59 "}, {4, "MAX7128S", " P45 "}, {7, "EP2C20", " P113 "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selection.setBoardIndex(c.board);
        make();
        EXPECT_EQ(view->boardBox()->currentIndex(), c.board);
        EXPECT_EQ(view->boardBox()->currentText(), QString::fromUtf8(c.name));
        EXPECT_EQ(cell(0, 1, 1), QString::fromUtf8(c.io00));
        expectPinsOf(c.board);
    }
    EXPECT_EQ(stops, 0) << "opening the view stops nothing";
}

TEST_F(PinTableViewTest, ChoosingABoardShowsItsPinsAndStopsTheBox)
{
    make();
    EXPECT_EQ(cell(0, 1, 1), QStringLiteral(" P59 "));
    EXPECT_EQ(cell(0, 2, 1), QStringLiteral(" P58 "));
    EXPECT_EQ(cell(0, 3, 1), QStringLiteral(" P61 "));

    // Down through the list with the keyboard, as a user would pick each board in turn.
    for (int b = 1; b < BoardCount; ++b) {
        SCOPED_TRACE(b);
        link.setBoardRunning(true);
        QTest::keyClick(view->boardBox(), Qt::Key_Down);
        EXPECT_EQ(selection.boardIndex, b);
        EXPECT_EQ(stops, b);
        EXPECT_FALSE(link.boardRunning());
        expectPinsOf(b);
    }
    EXPECT_EQ(cell(0, 1, 1), QStringLiteral(" P113 "));
    EXPECT_EQ(cell(7, 8, 1), QStringLiteral(" P111 "));
}

TEST_F(PinTableViewTest, LevelColumnFollowsBoxState)
{
    struct Case {
        uint8_t state[8];
        int group;
        const char* levels; // rows 1..8, IO 8n .. 8n+7
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0x81, 0, 0}, 5, "10000001"},
        {{0, 0, 0, 0, 0, 0x81, 0, 0}, 4, "00000000"},
        {{0x01, 0, 0, 0, 0, 0, 0, 0}, 0, "10000000"},
        {{0, 0, 0, 0, 0, 0, 0, 0x80}, 7, "00000001"},
        {{0, 0, 0, 0xFE, 0, 0, 0, 0}, 3, "01111111"},
        {{0, 0, 0, 0xFE, 0, 0, 0, 0}, 2, "00000000"},
    };
    make();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "group " << c.group << " " << c.levels);
        std::memcpy(board.boxState, c.state, 8);
        board.boxState[8] = 0xFF; // bytes past the IO levels never show
        view->showLevels();
        QString shown;
        for (int r = 1; r <= 8; ++r)
            shown += cell(c.group, r, 2);
        EXPECT_EQ(shown, QString::fromUtf8(c.levels));
    }
}

// Text typed into the selector chooses a board only when it names one; anything else gives way
// to the board in use, so selection.boardIndex never leaves the list.
TEST_F(PinTableViewTest, TypedSelectorText)
{
    struct Case {
        const char* typed;
        int board;      // selection.boardIndex afterwards, starting from FLEX10K10 (3)
        int stops;
    };
    const Case cases[] = {
        {"foo", 3, 0},
        {"EP2C20 ", 3, 0},
        {"12", 3, 0},
        {"FLEX10K10", 3, 0},
        {"ep2c20", 7, 1},
        {"XCS05/10", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        selection.setBoardIndex(3);
        stops = 0;
        make();
        QLineEdit* edit = view->boardBox()->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(selection.boardIndex, 3) << "typing alone chooses nothing";
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(selection.boardIndex, c.board);
        EXPECT_EQ(stops, c.stops);
        EXPECT_EQ(view->boardBox()->currentIndex(), c.board);
        EXPECT_EQ(view->boardBox()->currentText(), QString::fromUtf8(BoardNames[c.board]));
        EXPECT_EQ(view->boardBox()->count(), BoardCount) << "typed text never becomes an entry";
        expectPinsOf(c.board);
    }
}

// Emptying the field and leaving it is typed text like any other.
TEST_F(PinTableViewTest, EmptiedSelectorRevertsToTheBoardInUse)
{
    selection.setBoardIndex(6);
    make();
    view->boardBox()->lineEdit()->clear();
    emit view->boardBox()->lineEdit()->editingFinished();
    EXPECT_EQ(selection.boardIndex, 6);
    EXPECT_EQ(view->boardBox()->currentText(), QStringLiteral("EP1C6"));
    EXPECT_EQ(stops, 0);
}

