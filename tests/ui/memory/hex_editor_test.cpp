// The memory editor as a hex editor: undo and redo of every kind of change, the status line
// after each, copy and paste, find, the offset header and the keys. Dialogs and messages are
// answered through the scripted seam.
#include "files/gbk.h"
#include "files/rom_formats.h"
#include "model/memory/memory_image.h"
#include "support/scripted_prompts.h"
#include "ui/memory/byte_edit_dialog.h"
#include "ui/memory/fill_move_dialog.h"
#include "ui/memory/find_dialog.h"
#include "ui/memory/grid_view.h"
#include "ui/memory/memory_editor.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QFile>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Fixture for the hex editor tests. Each test gets a fresh image filled with a varying pattern and
// a MemoryEditor laid out in a shown 700 by 500 host. It also gets a ScriptedPrompts whose queues
// answer every dialog, file chooser and message the editor raises. The helpers address the grid by
// byte address and turn it into a cell with memgrid::CellOf.
class HexEditor : public ::testing::Test {
protected:
    // The image the document wraps. Tests write it directly to set up bytes, which bypasses the
    // undo history, and read it back through Image().
    MemoryImage memory;
    // Members are initialised in declaration order, so memory must stay declared above document,
    // which is built on it.
    MemoryDocument document{memory};
    // Holds queued answers (modalAnswers for dialogs, fileAnswers for file choosers) that are
    // consumed as each dialog opens, and records every message shown in messages.
    ScriptedPrompts script;
    // Holds the data and ROM files the tests write for reading and import; it is removed with the
    // fixture.
    QTemporaryDir tmp;
    // Owns the editor through Qt parenting, so editor and grid are plain pointers that become
    // invalid once host is reset.
    std::unique_ptr<QWidget> host;
    MemoryEditor* editor = nullptr;
    GridView* grid = nullptr;

    void SetUp() override
    {
        // A pattern whose bytes differ from their neighbours, so a fill, move or undo that touches
        // the wrong byte shows up. For example, address 0120H gives 0x7E0 + 1 = 0x7E1, stored as
        // E1H. The undo test rebuilds the same formula to check the starting image.
        for (int a = 0; a < MemorySize; ++a)
            memory[a] = uint8_t(a * 7 + (a >> 8));
        host = std::make_unique<QWidget>();
        editor = new MemoryEditor(document, host.get());
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(editor);
        // Resizing, showing and processing events before the grid is fetched gives the grid real
        // geometry, which cellRect and the pixel checks need.
        host->resize(700, 500);
        host->show();
        QApplication::processEvents();
        grid = editor->grid();
    }
    // Deleting the host deletes the editor and its grid with it, before the image and document
    // they refer to are destroyed.
    void TearDown() override { host.reset(); }

    // A full copy of the image, so two states can be compared byte for byte.
    Bytes Image() const { return Bytes(memory.bytes, memory.bytes + MemorySize); }
    QString Status() const { return editor->statusText(); }
    // Moves the grid's current cell straight to the byte, without a mouse click, so no drag or
    // selection change is involved.
    void Select(int address)
    {
        // With 16 columns, 0120H maps to row 12H and column 1, because column 0 holds the
        // addresses.
        const auto c = memgrid::CellOf(address, editor->columns());
        grid->moveCurrent(c.col, c.row);
    }
    // A mouse drag from one address to another, as the block selection is made.
    void Drag(int from, int to)
    {
        // Selecting first makes the drag start on the current byte.
        Select(from);
        const auto a = memgrid::CellOf(from, editor->columns()), b = memgrid::CellOf(to, editor->columns());
        QWidget* vp = grid->viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, grid->cellRect(a.col, a.row).center());
        const QPoint end = grid->cellRect(b.col, b.row).center();
        // A move event built by hand with the left button held in its buttons argument, so the
        // grid sees a drag rather than a hover. This is sent between the press and the release.
        QMouseEvent move(QEvent::MouseMove, end, vp->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, end);
    }
    // Queues an answer for the next FillMoveDialog. A null text leaves that box as the dialog
    // shows it. A kind of 1 clicks fill-mode button 1 before OK.
    void AnswerFillMove(const char* fill, const char* target, int kind)
    {
        script.modalAnswers.push_back([=](QDialog& d) {
            auto& f = dynamic_cast<FillMoveDialog&>(d);
            auto put = [](QLineEdit* e, const char* text) {
                if (text) {
                    // Selecting all and then typing replaces the shown text key by key, so any
                    // checks made while typing run as they would for a user.
                    e->selectAll();
                    QTest::keyClicks(e, text);
                }
            };
            put(f.fillEdit(), fill);
            put(f.targetEdit(), target);
            if (kind == 1)
                f.fillModeButton(1)->click();
            f.okButton()->click();
            // The dialog's own result is returned, so a dialog that refused OK reports that it was
            // not accepted.
            return f.result();
        });
    }
    // Queues an answer for the next FindDialog: it picks text or hex mode, sets the whole pattern
    // at once and presses Find.
    void AnswerFind(const QString& pattern, bool text)
    {
        script.modalAnswers.push_back([=](QDialog& d) {
            auto& f = dynamic_cast<FindDialog&>(d);
            (text ? f.textButton() : f.hexButton())->setChecked(true);
            f.patternEdit()->setText(pattern);
            f.findButton()->click();
            return f.result();
        });
    }
    // A drag over the text of the character column, from one byte's character to another's.
    void DragText(int from, int to)
    {
        // C is the column count, so column C + 1 is the character column.
        const int C = editor->columns();
        // The advance of '0' in the grid font serves as the width of every character, which
        // assumes the character column is drawn in a fixed-width font.
        const int w = QFontMetrics(editor->gridFont()).horizontalAdvance(QLatin1Char('0'));
        auto at = [&](int address) {
            // The point lies 2 pixels in from the cell's left edge, skips one character for the
            // leading space the column text starts with, then moves to the middle of the byte's
            // character. With C = 16, address 67H is in row 6 at position 7, so x = left + 2 + 8w
            // + w/2.
            const QRect cell = grid->cellRect(C + 1, address / C);
            return QPoint(cell.left() + 2 + w * (1 + address % C) + w / 2, cell.center().y());
        };
        QWidget* vp = grid->viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, at(from));
        QMouseEvent move(QEvent::MouseMove, at(to), vp->mapToGlobal(at(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, at(to));
    }
    // The grid's current cell put into the character column of the current byte's row.
    void IntoCharacterColumn() { grid->moveCurrent(editor->columns() + 1, grid->row()); }
    // Reads one pixel just inside the bottom-right corner of the byte's cell, away from its text,
    // to get the background mark colour painted there.
    QColor PixelIn(int address)
    {
        const auto c = memgrid::CellOf(address, editor->columns());
        const QRect r = grid->cellRect(c.col, c.row);
        return grid->viewport()->grab().toImage().pixelColor(r.right() - 1, r.bottom() - 1);
    }
};

// The status line always tells the current byte as it is now, whatever changed it.
TEST_F(HexEditor, StatusLineShowsTheCurrentByteAfterEveryChange)
{
    // 200H zero bytes: reading this file sets 0120H to 00H.
    const QString data = tmp.filePath("zeros.dat");
    {
        QFile f(data);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(0x200, '\0'));
    }
    // A Mem-format file of 100H bytes of 11H; imported into the dragged block 0100H..01FFH, it
    // puts 11H at 0120H.
    const QString rom = tmp.filePath("block.mem");
    {
        const Bytes ones(0x100, 0x11);
        QFile f(rom);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(rom::Write(rom::Format::Mem, ones.data(), int(ones.size()))));
    }
    // The whole-image upload, every byte E7H.
    std::vector<uint8_t> box(MemorySize, 0xE7);
    // One step of the table: a block chosen first, then the change, then the byte expected at
    // 0120H.
    struct Case {
        const char* name;
        std::function<void()> select; // the block the change works on
        std::function<void()> change;
        uint8_t now; // the byte at 0120H afterwards
    } cases[] = {
        {"填充", [&] { Drag(0x100, 0x13F); }, [&] { AnswerFillMove("48H", nullptr, 0); editor->action(MemoryEditor::Command::Fill)->trigger(); }, 0x48},
        {"移动", [&] { memory[0x300] = 0x5C; Drag(0x300, 0x300); },
         [&] { AnswerFillMove(nullptr, "0120H", 0); editor->action(MemoryEditor::Command::Move)->trigger(); }, 0x5C},
        {"读文件", [] {}, [&] { script.fileAnswers.push_back(data); editor->action(MemoryEditor::Command::ReadFile)->trigger(); }, 0x00},
        {"导入", [&] { Drag(0x100, 0x1FF); }, [&] { script.fileAnswers.push_back(rom); editor->action(MemoryEditor::Command::Import)->trigger(); }, 0x11},
        {"上载存储器", [] {}, [&] { document.upload(std::span<const uint8_t, MemorySize>(box.data(), MemorySize)); }, 0xE7},
        {"撤销", [] {}, [&] { editor->action(MemoryEditor::Command::Undo)->trigger(); }, 0x99},
    };
    // The cases run in order on one editor, so each starts from what the previous one left. The
    // undo case undoes the upload just before it. That restores the image from before the upload,
    // in which 0120H had been set to 99H, so 99H is expected.
    for (const Case& c : cases) {
        c.select();
        // Written directly, outside the undo history, so every case starts with 99H at 0120H
        // whatever the previous change did.
        memory[0x120] = 0x99;
        Select(0x120);
        // The exact status line after moving to a byte sets the baseline that each change must
        // then update.
        ASSERT_EQ(Status(), " Addr: 0120H    Value: 99H") << c.name;
        c.change();
        EXPECT_EQ(memory[0x120], c.now) << c.name;
        // Compared only as a prefix, because after some changes the status line carries more text
        // after the address and value.
        const int at = editor->currentAddress();
        EXPECT_TRUE(Status().startsWith(QString::fromLatin1(memgrid::StatusText(at, memory[at]))))
            << c.name << ": " << Status().toStdString();
        // None of the changes may raise a message box.
        EXPECT_TRUE(script.messages.empty()) << c.name << ": " << script.texts().join("|").toStdString();
    }
}

// Every kind of change undoes to the exact image before it and redoes to the exact image after.
TEST_F(HexEditor, EveryKindOfChangeUndoesAndRedoesExactly)
{
    // 100 bytes of 5AH, far fewer than the image, so the read changes only part of it.
    const QString data = tmp.filePath("short.dat");
    {
        QFile f(data);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100, '\x5A'));
    }
    // 40H bytes C0H..FFH written as Intel HEX, then imported into the 40H-byte block 1000H..103FH.
    const QString rom = tmp.filePath("block.hex");
    {
        Bytes block(0x40);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = uint8_t(0xC0 + i);
        QFile f(rom);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(rom::Write(rom::Format::IntelHex, block.data(), int(block.size()))));
    }
    // The name is compared with the undo and redo status text, so two steps of the same kind share
    // a name.
    struct Case {
        const char* name; // as the status line names the step
        std::function<void()> change;
    } cases[] = {
        {"键入", [&] { Select(0x10); QTest::keyClicks(grid, "a5"); }},
        {"修改", [&] {
             Select(0x20);
             script.modalAnswers.push_back([](QDialog& d) {
                 auto& b = dynamic_cast<ByteEditDialog&>(d);
                 b.valueEdit()->setText("3CH");
                 b.okButton()->click();
                 return b.result();
             });
             editor->action(MemoryEditor::Command::Change)->trigger();
         }},
        {"填充", [&] { Drag(0x200, 0x2FF); AnswerFillMove("FEH", nullptr, 1); editor->action(MemoryEditor::Command::Fill)->trigger(); }},
        {"填充", [&] { Drag(0, 0x7FFF); AnswerFillMove("00H", nullptr, 1); editor->action(MemoryEditor::Command::Fill)->trigger(); }},
        {"移动", [&] { Drag(0x300, 0x33F); AnswerFillMove(nullptr, "0310H", 0); editor->action(MemoryEditor::Command::Move)->trigger(); }},
        {"移动", [&] { Drag(0x7FF0, 0x7FFF); AnswerFillMove(nullptr, "7FF8H", 0); editor->action(MemoryEditor::Command::Move)->trigger(); }},
        {"读文件", [&] { script.fileAnswers.push_back(data); editor->action(MemoryEditor::Command::ReadFile)->trigger(); }},
        {"导入", [&] { Drag(0x1000, 0x103F); script.fileAnswers.push_back(rom); editor->action(MemoryEditor::Command::Import)->trigger(); }},
        {"上载存储器", [&] {
             // Each byte is the low byte of its address XORed with 55H; for example, 0120H gives
             // 175H, stored as 75H.
             std::vector<uint8_t> box(MemorySize);
             for (size_t i = 0; i < box.size(); ++i)
                 box[i] = uint8_t(i ^ 0x55);
             document.upload(std::span<const uint8_t, MemorySize>(box.data(), MemorySize));
         }},
        {"粘贴", [&] { Select(0x7FFE); QGuiApplication::clipboard()->setText("01 02"); editor->action(MemoryEditor::Command::Paste)->trigger(); }},
    };
    // Each change stays redone, so the image and undo history build up across cases. Each case
    // undoes, then redoes, its own step on top of all the earlier ones.
    for (const Case& c : cases) {
        const Bytes before = Image();
        c.change();
        const Bytes after = Image();
        // A change that altered nothing would let the undo and redo checks pass without testing
        // anything.
        ASSERT_NE(before, after) << c.name << " changed nothing";
        ASSERT_TRUE(editor->action(MemoryEditor::Command::Undo)->isEnabled()) << c.name;
        editor->action(MemoryEditor::Command::Undo)->trigger();
        EXPECT_EQ(Image(), before) << c.name;
        EXPECT_TRUE(Status().contains(QStringLiteral("已撤销 ") + QString::fromUtf8(c.name))) << Status().toStdString();
        ASSERT_TRUE(editor->action(MemoryEditor::Command::Redo)->isEnabled()) << c.name;
        editor->action(MemoryEditor::Command::Redo)->trigger();
        EXPECT_EQ(Image(), after) << c.name;
        EXPECT_TRUE(Status().contains(QStringLiteral("已重做 ") + QString::fromUtf8(c.name))) << Status().toStdString();
        // Once the step is redone, it is again the newest, so nothing is left to redo.
        EXPECT_FALSE(editor->action(MemoryEditor::Command::Redo)->isEnabled()) << c.name;
    }
    // This includes the paste at 7FFEH, whose two bytes fit exactly up to 7FFFH and so warn of
    // nothing.
    EXPECT_TRUE(script.messages.empty()) << script.texts().join("|").toStdString();
    // all the way back to the start
    Bytes start(MemorySize);
    // The starting pattern from SetUp, rebuilt on its own rather than taken from the editor.
    for (int a = 0; a < MemorySize; ++a)
        start[size_t(a)] = uint8_t(a * 7 + (a >> 8));
    // Every case was left redone, so undoing until Undo is disabled unwinds all of them in reverse
    // order.
    while (editor->action(MemoryEditor::Command::Undo)->isEnabled())
        editor->action(MemoryEditor::Command::Undo)->trigger();
    // Returning to the exact SetUp image shows that the history kept every step from the first key
    // typed.
    EXPECT_EQ(Image(), start);
}

// Checks each action's caption, main key and place on the menu, then presses the keys in the grid.
// This shows the shortcuts reach the actions once the window is active.
TEST_F(HexEditor, KeysReachTheActionsAndTheMenuShowsThem)
{
    struct Case {
        QAction* action;
        const char* caption;
        QKeySequence key;
    } cases[] = {
        {editor->action(MemoryEditor::Command::GoToAddress), "转到地址", QKeySequence("Ctrl+G")},
        {editor->action(MemoryEditor::Command::Undo), "撤销", QKeySequence("Ctrl+Z")},
        {editor->action(MemoryEditor::Command::Redo), "重做", QKeySequence("Ctrl+Y")},
        {editor->action(MemoryEditor::Command::Copy), "复制", QKeySequence("Ctrl+C")},
        {editor->action(MemoryEditor::Command::Paste), "粘贴", QKeySequence("Ctrl+V")},
        {editor->action(MemoryEditor::Command::Find), "查找...", QKeySequence("Ctrl+F")},
        {editor->action(MemoryEditor::Command::FindNext), "查找下一个", QKeySequence("F3")},
        {editor->action(MemoryEditor::Command::FindPrevious), "查找上一个", QKeySequence("Shift+F3")},
        {editor->action(MemoryEditor::Command::NextDifference), "下一处差异", QKeySequence("F4")},
        {editor->action(MemoryEditor::Command::PreviousDifference), "上一处差异", QKeySequence("Shift+F4")},
    };
    // The text, the primary shortcut and the menu membership are checked separately, so a failure
    // names which one is wrong.
    for (const Case& c : cases) {
        EXPECT_EQ(c.action->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(c.action->shortcut(), c.key) << c.caption;
        EXPECT_TRUE(editor->menu()->actions().contains(c.action)) << c.caption << " is on the menu";
    }
    // Redo carries a second shortcut besides its primary one.
    EXPECT_TRUE(editor->action(MemoryEditor::Command::Redo)->shortcuts().contains(QKeySequence("Ctrl+Shift+Z")));
    // Compare has a caption but no key in the table above.
    EXPECT_EQ(editor->action(MemoryEditor::Command::Compare)->text(), QStringLiteral("与实验仪比较"));

    // The keys themselves, typed into the grid.
    host->activateWindow();
    // Window shortcuts only fire in the active window, so the key checks below stop here if it
    // cannot be made active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    grid->setFocus();
    const Bytes before = Image();
    // Two hex digits store 77H at 0040H, which gives Ctrl+Z something to undo.
    Select(0x40);
    QTest::keyClicks(grid, "77");
    const Bytes after = Image();
    QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Image(), before) << "Ctrl+Z";
    QTest::keyClick(grid, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Image(), after) << "Ctrl+Y";
    // Undo first, so that Ctrl+Shift+Z has a step to redo and must bring back the typed byte.
    QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Image(), after) << "Ctrl+Shift+Z";
    // Go To uses the FillMoveDialog with only the start box filled in.
    script.modalAnswers.push_back([](QDialog& d) {
        auto& f = dynamic_cast<FillMoveDialog&>(d);
        f.startEdit()->setText("6000H");
        f.okButton()->click();
        return f.result();
    });
    QTest::keyClick(grid, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(editor->currentAddress(), 0x6000) << "Ctrl+G";
    // An empty queue shows that Ctrl+G did open the dialog rather than being ignored.
    EXPECT_TRUE(script.modalAnswers.empty());
}

TEST_F(HexEditor, CopyGivesHexOrTextAndPasteStopsAtTheEnd)
{
    // hex from the hex columns: the selection, or the current byte alone
    memory[0x50] = 0x12;
    memory[0x51] = 0xAB;
    memory[0x52] = 0x00;
    Drag(0x50, 0x52);
    editor->action(MemoryEditor::Command::Copy)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "12 AB 00");
    Select(0x51);
    // Cell column 2, row 5 is 51H with 16 columns. The click collapses the dragged block, so Copy
    // gives only the current byte.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(2, 5).center());
    editor->action(MemoryEditor::Command::Copy)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "AB");

    // text from the character column: code page 936 bytes as characters, control bytes as "."
    const QByteArray gbk = ToGbk(QStringLiteral("存储器A"));
    std::memcpy(memory.bytes + 0x60, gbk.constData(), size_t(gbk.size()));
    memory[0x67] = 0x01;
    // Z ends row 6 at 6FH and Y starts row 7 at 70H, for the drag across a row end below.
    memory[0x6F] = 'Z';
    memory[0x70] = 'Y';
    // A drag over characters selects the bytes beneath them and moves the current cell into the
    // character column.
    DragText(0x60, 0x67);
    EXPECT_EQ(grid->col(), editor->columns() + 1);
    EXPECT_EQ(editor->selection().lo, 0x60) << "the bytes under the pointer";
    EXPECT_EQ(editor->selection().hi, 0x67);
    editor->action(MemoryEditor::Command::Copy)->trigger();
    // The two-byte codes decode back to the characters, and the control byte at 67H comes out as a
    // dot.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("存储器A."));
    // Dragged from 70H up to 6FH, the block is still copied in address order, giving Z before Y.
    DragText(0x70, 0x6F); // upwards, across a row end
    editor->action(MemoryEditor::Command::Copy)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ZY");

    // One paste: where it lands, whether the current cell is in the character column, what the
    // clipboard holds, and what is expected.
    struct Case {
        const char* name;
        int at;
        // True pastes as characters even when the text looks like hex, as the AB case shows.
        bool characterColumn;
        QString clipboard;
        Bytes lands;  // the bytes that land from `at` on
        int dropped;  // named in the message; 0: no message
    } cases[] = {
        {"hex", 0x100, false, "de ad BE EF", {0xDE, 0xAD, 0xBE, 0xEF}, 0},
        {"hex at the end", 0x7FFD, false, "11 22 33 44 55", {0x11, 0x22, 0x33}, 2},
        {"hex at the last byte", 0x7FFF, false, "9A BC", {0x9A}, 1},
        {"text into the hex columns", 0x200, false, "Hi 存", {'H', 'i', ' ', 0xB4, 0xE6}, 0},
        {"text at the end", 0x7FFC, true, QStringLiteral("存储器AB"), {0xB4, 0xE6, 0xB4, 0xA2}, 4},
        {"hex-looking text in the character column", 0x300, true, "AB", {'A', 'B'}, 0},
    };
    // For example, "hex at the end" starts at 7FFDH, where only 7FFDH..7FFFH take bytes. Three of
    // the five land and the warning names 2. Eight bytes of text at 7FFCH keep four and drop four.
    for (const Case& c : cases) {
        // Cleared per case, so the count checked below belongs to this paste alone.
        script.messages.clear();
        Select(c.at);
        // Applied after Select, so the character column is the one on the target byte's row.
        if (c.characterColumn)
            IntoCharacterColumn();
        const Bytes before = Image();
        QGuiApplication::clipboard()->setText(c.clipboard);
        editor->action(MemoryEditor::Command::Paste)->trigger();
        // The expected image is the earlier one with only the landed bytes replaced, so any byte
        // written past them fails the comparison.
        Bytes want = before;
        std::copy(c.lands.begin(), c.lands.end(), want.begin() + c.at);
        EXPECT_EQ(Image(), want) << c.name;
        // A paste cut short at the end gives exactly one warning, naming the last address and how
        // many bytes were dropped.
        if (c.dropped) {
            ASSERT_EQ(script.messages.size(), 1u) << c.name;
            EXPECT_EQ(script.messages[0].first, MsgKind::Warning);
            EXPECT_TRUE(script.messages[0].second.contains("7FFFH")) << c.name;
            EXPECT_TRUE(script.messages[0].second.contains(QStringLiteral(" %1 字节").arg(c.dropped)))
                << c.name << ": " << script.messages[0].second.toStdString();
        } else {
            EXPECT_TRUE(script.messages.empty()) << c.name << ": " << script.texts().join("|").toStdString();
        }
        // The landed bytes become the selection; for example, 3 bytes at 7FFDH select
        // 7FFDH..7FFFH.
        EXPECT_EQ(editor->selection().lo, c.at) << c.name << ": the pasted bytes are selected";
        EXPECT_EQ(editor->selection().hi, c.at + int(c.lands.size()) - 1) << c.name;
        // A single undo must remove the whole paste, not one byte of it.
        editor->action(MemoryEditor::Command::Undo)->trigger();
        EXPECT_EQ(Image(), before) << c.name << ": one undo step per paste";
    }
}

TEST_F(HexEditor, FindForwardsBackwardsWrappingHexAndChineseText)
{
    // A zeroed image, so the only matches are the patterns planted below.
    std::memset(memory.bytes, 0, MemorySize);
    // ABH CDH at three addresses, so a forward search from 0200H meets 4000H and then 7FF0H before
    // it wraps to 0100H.
    for (int a : {0x0100, 0x4000, 0x7FF0}) {
        memory[a] = 0xAB;
        memory[a + 1] = 0xCD;
    }
    const QByteArray gbk = ToGbk(QStringLiteral("存储器")); // B4 E6 B4 A2 C6 F7
    // Checked first, so a wrong encoding is reported as such and not as a failed search.
    ASSERT_EQ(gbk, QByteArray::fromHex("B4E6B4A2C6F7"));
    std::memcpy(memory.bytes + 0x5123, gbk.constData(), size_t(gbk.size()));

    // Whether the byte's row lies inside the rows the grid is scrolled to show.
    auto visible = [this](int address) {
        const int row = address / editor->columns();
        return row >= grid->topRow() && row < grid->topRow() + grid->visibleRowCount();
    };
    // A match must become the current byte, be selected across its whole length and be scrolled
    // into view. The status line mentions a wrap exactly when the search passed the end or the
    // start.
    auto expectMatch = [&](int address, int length, bool wrapped, const char* what) {
        EXPECT_EQ(editor->currentAddress(), address) << what;
        EXPECT_EQ(editor->selection().lo, address) << what;
        EXPECT_EQ(editor->selection().hi, address + length - 1) << what;
        EXPECT_TRUE(visible(address)) << what << ": scrolled into view";
        EXPECT_EQ(Status().contains(QStringLiteral("已到")), wrapped) << what << ": " << Status().toStdString();
    };

    Select(0x0200);
    AnswerFind("ab cd", false);
    // With no pattern searched for yet, F3 opens the Find dialog; the emptied queue below shows
    // that it did.
    editor->action(MemoryEditor::Command::FindNext)->trigger(); // F3 before any find opens the dialog
    EXPECT_TRUE(script.modalAnswers.empty());
    expectMatch(0x4000, 2, false, "F3 from 0200H");
    Select(0x0200);
    // The dialog is reopened with the last pattern already in its box; this handler only presses
    // Find.
    script.modalAnswers.push_back([](QDialog& d) {
        auto& f = dynamic_cast<FindDialog&>(d);
        EXPECT_EQ(f.patternEdit()->text(), "ab cd") << "the last pattern is offered again";
        f.findButton()->click();
        return f.result();
    });
    QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
    // When the shortcut could not reach the action, the answer is still queued, and the menu
    // action is used instead so that the search still runs.
    if (!script.modalAnswers.empty()) // no active window for the shortcut: the menu item instead
        editor->action(MemoryEditor::Command::Find)->trigger();
    expectMatch(0x4000, 2, false, "Ctrl+F from 0200H");
    // Forward from 4000H the next match is 7FF0H, and after that only 0100H remains, reached by
    // wrapping past the end.
    editor->action(MemoryEditor::Command::FindNext)->trigger();
    expectMatch(0x7FF0, 2, false, "F3");
    editor->action(MemoryEditor::Command::FindNext)->trigger();
    expectMatch(0x0100, 2, true, "F3 wraps past 7FFFH");
    // Backward from 0100H nothing lies before it, so the search wraps to 7FF0H and reports the
    // wrap.
    editor->action(MemoryEditor::Command::FindPrevious)->trigger();
    expectMatch(0x7FF0, 2, true, "Shift+F3 wraps past 0000H");
    editor->action(MemoryEditor::Command::FindPrevious)->trigger();
    expectMatch(0x4000, 2, false, "Shift+F3");

    // Text mode searches for the code page 936 bytes of the characters, a 6-byte match.
    AnswerFind(QStringLiteral("存储器"), true);
    editor->action(MemoryEditor::Command::Find)->trigger();
    expectMatch(0x5123, 6, false, "Chinese text");
    EXPECT_TRUE(Status().contains(QStringLiteral("存储器"))) << Status().toStdString();
    // With one match, searching on wraps all the way round to the same place and reports the wrap.
    editor->action(MemoryEditor::Command::FindNext)->trigger();
    expectMatch(0x5123, 6, true, "the only match, found again after a wrap");

    // a miss is told and moves nothing; a pattern that is no hex keeps the dialog open
    script.messages.clear();
    AnswerFind("EE EE EE", false);
    // A pattern that is not in memory gives one message naming it and leaves the current byte
    // where it was.
    editor->action(MemoryEditor::Command::Find)->trigger();
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].second, QStringLiteral("找不到 EE EE EE"));
    EXPECT_EQ(editor->currentAddress(), 0x5123);
    script.messages.clear();
    // Pressing Find with a hex pattern that contains a non-hex digit gives a message and leaves
    // the dialog open. The handler then rejects the dialog itself.
    script.modalAnswers.push_back([](QDialog& d) {
        auto& f = dynamic_cast<FindDialog&>(d);
        f.hexButton()->setChecked(true);
        f.patternEdit()->setText("12 3G");
        f.findButton()->click();
        EXPECT_TRUE(f.isVisible() || f.result() != QDialog::Accepted) << "still open";
        return int(QDialog::Rejected);
    });
    editor->action(MemoryEditor::Command::Find)->trigger();
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_TRUE(script.messages[0].second.contains("12 3G"));
}

TEST_F(HexEditor, OffsetHeaderFollowsTheColumns)
{
    // The offset header must exist, have some height and sit wholly above the viewport.
    QWidget* header = grid->header();
    ASSERT_NE(header, nullptr);
    EXPECT_GT(header->height(), 10);
    EXPECT_LE(header->geometry().bottom(), grid->viewport()->geometry().top());
    // Each column count is switched through its action, then events are processed so the header is
    // laid out and repainted before it is captured.
    for (int cols : {4, 8, 16}) {
        editor->action(cols == 4 ? MemoryEditor::Command::Columns4
                     : cols == 8 ? MemoryEditor::Command::Columns8
                                 : MemoryEditor::Command::Columns16)
            ->trigger();
        QApplication::processEvents();
        const QImage img = header->grab().toImage();
        // ink over every data column and none over the address and character columns
        auto inkIn = [&](int col) {
            const QRect r = grid->cellRect(col, grid->topRow());
            for (int y = 0; y < img.height(); ++y)
                for (int x = std::max(r.left(), 0); x <= std::min(r.right(), img.width() - 1); ++x)
                    if (img.pixelColor(x, y).blue() - img.pixelColor(x, y).red() > 60)
                        return true;
            return false;
        };
        // Every data column, from 1 to the column count, carries an offset label.
        for (int c = 1; c <= cols; ++c)
            EXPECT_TRUE(inkIn(c)) << cols << " columns, column " << c;
        // The address column and the character column carry none.
        EXPECT_FALSE(inkIn(0)) << cols;
        EXPECT_FALSE(inkIn(cols + 1)) << cols;
    }
}

TEST_F(HexEditor, ChangedBytesAndDifferencesFromTheBoxAreMarked)
{
    // Before any transfer there is nothing to compare the bytes against, so no byte counts as
    // changed.
    EXPECT_FALSE(document.changedSinceTransfer(0x10)) << "no transfer yet: nothing to differ from";
    // Uploading the image as it stands makes the box's copy equal to it, which sets the baseline.
    document.upload(document.bytes());
    Select(0x10);
    // Typing two digits at 0010H changes only that byte, so only that byte is marked.
    QTest::keyClicks(grid, "5a");
    EXPECT_TRUE(document.changedSinceTransfer(0x10));
    EXPECT_FALSE(document.changedSinceTransfer(0x11));
    // The current byte is moved away, so its own highlight does not colour the cells sampled next.
    Select(0x40);
    const QColor changed = PixelIn(0x10), plain = PixelIn(0x12);
    EXPECT_NE(changed, plain);
    EXPECT_GT(changed.blue(), changed.red() + 30) << "a light blue mark";
    // undone, it is as the box has it again; after a download, nothing is marked
    editor->action(MemoryEditor::Command::Undo)->trigger();
    EXPECT_FALSE(document.changedSinceTransfer(0x10));
    editor->action(MemoryEditor::Command::Redo)->trigger();
    // Redone, the byte differs from the box again; after a download the box holds the image, so
    // the mark clears.
    document.downloaded();
    EXPECT_FALSE(document.changedSinceTransfer(0x10));

    // a difference from the box is painted in its own colour, over any other mark
    editor->setCompareRequest([this] {
        std::vector<uint8_t> box(memory.bytes, memory.bytes + MemorySize);
        box[0x20] ^= 1;
        editor->compareArrived(std::span<const uint8_t, MemorySize>(box.data(), MemorySize));
    });
    editor->action(MemoryEditor::Command::Compare)->trigger();
    EXPECT_EQ(editor->currentAddress(), 0x20) << "the first difference from the current byte on";
    Select(0x40);
    // The difference mark is a distinct orange, much redder than it is blue.
    const QColor differs = PixelIn(0x20);
    EXPECT_GT(differs.red(), differs.blue() + 60) << "an orange mark";
    // The byte next to the difference keeps the plain background.
    EXPECT_EQ(PixelIn(0x21), plain);
    // a comparison that fails marks nothing
    editor->setCompareRequest([this] { editor->compareFailed(); });
    editor->action(MemoryEditor::Command::Compare)->trigger();
    Select(0x40);
    EXPECT_EQ(PixelIn(0x20), plain);
    // Nothing earlier in this test raised a message, so the only one expected is the comparison
    // error.
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].first, MsgKind::Error);
}

} // namespace
