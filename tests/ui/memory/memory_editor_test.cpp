// The memory editor and its dialogs, driven as a user drives them; every dialog is answered
// through the scripted seam.
#include "ui/memory/byte_edit_dialog.h"
#include "ui/memory/fill_move_dialog.h"
#include "ui/memory/memory_editor.h"
#include "files/data_file.h"
#include "ui/memory/grid_view.h"
#include "model/memory/memory_image.h"
#include "files/rom_formats.h"
#include "support/scripted_prompts.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Fixture for driving the editor as a user would. The image is zeroed before each test, and the
// editor sits in a shown 700 by 500 host. The helpers work in grid cells: clicks and drags go to
// cell centres, keys go to the grid, and the ScriptedPrompts queues answer the dialogs.
class MemoryEditorTest : public ::testing::Test {
protected:
    MemoryImage memory;
    // Declared after memory, so it is built on an image that already exists.
    MemoryDocument document{memory};

    std::vector<uint8_t> Image() const { return std::vector<uint8_t>(memory.bytes, memory.bytes + MemorySize); }
    // Byte a holds a*5 + 1; for example, 11H holds 56H. No byte is zero, so a fill or move that
    // misses a byte still shows.
    void FillPattern()
    {
        for (int a = 0; a < MemorySize; ++a)
            memory[a] = uint8_t(a * 5 + 1);
    }
    ScriptedPrompts script;
    // Owns the editor through Qt parenting; editor and grid are invalid after TearDown.
    std::unique_ptr<QWidget> host;
    MemoryEditor* editor = nullptr;
    GridView* grid = nullptr;

    void SetUp() override
    {
        // Every test starts from an all-zero image.
        std::memset(memory.bytes, 0, MemorySize);
        host = std::make_unique<QWidget>();
        editor = new MemoryEditor(document, host.get());
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(editor);
        host->resize(700, 500);
        host->show();
        QApplication::processEvents();
        grid = editor->grid();
    }
    void TearDown() override
    {
        host.reset();
    }

    QPoint At(int col, int row) const { return grid->cellRect(col, row).center(); }
    void Click(int col, int row) { QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, At(col, row)); }
    // Unlike a click, the press and release are at different cells, with a move in between that
    // holds the left button, so the grid sees a drag. memgrid::Cell lists the row first: {2, 5} is
    // row 2, column 5, the byte 2*16 + 4 with 16 columns.
    void Drag(memgrid::Cell from, memgrid::Cell to)
    {
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, At(from.col, from.row));
        QMouseEvent move(QEvent::MouseMove, At(to.col, to.row), grid->viewport()->mapToGlobal(At(to.col, to.row)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &move);
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, At(to.col, to.row));
    }
    // Makes the byte at address the current one, as a click on it would.
    void Select(int address)
    {
        const auto c = memgrid::CellOf(address, editor->columns());
        grid->moveCurrent(c.col, c.row);
    }
    // Return and Backspace are sent as key presses, and every other character is typed on its own.
    // This way "7\b\r" acts as digit, erase, Enter.
    void Type(const QString& keys)
    {
        for (QChar k : keys) {
            if (k == '\r')
                QTest::keyClick(grid, Qt::Key_Return);
            else if (k == '\b')
                QTest::keyClick(grid, Qt::Key_Backspace);
            else
                QTest::keyClicks(grid, QString(k));
        }
    }
    // Looks in a captured viewport for any strong red pixel inside the cell, the colour a selected
    // block is painted in.
    bool RedIn(const QRect& cell)
    {
        const QImage img = grid->viewport()->grab().toImage();
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.red() > 180 && c.green() < 90 && c.blue() < 90)
                    return true;
            }
        return false;
    }
};

TEST_F(MemoryEditorTest, StartsAtAddressZeroWithSixteenColumns)
{
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("存储器"));
    // 8000H bytes at 16 a row make 2048 rows. The 18 columns are the address column, 16 data
    // columns and the character column.
    EXPECT_EQ(grid->rowCount(), 2048);
    EXPECT_EQ(grid->colCount(), 18);
    EXPECT_EQ(editor->currentAddress(), 0);
    EXPECT_EQ(editor->cellText(0, 0), " 0000");
    // The last row starts at 2047*16 = 7FF0H.
    EXPECT_EQ(editor->cellText(0, 2047), " 7FF0");
    EXPECT_EQ(editor->cellText(1, 0), "00");
    // A leading space and then a dot for each of the 16 zero bytes.
    EXPECT_EQ(editor->cellText(17, 0), " ................");
    // the designed widths (S = 11): 55, 22 for data, 165 for the characters
    EXPECT_EQ(grid->colWidth(0), 55);
    EXPECT_EQ(grid->colWidth(1), 22);
    EXPECT_EQ(grid->colWidth(17), 165);
    // The row height is part of the designed layout.
    EXPECT_EQ(grid->defaultRowHeight(), 18);
    EXPECT_TRUE(editor->action(MemoryEditor::Command::Columns16)->isChecked());
}

TEST_F(MemoryEditorTest, CellsShowTheImage)
{
    memory[0x20] = 0x41;
    memory[0x21] = 0xB4;
    memory[0x22] = 0xE6;
    // Without its trail byte on the same row, the lead byte at 2FH is shown as a dot.
    memory[0x2F] = 0xB4; // a lead byte at the end of its row
    EXPECT_EQ(editor->cellText(1, 2), "41");
    EXPECT_EQ(editor->cellText(2, 2), "B4");
    // A at 20H, B4H E6H decoded as one character over two bytes, then 13 dots for 23H..2FH,
    // including the lone lead byte.
    EXPECT_EQ(editor->cellText(17, 2), QStringLiteral(" A存............."));
}

TEST_F(MemoryEditorTest, KeyEntry)
{
    // One entry: where it starts, the keys typed, what must be stored, where the current byte ends
    // up and the exact error text.
    struct Case {
        const char* name;
        int start;                // current byte
        int gridCol;              // -1: leave the grid on the current byte; else move the grid's own cell there
        QString keys;
        int storedAt;             // -1: nothing stored
        int value;
        int after;                // current byte afterwards
        const char* error;        // the error box, or ""
    } cases[] = {
        {"two digits", 0x000, -1, "3c", 0x000, 0x3C, 0x001, ""},
        {"wraps to the next row", 0x00F, -1, "12", 0x00F, 0x12, 0x010, ""},
        {"last byte stays", 0x7FFF, -1, "AB", 0x7FFF, 0xAB, 0x7FFF, ""},
        {"no hex digit", 0x040, -1, "g1", -1, 0, 0x040, "Error Data  \"g1\""},
        {"one digit and Enter", 0x050, -1, "7\r", 0x050, 0x07, 0x051, ""},
        {"digit, Backspace, Enter", 0x060, -1, "7\b\r", -1, 0, 0x060, "Error Data  \"\""},
        {"Enter alone", 0x070, -1, "\r", -1, 0, 0x071, ""},
        // the grid's own cell in the address or character column: the entry still belongs to
        // the highlighted byte, never to a neighbouring row's byte or one outside the image
        {"address column", 0x034, 0, "5a", 0x034, 0x5A, 0x035, ""},
        {"address column, first row", 0x000, 0, "5a", 0x000, 0x5A, 0x001, ""},
        {"character column", 0x034, 17, "5a", 0x034, 0x5A, 0x035, ""},
        {"character column, last row", 0x7FFF, 17, "5a", 0x7FFF, 0x5A, 0x7FFF, ""},
    };
    // Each case zeroes the image and clears messages, so a byte stored or a warning raised by an
    // earlier case cannot pass for this one.
    for (const auto& c : cases) {
        std::memset(memory.bytes, 0, MemorySize);
        script.messages.clear();
        Select(c.start);
        // Moves only the grid's own cell, on the same row, while the highlighted byte stays at
        // start.
        if (c.gridCol >= 0)
            grid->moveCurrent(c.gridCol, grid->row());
        Type(c.keys);
        // All zero except the one byte, so a byte stored anywhere else fails the comparison.
        auto want = std::vector<uint8_t>(MemorySize, 0);
        if (c.storedAt >= 0)
            want[size_t(c.storedAt)] = uint8_t(c.value);
        EXPECT_EQ(Image(), want) << c.name;
        EXPECT_EQ(editor->currentAddress(), c.after) << c.name;
        // A non-empty error text means exactly one error box with that wording.
        if (*c.error) {
            ASSERT_EQ(script.messages.size(), 1u) << c.name;
            EXPECT_EQ(script.messages[0].first, MsgKind::Error);
            EXPECT_EQ(script.messages[0].second, c.error) << c.name;
        } else {
            EXPECT_TRUE(script.messages.empty()) << c.name << ": " << script.texts().join("|").toStdString();
        }
        // No case may leave a half-typed entry behind.
        EXPECT_FALSE(editor->editing()) << c.name;
    }
}

TEST_F(MemoryEditorTest, PendingEntryShowsInItsCell)
{
    // 13H is row 1, column 4 with 16 columns.
    Select(0x013);
    Type("3");
    // One digit is only pending: the cell shows it with a space and the image does not change yet.
    EXPECT_EQ(editor->cellText(4, 1), "3 ");
    Type("c");
    EXPECT_EQ(editor->cellText(4, 1), "3C");
    EXPECT_EQ(memory[0x13], 0x3C);
    // a click ends a pending entry without storing it
    Type("9");
    // A click elsewhere, at 17H, drops the pending digit, leaving 14H at zero.
    Click(8, 1);
    EXPECT_FALSE(editor->editing());
    EXPECT_EQ(memory[0x14], 0);
}

TEST_F(MemoryEditorTest, StatusLineNamesTheCurrentByte)
{
    memory[0x1F3] = 0x5A;
    memory[0x1F0] = 0x11;
    // Select scrolls row 1FH into view, so the clicks below land on visible cells.
    Select(0x1F0); // scrolls row 1FH into view
    Click(4, 0x1F);
    EXPECT_EQ(editor->statusText(), " Addr: 01F3H    Value: 5AH");
    // a click in the address column keeps the highlighted byte
    Click(0, 0x1F);
    EXPECT_EQ(editor->statusText(), " Addr: 01F3H    Value: 5AH");
    // A click on a data cell does change the byte: 01F0H. The address and character columns then
    // keep that new byte.
    Click(1, 0x1F);
    Click(0, 0x1F);
    EXPECT_EQ(editor->statusText(), " Addr: 01F0H    Value: 11H");
    Click(17, 0x1F);
    EXPECT_EQ(editor->statusText(), " Addr: 01F0H    Value: 11H");
}

TEST_F(MemoryEditorTest, DraggingSelectsABlockInRed)
{
    // From row 2, column 5 (24H) to row 5, column 3 (52H).
    Drag({2, 5}, {5, 3});
    auto sel = editor->selection();
    EXPECT_EQ(sel.lo, 2 * 16 + 4);
    EXPECT_EQ(sel.hi, 5 * 16 + 2);
    // Red runs from the start cell to the end of row 2, over every whole row between, and up to
    // the end cell on row 5; the cells before 24H and after 52H stay plain.
    EXPECT_TRUE(RedIn(grid->cellRect(5, 2)));
    EXPECT_FALSE(RedIn(grid->cellRect(4, 2)));
    EXPECT_TRUE(RedIn(grid->cellRect(1, 3)));
    EXPECT_TRUE(RedIn(grid->cellRect(16, 4)));
    EXPECT_TRUE(RedIn(grid->cellRect(3, 5)));
    EXPECT_FALSE(RedIn(grid->cellRect(4, 5)));
    // upward mirrors it
    Drag({5, 3}, {2, 5});
    sel = editor->selection();
    EXPECT_EQ(sel.lo, 2 * 16 + 4);
    EXPECT_EQ(sel.hi, 5 * 16 + 2);
    // a drag with Shift leaves the selection alone
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, At(1, 9));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, At(1, 9));
    EXPECT_EQ(editor->selection().lo, 2 * 16 + 4);
    // an upload collapses it to its anchor
    document.upload(document.bytes());
    EXPECT_EQ(editor->selection().lo, editor->selection().hi);
    EXPECT_EQ(editor->selection().lo, 5 * 16 + 2);
    EXPECT_TRUE(RedIn(grid->cellRect(3, 5)));
    EXPECT_FALSE(RedIn(grid->cellRect(1, 3)));
}

TEST_F(MemoryEditorTest, ColumnSwitchKeepsTheCurrentByteInView)
{
    struct Case {
        int cols, rows;
        int address;
    } cases[] = {{4, 8192, 0x1234}, {8, 4096, 0x1234}, {16, 2048, 0x1234}, {4, 8192, 0x7FFF},
                 {16, 2048, 0x7FFF}, {8, 4096, 0x0003}, {16, 2048, 0x0000}};
    // The current byte keeps its address, and its cell is recomputed. For example, 1234H with 4
    // columns is row 48DH, column 1. The new row count is 8000H divided by the column count.
    for (const auto& c : cases) {
        Select(c.address);
        // Emitting aboutToShow first brings the menu's check marks up to date, as opening the menu
        // would.
        emit editor->menu()->aboutToShow();
        (c.cols == 4 ? editor->action(MemoryEditor::Command::Columns4) : c.cols == 8 ? editor->action(MemoryEditor::Command::Columns8) : editor->action(MemoryEditor::Command::Columns16))->trigger();
        EXPECT_EQ(editor->columns(), c.cols);
        EXPECT_EQ(grid->rowCount(), c.rows);
        EXPECT_EQ(grid->colCount(), c.cols + 2);
        EXPECT_EQ(editor->currentAddress(), c.address) << c.cols;
        EXPECT_EQ(grid->row(), c.address / c.cols);
        EXPECT_EQ(grid->col(), c.address % c.cols + 1);
        EXPECT_GE(grid->row(), grid->topRow());
        EXPECT_LT(grid->row(), grid->topRow() + grid->visibleRowCount());
        EXPECT_TRUE(editor->statusText().contains(QString::asprintf("%04XH", c.address)));
    }
    editor->action(MemoryEditor::Command::Columns8)->trigger();
    // With 8 columns, the last row starts at 4095*8 = 7FF8H.
    EXPECT_EQ(editor->cellText(0, 4095), " 7FF8");
    EXPECT_EQ(editor->cellText(0, 1), " 0008");
    // The check marks follow the column count only once the menu is about to show.
    emit editor->menu()->aboutToShow();
    EXPECT_TRUE(editor->action(MemoryEditor::Command::Columns8)->isChecked());
    EXPECT_FALSE(editor->action(MemoryEditor::Command::Columns16)->isChecked());
}

// ---- the value dialog ------------------------------------------------------------------------

TEST_F(MemoryEditorTest, ChangeDialogStoresTheTypedValue)
{
    // The dialog title names the address, and the box opens with the current value in hex followed
    // by H.
    memory[0xABC] = 0x12;
    Select(0xABC);
    QString caption, shown;
    script.modalAnswers.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<ByteEditDialog&>(d);
        caption = f.windowTitle();
        shown = f.valueEdit()->text();
        // Clearing the box warns once; that is the single message checked at the end.
        f.valueEdit()->clear();
        QTest::keyClicks(f.valueEdit(), "1A");
        // Without an H suffix the typed "1A" is worth 1. Adding h makes it 1AH.
        EXPECT_EQ(f.newValue(), 1) << "1 then A: no warning, the value of 1";
        QTest::keyClicks(f.valueEdit(), "h");
        EXPECT_EQ(f.newValue(), 0x1A);
        f.okButton()->click();
        return f.result();
    });
    editor->action(MemoryEditor::Command::Change)->trigger();
    EXPECT_EQ(caption, QStringLiteral(" 存储器 [0ABCH]"));
    EXPECT_EQ(shown, "12H");
    EXPECT_EQ(memory[0xABC], 0x1A);
    // clearing the box on the way warned once
    EXPECT_EQ(script.texts(), QStringList{"Error Number "});
}

TEST_F(MemoryEditorTest, ChangeDialogCancelAndDoubleClick)
{
    memory[0x21] = 0x33;
    script.modalAnswers.push_back([](QDialog& d) {
        // Text typed but cancelled must not be stored.
        dynamic_cast<ByteEditDialog&>(d).valueEdit()->setText("99");
        return int(QDialog::Rejected);
    });
    // Cell column 2, row 2 is the byte at 21H.
    Click(2, 2);
    // Only one dialog may open, however many clicks led up to it.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, At(2, 2));
    EXPECT_EQ(script.modalTitles.size(), 1u);
    EXPECT_EQ(memory[0x21], 0x33);
}

// OK reads the text as it stands; anything but a complete value warns and keeps the dialog open.
TEST_F(MemoryEditorTest, ChangeDialogOkRereadsTheText)
{
    struct Case {
        const char* text;
        const char* warning;
    } cases[] = {
        {"1F", "Error Number 1F"},
        {"", "Error Number "},
        {"123456", "Number too long "},
        {"XH", "Error Hex Number XH"},
    };
    for (const auto& c : cases) {
        memory[5] = 0x77;
        Select(5);
        script.messages.clear();
        bool stayedOpen = false;
        // Messages are cleared after the text is set, so only the warning from OK is counted. If
        // the dialog is still open it is rejected here, so the action returns.
        script.modalAnswers.push_back([&](QDialog& d) {
            auto& f = dynamic_cast<ByteEditDialog&>(d);
            f.valueEdit()->setText(c.text);
            script.messages.clear();
            f.okButton()->click();
            stayedOpen = f.isVisible();
            return f.isVisible() ? int(QDialog::Rejected) : f.result();
        });
        editor->action(MemoryEditor::Command::Change)->trigger();
        EXPECT_TRUE(stayedOpen) << c.text;
        EXPECT_EQ(script.texts(), QStringList{c.warning}) << c.text;
        EXPECT_EQ(memory[5], 0x77) << c.text;
    }
}

// ---- the address dialog: go to, fill, move -------------------------------------------------

struct DialogInput {
    const char* start = nullptr; // texts typed into the boxes; nullptr leaves the shown text
    const char* end = nullptr;
    const char* fill = nullptr;
    const char* target = nullptr;
    // 1 clicks fill-mode button 1, which fills with increasing values, as the FillAndMove cases
    // show; 0 leaves the mode as shown.
    int kind = 0;
};

// Builds a dialog answer from the input. If shown is given, it first records the title, start
// label, four box texts and a visibility string: one digit for each of the end, fill and target
// boxes and the fill-mode group, in that order.
std::function<int(QDialog&)> Answer(DialogInput in, QStringList* shown = nullptr)
{
    return [in, shown](QDialog& d) {
        auto& f = dynamic_cast<FillMoveDialog&>(d);
        if (shown)
            *shown << f.windowTitle() << f.startLabel()->text() << f.startEdit()->text() << f.endEdit()->text()
                   << f.fillEdit()->text() << f.targetEdit()->text()
                   << QString::number(f.endEdit()->isVisibleTo(&f)) + QString::number(f.fillEdit()->isVisibleTo(&f)) +
                          QString::number(f.targetEdit()->isVisibleTo(&f)) + QString::number(f.fillModeBox()->isVisibleTo(&f));
        // typing over the selected text, as a user does; "" erases it
        auto put = [](QLineEdit* e, const char* text) {
            // An empty text clears the box, which is how an empty value is tested; a null leaves
            // the text as it is shown.
            if (text && !*text)
                e->clear();
            else if (text) {
                e->selectAll();
                QTest::keyClicks(e, text);
            }
        };
        put(f.startEdit(), in.start);
        put(f.endEdit(), in.end);
        put(f.fillEdit(), in.fill);
        put(f.targetEdit(), in.target);
        if (in.kind == 1)
            f.fillModeButton(1)->click();
        f.okButton()->click();
        // A dialog that refused OK is still visible, so it is reported as rejected, letting the
        // action end.
        return f.isVisible() ? int(QDialog::Rejected) : f.result();
    };
}

TEST_F(MemoryEditorTest, GoToAddress)
{
    struct Case {
        const char* text;
        int address;
    } cases[] = {{"1234H", 0x1234}, {"9000H", 0x7FFF}, {"100", 100}, {"-3", 0}, {"7fffh", 0x7FFF}};
    for (const auto& c : cases) {
        Select(0x40);
        QStringList shown;
        script.modalAnswers.push_back(Answer({.start = c.text}, &shown));
        editor->action(MemoryEditor::Command::GoToAddress)->trigger();
        EXPECT_EQ(editor->currentAddress(), c.address) << c.text;
        EXPECT_GE(grid->row(), grid->topRow());
        EXPECT_LT(grid->row(), grid->topRow() + grid->visibleRowCount());
        // The Go To dialog shows its title and start label, and offers the current byte as the
        // start.
        EXPECT_EQ(shown.mid(0, 3), (QStringList{QStringLiteral("转到指定地址"), "Goto Address", "0040H"}));
        // "0000": in Go To the end, fill, target and fill-mode controls are all hidden.
        EXPECT_EQ(shown.last(), "0000");
    }
    // the default is the highlighted byte, wherever the grid's own cell is
    Select(0x123);
    // The grid's own cell moves to the address column of the same row, while the highlighted byte
    // stays at 0123H.
    grid->moveCurrent(0, grid->row());
    QStringList shown;
    script.modalAnswers.push_back([&](QDialog& d) {
        shown << dynamic_cast<FillMoveDialog&>(d).startEdit()->text();
        return int(QDialog::Rejected);
    });
    editor->action(MemoryEditor::Command::GoToAddress)->trigger();
    EXPECT_EQ(shown, QStringList{"0123H"});
    EXPECT_EQ(editor->currentAddress(), 0x123);
}

TEST_F(MemoryEditorTest, FillAndMove)
{
    // One fill or move: the dragged block that fills in the dialog's defaults, what is typed over
    // them, and the change the image should show.
    struct Case {
        const char* name;
        bool move;
        memgrid::Cell anchor, end; // the dragged selection
        DialogInput in;
        // Applies the expected change to a copy of the image. The moves copy from a snapshot, so
        // overlapping blocks come out as if copied through a buffer.
        std::function<void(std::vector<uint8_t>&)> expect;
    } cases[] = {
        {"increase 10H..1FH from 41H", false, {1, 1}, {1, 16}, {.fill = "41H", .kind = 1},
         [](auto& m) { for (int a = 0x10; a <= 0x1F; ++a) m[a] = uint8_t(0x41 + a - 0x10); }},
        {"constant 10H..1FH", false, {1, 1}, {1, 16}, {.fill = "41H"},
         [](auto& m) { std::fill(m.begin() + 0x10, m.begin() + 0x20, 0x41); }},
        {"increase wraps", false, {0, 1}, {0, 4}, {.fill = "FEH", .kind = 1},
         [](auto& m) { m[0] = 0xFE; m[1] = 0xFF; m[2] = 0x00; m[3] = 0x01; }},
        {"reverse order typed", false, {0, 1}, {0, 1}, {.start = "0020H", .end = "0010H", .fill = "7"},
         [](auto& m) { std::fill(m.begin() + 0x10, m.begin() + 0x21, 7); }},
        {"end past the image", false, {0, 1}, {0, 1}, {.start = "7FF0H", .end = "9000H", .fill = "1"},
         [](auto& m) { std::fill(m.begin() + 0x7FF0, m.end(), 1); }},
        {"move up, overlapping", true, {0, 1}, {0, 16}, {.target = "0008H"},
         [](auto& m) { auto old = m; std::copy(old.begin(), old.begin() + 16, m.begin() + 8); }},
        {"move down, overlapping", true, {0, 9}, {1, 8}, {.target = "0000H"},
         [](auto& m) { auto old = m; std::copy(old.begin() + 8, old.begin() + 24, m.begin()); }},
        {"move past the end", true, {0, 1}, {0, 1}, {.start = "7FF0H", .end = "7FFFH", .target = "7FF8H"},
         [](auto& m) { auto old = m; std::copy(old.begin() + 0x7FF0, old.begin() + 0x7FF8, m.begin() + 0x7FF8); }},
    };
    // For example, "increase wraps" fills 0..3 from FEH, giving FEH FFH 00H 01H. "reverse order
    // typed" fills 10H..20H, both ends included. "move past the end" copies only the 8 bytes that
    // fit after 7FF8H.
    for (const auto& c : cases) {
        FillPattern();
        auto want = Image();
        c.expect(want);
        // The drag supplies the default start and end; cases that type their own addresses
        // override it.
        Drag(c.anchor, c.end);
        script.messages.clear();
        script.modalAnswers.push_back(Answer(c.in));
        (c.move ? editor->action(MemoryEditor::Command::Move) : editor->action(MemoryEditor::Command::Fill))->trigger();
        EXPECT_EQ(Image(), want) << c.name;
        EXPECT_TRUE(script.messages.empty()) << c.name << ": " << script.texts().join("|").toStdString();
        // the selection is back to its anchor
        EXPECT_EQ(editor->selection().lo, editor->selection().hi) << c.name;
    }
}

TEST_F(MemoryEditorTest, FillDialogShowsTheSelectionAndCurrentByte)
{
    FillPattern();
    // From row 3, column 4 (33H) up to row 1, column 2 (11H). The dialog shows the block from low
    // to high.
    Drag({3, 4}, {1, 2});
    QStringList shown;
    script.modalAnswers.push_back([&](QDialog& d) {
        Answer({}, &shown)(d);
        return int(QDialog::Rejected);
    });
    editor->action(MemoryEditor::Command::Fill)->trigger();
    const int current = editor->currentAddress();
    // The fill box offers the current byte's value. The target defaults to the start. "1101" means
    // end, fill and the fill-mode group are shown and target is hidden.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("块填充"), "Start Address", "0011H", "0033H",
                                  QStringLiteral("%1H").arg(memory[current], 2, 16, QChar('0')).toUpper(), "0011H",
                                  "1101"}));
    shown.clear();
    script.modalAnswers.push_back([&](QDialog& d) {
        Answer({}, &shown)(d);
        return int(QDialog::Rejected);
    });
    Drag({3, 4}, {1, 2});
    editor->action(MemoryEditor::Command::Move)->trigger();
    EXPECT_EQ(shown.first(), QStringLiteral("块移动"));
    // "1010": Move shows end and target and hides fill and the fill-mode group.
    EXPECT_EQ(shown.last(), "1010");
}

// OK reads every shown box as it stands; a box without a complete value warns and keeps the
// dialog open, and nothing is filled.
TEST_F(MemoryEditorTest, FillDialogOkRereadsTheTexts)
{
    struct Case {
        DialogInput in;
        const char* warning;
    } cases[] = {
        {{.start = "1F", .fill = "1"}, "Error Number 1F"},        // would have gone to 0001H
        {{.start = "0", .end = "3", .fill = "12345"}, "Number too long "}, // would have filled 00H
        {{.start = "0", .end = "1X", .fill = "1"}, "Error Number 1X"},     // would have been 0
        {{.start = "0", .end = "XH", .fill = "1"}, "Error Hex Number X"},
        {{.start = "0", .end = "3", .fill = ""}, "Error Number "},
    };
    for (const auto& c : cases) {
        FillPattern();
        const auto before = Image();
        Drag({0, 1}, {0, 3});
        bool stayedOpen = false;
        // Answer types the texts and presses OK once. Then messages are cleared and OK is pressed
        // again, so the one warning counted comes from OK rereading the boxes, not from typing.
        script.modalAnswers.push_back([&](QDialog& d) {
            auto& f = dynamic_cast<FillMoveDialog&>(d);
            Answer(c.in)(d);
            stayedOpen = f.isVisible();
            script.messages.clear();
            f.okButton()->click();
            return f.isVisible() ? int(QDialog::Rejected) : f.result();
        });
        editor->action(MemoryEditor::Command::Fill)->trigger();
        EXPECT_TRUE(stayedOpen) << c.warning;
        EXPECT_EQ(script.texts(), QStringList{c.warning});
        EXPECT_EQ(Image(), before) << c.warning;
    }
}

TEST_F(MemoryEditorTest, WarningsShowWhileTyping)
{
    struct Case {
        // Which box to type into, taken as a pointer to the dialog's accessor.
        QLineEdit* (FillMoveDialog::*box)() const;
        const char* keys;
        QStringList warnings;
    } cases[] = {
        {&FillMoveDialog::startEdit, "XH", {"Error Number X", "Error Hex Number X"}},
        {&FillMoveDialog::fillEdit, "12345", {"Number too long "}},
        {&FillMoveDialog::endEdit, "1234567", {"Number too long "}},
        {&FillMoveDialog::startEdit, "12H", {}},
    };
    // For example, "XH" warns twice: once when X is typed and again, differently, when H follows.
    // "12H" builds a complete value and warns not at all.
    for (const auto& c : cases) {
        QStringList got;
        script.modalAnswers.push_back([&](QDialog& d) {
            auto& f = dynamic_cast<FillMoveDialog&>(d);
            (f.*c.box)()->clear();
            script.messages.clear();
            QTest::keyClicks((f.*c.box)(), c.keys);
            got = script.texts();
            return int(QDialog::Rejected);
        });
        editor->action(MemoryEditor::Command::Fill)->trigger();
        EXPECT_EQ(got, c.warnings) << c.keys;
    }
}

// ---- files -----------------------------------------------------------------------------------------

TEST_F(MemoryEditorTest, DataFilesReadAndWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("DATA.DAT");
    FillPattern();
    const auto written = Image();
    script.fileAnswers.push_back(path);
    editor->action(MemoryEditor::Command::WriteFile)->trigger();
    EXPECT_TRUE(script.messages.empty()) << script.texts().join("|").toStdString();
    // 32768 bytes, one for each byte of the image.
    EXPECT_EQ(QFileInfo(path).size(), 32768);
    EXPECT_EQ(script.fileTitles.back(), QStringLiteral("保存数据文件"));

    // Zeroed first, so the read must bring every byte back.
    std::memset(memory.bytes, 0, MemorySize);
    script.fileAnswers.push_back(path);
    editor->action(MemoryEditor::Command::ReadFile)->trigger();
    EXPECT_EQ(Image(), written);
    EXPECT_EQ(script.fileTitles.back(), QStringLiteral("读数据文件"));

    // a second write keeps the first as DATA.BAK; a third is refused while it exists
    script.fileAnswers.push_back(path);
    editor->action(MemoryEditor::Command::WriteFile)->trigger();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("DATA.BAK")));
    script.fileAnswers.push_back(path);
    editor->action(MemoryEditor::Command::WriteFile)->trigger();
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].first, MsgKind::Error);
    EXPECT_TRUE(script.messages[0].second.startsWith("Unable to create backup file."));
    EXPECT_TRUE(script.messages[0].second.contains(dir.filePath("DATA.BAK")));

    // a failed read says so, naming the file, and changes nothing
    script.messages.clear();
    // A file that does not exist: one message naming it, and the image stays as written.
    script.fileAnswers.push_back(dir.filePath("nothing.dat"));
    editor->action(MemoryEditor::Command::ReadFile)->trigger();
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_TRUE(script.messages[0].second.contains(dir.filePath("nothing.dat")));
    EXPECT_EQ(Image(), written);

    // cancelled dialogs do nothing
    script.messages.clear();
    editor->action(MemoryEditor::Command::ReadFile)->trigger();
    editor->action(MemoryEditor::Command::WriteFile)->trigger();
    EXPECT_TRUE(script.messages.empty());
    EXPECT_EQ(Image(), written);
}

TEST_F(MemoryEditorTest, ExportAndImportEachFormat)
{
    QTemporaryDir dir;
    for (const char* ext : {"hex", "mif", "coe", "mem"}) {
        // the whole image, with no block selected
        FillPattern();
        const auto whole = Image();
        // A click collapses any block, so Export covers the whole image, and the title names
        // 0000H..7FFFH.
        Click(1, 0);
        const QString all = dir.filePath(QStringLiteral("all.%1").arg(ext));
        script.fileAnswers.push_back(all);
        editor->action(MemoryEditor::Command::Export)->trigger();
        EXPECT_EQ(script.fileTitles.back(), QStringLiteral("导出 0000H..7FFFH"));
        std::memset(memory.bytes, 0, MemorySize);
        script.fileAnswers.push_back(all);
        editor->action(MemoryEditor::Command::Import)->trigger();
        EXPECT_EQ(Image(), whole) << ext;

        // a block: written as its own bytes, read back into the block then selected
        Drag({2, 2}, {3, 16}); // 0021H..003FH
        const QString part = dir.filePath(QStringLiteral("part.%1").arg(ext));
        script.fileAnswers.push_back(part);
        editor->action(MemoryEditor::Command::Export)->trigger();
        EXPECT_EQ(script.fileTitles.back(), QStringLiteral("导出 0021H..003FH"));
        std::memset(memory.bytes, 0, MemorySize);
        // Row 10H, column 1 to row 11H, column 15 is 100H..11EH, also 31 bytes, so the imported
        // block fills it exactly.
        Drag({0x10, 1}, {0x11, 15}); // 0100H..011EH, the same length
        script.fileAnswers.push_back(part);
        editor->action(MemoryEditor::Command::Import)->trigger();
        EXPECT_EQ(script.fileTitles.back(), QStringLiteral("导入到 0100H..011EH"));
        // Only 100H..11EH may be non-zero, holding 21H..3FH of the original pattern.
        auto want = std::vector<uint8_t>(MemorySize, 0);
        std::copy(whole.begin() + 0x21, whole.begin() + 0x40, want.begin() + 0x100);
        EXPECT_EQ(Image(), want) << ext;
        EXPECT_TRUE(script.messages.empty()) << script.texts().join("|").toStdString();
    }
}

TEST_F(MemoryEditorTest, BadImportChangesNothingAndSaysWhere)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray text;
        const char* says;
        qint64 size = 0; // a file of this many bytes (sparse, so quick to make) instead of text
    } cases[] = {
        {"bad.hex", ":0100000041BE\n:0100010042BD\n:00000001FF\n", "line 2: checksum"},
        {"cut.hex", ":0100000041BE\n", "line 1: the file ends without"},
        {"big.mem", "@8000 00\n", "line 1: address 8000H lies beyond"},
        {"wide.mif", "WIDTH=16;\nDEPTH=4;\nCONTENT BEGIN\nEND;\n", "line 1: WIDTH=16"},
        {"open.coe", "memory_initialization_radix=16;\nmemory_initialization_vector=1,2\n", "line 2:"},
        {"rom.bin", "", "must end in .hex, .mif, .coe or .mem"},
        {"missing.hex", QByteArray(), "Unable to read file"},
        // Refused before reading: the program's memory does not fill with it.
        {"huge.hex", QByteArray(), "is 117000000 bytes (111.6 MB): ROM image files over 16 MB are not read", 117000000},
        {"over.mif", QByteArray(), "is 16777217 bytes", RomFileSizeLimit + 1},
    };
    // Each bad file is imported over the pattern and must leave it untouched. It must give exactly
    // one error naming the file and the reason. The huge case's 117000000 bytes is 111.6 MB, that
    // is 117000000 divided by 1048576. The over case is one byte past the 16 MB limit.
    for (const auto& c : cases) {
        const QString path = dir.filePath(c.name);
        // QByteArray() is null, so no file is made for missing.hex. The empty literal for rom.bin
        // is not null, so an empty file is written. A size alone still creates the file and then
        // grows it.
        if (!c.text.isNull() || c.size) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.text);
            if (c.size)
                ASSERT_TRUE(f.resize(c.size));
        }
        FillPattern();
        const auto before = Image();
        script.messages.clear();
        // A click collapses any block, so the import targets the whole image.
        Click(1, 0);
        script.fileAnswers.push_back(path);
        editor->action(MemoryEditor::Command::Import)->trigger();
        EXPECT_EQ(Image(), before) << c.name;
        ASSERT_EQ(script.messages.size(), 1u) << c.name;
        EXPECT_EQ(script.messages[0].first, MsgKind::Error);
        EXPECT_TRUE(script.messages[0].second.contains(c.says)) << script.messages[0].second.toStdString();
        EXPECT_TRUE(script.messages[0].second.contains(path)) << script.messages[0].second.toStdString();
    }
}

} // namespace
