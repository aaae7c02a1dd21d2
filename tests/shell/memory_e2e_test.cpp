// The memory editor end to end: the whole program against the simulated box on a real pty.
// Upload, every kind of edit through the real forms and dialogs, files and ROM images, then
// download, checked byte for byte against the box's own memory.
#include "box_memory.h"
#include "box_sim.h"
#include "link/box_link.h"
#include "ui/memory/fill_move_dialog.h"
#include "ui/memory/memory_editor.h"
#include "ui/memory/grid_view.h"
#include "model/memory/memory_image.h"
#include "ui/panel/control_panel.h"
#include "ui/panel/port_dialog.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "support/program_on_simulated_box.h"

#include <QButtonGroup>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {


class MemoryEndToEnd : public ::testing::Test {
protected:
    ProgramOnSimulatedBox on;
    ScriptedPrompts& script = on.script;
    QTemporaryDir& tmp = on.tmp;
    std::unique_ptr<Program>& program = on.program;
    // The expected memory, read from the box just before the upload and then changed by plain
    // std:: operations alongside each editor action, so every check compares the editor against an
    // independent result.
    std::vector<uint8_t> model; // what the memory must hold, worked out independently

    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(on.startBox(error)) << error;
        // Each byte is (i * 37) ^ (i >> 7) cut to 8 bits, so most neighbouring bytes differ; for
        // example i = 0x80 gives 0x1280 ^ 1 = 0x1281, stored as 0x81.
        std::vector<uint8_t> start(32768);
        for (size_t i = 0; i < start.size(); ++i)
            start[i] = uint8_t((i * 37) ^ (i >> 7));
        // The box holds this pattern before the program starts, so the upload below has known,
        // non-uniform data to bring in.
        boxsim::WriteBoxMemory(*on.box, start);
        on.startProgram();
        program->mainWindow()->viewPages()->setCurrentWidget(program->memoryEditor());
        program->mainWindow()->resize(900, 700);
    }

    std::vector<uint8_t> Image() const
    {
        return std::vector<uint8_t>(program->memory().bytes, program->memory().bytes + MemorySize);
    }
    GridView* Grid() { return program->memoryEditor()->grid(); }
    void Select(int address)
    {
        // The cell of an address depends on the current column count, so it is worked out again on
        // each call rather than cached.
        const auto c = memgrid::CellOf(address, program->memoryEditor()->columns());
        Grid()->moveCurrent(c.col, c.row);
    }
    // Drags from one address to another with the mouse.
    void Drag(int from, int to)
    {
        // Select first makes the anchor the start address; the move event is built by hand so that
        // it carries the held left button, which turns the press into a range selection.
        const int C = program->memoryEditor()->columns();
        Select(from);
        const auto a = memgrid::CellOf(from, C), b = memgrid::CellOf(to, C);
        QWidget* vp = Grid()->viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, Grid()->cellRect(a.col, a.row).center());
        const QPoint end = Grid()->cellRect(b.col, b.row).center();
        QMouseEvent move(QEvent::MouseMove, end, vp->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, end);
    }
    void Type(const char* keys) { QTest::keyClicks(Grid(), keys); }
    void AnswerFillForm(const char* start, const char* end, const char* fill, const char* target, int kind)
    {
        // Queues one answer for the next modal dialog; a null text leaves that field as the dialog
        // shows it, and selectAll makes typed text replace the old value.
        script.modalAnswers.push_back([=](QDialog& d) {
            auto& f = dynamic_cast<FillMoveDialog&>(d);
            auto put = [](QLineEdit* e, const char* text) {
                if (text) {
                    e->selectAll();
                    QTest::keyClicks(e, text);
                }
            };
            put(f.startEdit(), start);
            put(f.endEdit(), end);
            put(f.fillEdit(), fill);
            put(f.targetEdit(), target);
            // Kind 1 picks fill mode button 1, the increasing fill that the model reproduces after
            // the second fill below.
            if (kind == 1)
                f.fillModeButton(1)->click();
            f.okButton()->click();
            return f.result();
        });
    }
};

TEST_F(MemoryEndToEnd, UploadEditFilesImagesDownload)
{
    // connect on port 1
    on.connect();
    ASSERT_FALSE(program->link().offline());
    ASSERT_FALSE(program->link().linkError());

    // upload: the editor shows the box's memory at once, its selection back at the anchor
    Drag(0x20, 0x40);
    // A real range is selected here so the next check can show that the upload collapses it back
    // to the anchor.
    ASSERT_NE(program->memoryEditor()->selection().lo, program->memoryEditor()->selection().hi);
    model = boxsim::ReadBoxMemory(*on.box);
    program->panel()->uploadMemoryButton()->click();
    on.waitLinkIdle();
    ASSERT_EQ(Image(), model);
    EXPECT_EQ(program->memoryEditor()->selection().lo, program->memoryEditor()->selection().hi);
    EXPECT_EQ(program->memoryEditor()->cellText(1, 0), QString::asprintf("%02X", model[0]));
    // At 16 columns, row 2047 holds 0x7FF0 to 0x7FFF; column 16 is its last byte, since 2047 * 16
    // + 15 = 0x7FFF, with byte columns starting at 1 as in the check above.
    EXPECT_EQ(program->memoryEditor()->cellText(16, 2047), QString::asprintf("%02X", model[0x7FFF]));

    // typed entry
    Select(0x0010);
    Type("a5");
    model[0x10] = 0xA5;

    // fill, constant and increasing
    Drag(0x100, 0x10F);
    AnswerFillForm(nullptr, nullptr, "5AH", nullptr, 0);
    program->memoryEditor()->action(MemoryEditor::Command::Fill)->trigger();
    std::fill(model.begin() + 0x100, model.begin() + 0x110, 0x5A);
    Drag(0x200, 0x2FF);
    AnswerFillForm(nullptr, nullptr, "FEH", nullptr, 1);
    program->memoryEditor()->action(MemoryEditor::Command::Fill)->trigger();
    for (int a = 0x200; a <= 0x2FF; ++a)
        model[size_t(a)] = uint8_t(0xFE + (a - 0x200));

    // move, overlapping upward and downward
    Drag(0x300, 0x33F);
    AnswerFillForm(nullptr, nullptr, nullptr, "0310H", 0);
    program->memoryEditor()->action(MemoryEditor::Command::Move)->trigger();
    // memmove, not memcpy, because source and target overlap by 0x30 bytes; the editor must copy
    // from the top down for an upward move and from the bottom up for the downward move that
    // follows.
    std::memmove(model.data() + 0x310, model.data() + 0x300, 0x40);
    Drag(0x410, 0x44F);
    AnswerFillForm(nullptr, nullptr, nullptr, "0400H", 0);
    program->memoryEditor()->action(MemoryEditor::Command::Move)->trigger();
    std::memmove(model.data() + 0x400, model.data() + 0x410, 0x40);
    EXPECT_EQ(Image(), model);

    // go to, then type there
    AnswerFillForm("7000H", nullptr, nullptr, nullptr, 0);
    program->memoryEditor()->action(MemoryEditor::Command::GoToAddress)->trigger();
    Type("77");
    model[0x7000] = 0x77;

    // 4, 8 and 16 columns: the current byte stays and takes the next entry
    for (QAction* cols : {program->memoryEditor()->action(MemoryEditor::Command::Columns4), program->memoryEditor()->action(MemoryEditor::Command::Columns8), program->memoryEditor()->action(MemoryEditor::Command::Columns16)}) {
        // The current address is read again on each pass because typing a byte may move the
        // current cell on.
        const int at = program->memoryEditor()->currentAddress();
        cols->trigger();
        EXPECT_EQ(program->memoryEditor()->currentAddress(), at);
        Type("c3");
        model[size_t(at)] = 0xC3;
    }
    EXPECT_EQ(Image(), model);

    // a data file written and read back
    const QString data = tmp.filePath("MEM.DAT");
    script.fileAnswers.push_back(data);
    program->memoryEditor()->action(MemoryEditor::Command::WriteFile)->trigger();
    // Writing straight into the image, past the editor, makes sure the read restores every byte
    // from the file.
    std::memset(program->memory().bytes, 0xFF, MemorySize);
    script.fileAnswers.push_back(data);
    program->memoryEditor()->action(MemoryEditor::Command::ReadFile)->trigger();
    EXPECT_EQ(Image(), model);

    // ROM images in every format, the whole memory and a block
    for (const char* ext : {"hex", "mif", "coe", "mem"}) {
        // A single click collapses any range selection to one cell, so the export that follows
        // writes the whole memory.
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, Grid()->cellRect(1, Grid()->row()).center());
        const QString whole = tmp.filePath(QStringLiteral("whole.%1").arg(ext));
        script.fileAnswers.push_back(whole);
        program->memoryEditor()->action(MemoryEditor::Command::Export)->trigger();
        // Zeroing the image shows that the import alone brings the whole memory back.
        std::memset(program->memory().bytes, 0, MemorySize);
        script.fileAnswers.push_back(whole);
        program->memoryEditor()->action(MemoryEditor::Command::Import)->trigger();
        EXPECT_EQ(Image(), model) << ext;

        Drag(0x100, 0x1FF);
        const QString block = tmp.filePath(QStringLiteral("block.%1").arg(ext));
        script.fileAnswers.push_back(block);
        program->memoryEditor()->action(MemoryEditor::Command::Export)->trigger();
        // The 256-byte block is read into a different selected range, so the model copies 0x100 to
        // 0x1FF onto 0x6000 to 0x60FF.
        Drag(0x6000, 0x60FF);
        script.fileAnswers.push_back(block);
        program->memoryEditor()->action(MemoryEditor::Command::Import)->trigger();
        std::copy(model.begin() + 0x100, model.begin() + 0x200, model.begin() + 0x6000);
        EXPECT_EQ(Image(), model) << ext;
    }
    // Every edit, file and image step above must pass without any message box.
    EXPECT_TRUE(script.messages.empty()) << script.texts().join("\n").toStdString();

    // download: the box now holds exactly the edited image
    program->panel()->downloadMemoryButton()->click();
    on.waitLinkIdle();
    EXPECT_FALSE(program->link().linkError());
    // Compared against the simulated box's own memory, not the editor's view, so the download is
    // checked byte for byte.
    EXPECT_EQ(boxsim::ReadBoxMemory(*on.box), model);
    EXPECT_EQ(Image(), model);
}

} // namespace
