// Compare with the box, and the upload's undo, in the whole program against the simulated box
// on a real pty: the box's memory is changed behind the editor's back, and a box that goes away
// in the middle of the upload must be told.
#include "box_memory.h"
#include "link/box_link.h"
#include "model/memory/memory_image.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "support/program_on_simulated_box.h"
#include "support/scripted_prompts.h"
#include "ui/memory/grid_view.h"
#include "ui/memory/memory_editor.h"
#include "ui/panel/control_panel.h"

#include <QAction>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class CompareWithBox : public ::testing::Test {
protected:
    ProgramOnSimulatedBox on;
    ScriptedPrompts& script = on.script;
    Program* program = nullptr;
    Bytes boxStart = Bytes(MemorySize);

    void Start(boxsim::Options options)
    {
        std::string error;
        ASSERT_TRUE(on.start(error, std::move(options))) << error;
        for (size_t i = 0; i < boxStart.size(); ++i)
            boxStart[i] = uint8_t((i * 13) ^ (i >> 8));
        boxsim::WriteBoxMemory(*on.box, boxStart);
        program = on.program.get();
        program->mainWindow()->viewPages()->setCurrentWidget(program->memoryEditor());
        program->mainWindow()->resize(900, 700);
        ASSERT_TRUE(on.connect()) << on.messages();
    }
    MemoryEditor* Editor() { return program->memoryEditor(); }
    MemoryDocument& Document() { return program->memoryDocument(); }
    Bytes BoxImage()
    {
        Bytes box(MemorySize);
        for (int a = 0; a < MemorySize; ++a)
            box[size_t(a)] = Document().boxByteAt(a);
        return box;
    }
    Bytes Image() const { return Bytes(program->memory().bytes, program->memory().bytes + MemorySize); }
    QString Status() { return Editor()->statusText(); }
    std::vector<int> Marked()
    {
        std::vector<int> out;
        for (int a = 0; a < MemorySize; ++a)
            if (Document().differsFromBox(a))
                out.push_back(a);
        return out;
    }
};

TEST_F(CompareWithBox, MarksWhatDiffersAndStepsThroughIt)
{
    Start({});
    // upload, then undo it: the editor's image comes back and the box is not written
    const Bytes before = Image();
    program->panel()->uploadMemoryButton()->click();
    on.waitLinkIdle();
    ASSERT_EQ(Image(), boxStart);
    EXPECT_TRUE(Editor()->action(MemoryEditor::Command::Undo)->isEnabled());
    Editor()->action(MemoryEditor::Command::Undo)->trigger();
    EXPECT_EQ(Image(), before);
    EXPECT_TRUE(Status().contains(QStringLiteral("已撤销 上载存储器"))) << Status().toStdString();
    EXPECT_EQ(boxsim::ReadBoxMemory(*on.box), boxStart);
    Editor()->action(MemoryEditor::Command::Redo)->trigger();
    ASSERT_EQ(Image(), boxStart);

    // the box's memory changes behind the editor's back, and one byte changes in the editor
    Bytes boxNow = boxStart;
    for (int a : {0x0005, 0x1234, 0x7FFF})
        boxNow[size_t(a)] ^= 0xFF;
    boxsim::WriteBoxMemory(*on.box, boxNow);
    const auto cell = memgrid::CellOf(0x0400, Editor()->columns());
    Editor()->grid()->moveCurrent(cell.col, cell.row);
    QTest::keyClicks(Editor()->grid(), "00");
    const Bytes edited = Image();
    ASSERT_NE(edited[0x400], boxNow[0x400]);
    EXPECT_TRUE(Document().changedSinceTransfer(0x400));

    Editor()->action(MemoryEditor::Command::Compare)->trigger();
    on.waitLinkIdle();
    EXPECT_TRUE(script.messages.empty()) << script.texts().join("|").toStdString();
    EXPECT_TRUE(Document().compared());
    EXPECT_EQ(Image(), edited) << "a comparison never changes the editor's image";
    EXPECT_EQ(BoxImage(), boxNow);
    EXPECT_EQ(Marked(), (std::vector<int>{0x0005, 0x0400, 0x1234, 0x7FFF}));
    EXPECT_TRUE(Status().contains(QStringLiteral("4 字节不同"))) << Status().toStdString();
    // the first difference from the current byte (0401H) on
    EXPECT_EQ(Editor()->currentAddress(), 0x1234);

    // next and previous, wrapping
    struct Step {
        QAction* action;
        int at;
    } steps[] = {
        {Editor()->action(MemoryEditor::Command::NextDifference), 0x7FFF},   {Editor()->action(MemoryEditor::Command::NextDifference), 0x0005},
        {Editor()->action(MemoryEditor::Command::NextDifference), 0x0400},   {Editor()->action(MemoryEditor::Command::PreviousDifference), 0x0005},
        {Editor()->action(MemoryEditor::Command::PreviousDifference), 0x7FFF},
    };
    for (const Step& s : steps) {
        s.action->trigger();
        EXPECT_EQ(Editor()->currentAddress(), s.at);
    }
    EXPECT_TRUE(Status().contains(QStringLiteral("差异 4/4"))) << Status().toStdString();

    // the marks follow the image: an undo of the typed byte takes its mark away
    Editor()->action(MemoryEditor::Command::Undo)->trigger();
    EXPECT_EQ(Marked(), (std::vector<int>{0x0005, 0x1234, 0x7FFF}));
    EXPECT_FALSE(Document().changedSinceTransfer(0x400));

    // a download makes the box hold the image: nothing differs, nothing is marked
    program->panel()->downloadMemoryButton()->click();
    on.waitLinkIdle();
    EXPECT_EQ(boxsim::ReadBoxMemory(*on.box), Image());
    EXPECT_TRUE(Marked().empty());
    Editor()->action(MemoryEditor::Command::Compare)->trigger();
    on.waitLinkIdle();
    EXPECT_TRUE(Marked().empty());
    EXPECT_TRUE(Status().contains(QStringLiteral("完全相同"))) << Status().toStdString();
}

TEST_F(CompareWithBox, ABoxThatGoesAwayMidUploadIsToldAndMarksNothing)
{
    boxsim::Options options;
    options.faults = {boxsim::OnNth(boxsim::Fault::Hangup, 0x0E, 100)};
    Start(std::move(options));
    const Bytes before = Image();
    // The comparison's own failure; a line that goes away under it is said once, by the panel.
    auto told = [this] {
        int n = 0;
        for (const auto& [kind, text] : script.messages)
            n += kind == MsgKind::Error && text.contains(QStringLiteral("与实验仪比较失败"));
        return n;
    };
    Editor()->action(MemoryEditor::Command::Compare)->trigger();
    on.waitLinkIdle();
    ASSERT_EQ(script.messages.size(), 1u) << script.texts().join("|").toStdString();
    EXPECT_TRUE(script.messages[0].second.startsWith(QStringLiteral("串口已断开"))) << script.texts().join("|").toStdString();
    EXPECT_EQ(told(), 0);
    EXPECT_FALSE(Document().compared());
    EXPECT_TRUE(Marked().empty());
    EXPECT_EQ(Image(), before);
    EXPECT_FALSE(Editor()->action(MemoryEditor::Command::Undo)->isEnabled()) << "nothing changed, nothing to undo";
    EXPECT_FALSE(Editor()->action(MemoryEditor::Command::NextDifference)->isEnabled());
    // with the link down, a second try is told at once
    Editor()->action(MemoryEditor::Command::Compare)->trigger();
    on.waitLinkIdle();
    EXPECT_EQ(told(), 1) << script.texts().join("|").toStdString();
}

} // namespace
