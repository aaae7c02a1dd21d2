// The whole program keeps its window live while the box is slow or silent: transactions run on
// the link thread, key changes reach the box in order, a cancelled upload keeps the editor's bytes,
// and a close cuts a pending wait short.
#include "box_sim.h"
#include "link/box_link.h"
#include "link/link_thread.h"
#include "model/board/slots.h"
#include "model/memory/memory_image.h"
#include "shell/program.h"
#include "shell/progress_dialog.h"
#include "ui/board/board_diagram.h"
#include "ui/board/slot_button.h"
#include "ui/panel/control_panel.h"
#include "support/program_on_simulated_box.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point t)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// Ticks of a 10 ms GUI timer and the longest gap between two of them.
class TickCounter {
public:
    TickCounter()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            longestGapMs = std::max(longestGapMs, now - last_);
            last_ = now;
            ++ticks;
        });
        clock_.start();
        timer_.start();
    }
    int ticks = 0;
    qint64 longestGapMs = 0;

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
};

class LiveWindow : public ::testing::Test {
protected:
    ProgramOnSimulatedBox on;

    // The box (paced as a real one when asked), the program with timings, connected.
    void Start(bool pace = false, LinkTimings timings = {})
    {
        std::string error;
        boxsim::Options options;
        options.pace = pace;
        ASSERT_TRUE(on.start(error, options, timings)) << error;
        ASSERT_TRUE(on.connect()) << on.messages();
    }
    Program& program() { return *on.program; }
    int countOf(uint8_t code) const { return int(on.framesOf(code).size()); }
    // The experiment started with the start button, the configuration image sent.
    void StartBoard()
    {
        program().panel()->startButton()->click();
        ASSERT_TRUE(on.waitLinkIdle());
        ASSERT_TRUE(program().link().boardRunning());
    }
};

TEST_F(LiveWindow, ASilentBoxLeavesTheWindowLiveWhileItsPollsFail)
{
    // Shortened waits keep the failing transaction near two seconds; it blocked the window for
    // all of that when the GUI thread ran it.
    LinkTimings timings;
    timings.replyMs = 500;
    timings.busyNoticeMs = 100;
    timings.drainQuietMs = 100;
    timings.drainLimitMs = 300;
    Start(false, timings);
    StartBoard();
    ASSERT_TRUE(on.waitFor([&] { return countOf(0x04) >= 2; })) << "the diagram polls while running";

    on.box->SetFaults({{boxsim::Fault::Silent}});
    TickCounter counter;
    const auto start = Clock::now();
    // The first failed poll latches the error and the panel shows the link down, as before.
    ASSERT_TRUE(on.waitFor([&] { return !on.linkShownUp(); }, 10000));
    const long failedAfterMs = MsSince(start);
    EXPECT_GE(failedAfterMs, 3 * 500) << "three tries of the poll went by";
    EXPECT_TRUE(program().link().linkError());
    // Every tick came: a stalled GUI thread would have missed them for the whole wait.
    EXPECT_LT(counter.longestGapMs, 250);
    EXPECT_GT(counter.ticks, int(failedAfterMs / 10 / 3));
    // The link shown down stops the box, through a job of its own.
    ASSERT_TRUE(on.waitLinkIdle());
    EXPECT_FALSE(program().panel()->startButton()->isChecked());
}

TEST_F(LiveWindow, AQuickPressAndReleaseAreTwoKeyFramesInOrder)
{
    Start();
    // K0 as a rising-edge key on IO40.
    PeriphSlot& k0 = program().board().slotTable[FirstKeySlot];
    k0.kind = skKeyRise;
    k0.pin(1) = 41;
    program().diagram()->refreshDiagram();
    StartBoard();
    const int before = countOf(0x06);
    SlotButton* key = program().diagram()->slotButton(FirstKeySlot);
    // Pressed and released before the link thread has sent anything.
    QTest::mousePress(key, Qt::LeftButton);
    QTest::mouseRelease(key, Qt::LeftButton);
    ASSERT_TRUE(on.waitLinkIdle());
    const auto keys = on.framesOf(0x06);
    ASSERT_EQ(size_t(before + 2), keys.size()) << "each change is a frame of its own";
    EXPECT_EQ(1, keys[size_t(before)][3]) << "pressed first";
    EXPECT_EQ(0, keys[size_t(before + 1)][3]) << "then released";
}

TEST_F(LiveWindow, CancellingAnUploadKeepsTheEditorsBytes)
{
    // A paced box: the upload takes as long as on a real line, about 2.9 s.
    Start(true);
    on.box->WithCore([](boxsim::BoxCore& core) { std::memset(core.memory.data(), 0x11, core.memory.size()); });
    std::memset(program().memory().bytes, 0x5C, MemorySize);
    program().panel()->uploadMemoryButton()->click();
    ASSERT_TRUE(on.waitFor([&] { return countOf(0x0E) >= 5 && program().progress()->isVisible(); }));
    QTest::mouseClick(program().progress()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(on.waitLinkIdle());
    ASSERT_TRUE(on.waitFor([&] { return !program().progress()->isVisible(); }));
    EXPECT_LT(countOf(0x0E), 256) << "the transfer ended between two blocks";
    EXPECT_EQ(0x0D, on.box->Frames().back()[2]) << "and told the box it was over";
    EXPECT_TRUE(std::all_of(program().memory().bytes, program().memory().bytes + MemorySize,
                            [](uint8_t b) { return b == 0x5C; }))
        << "a cancelled upload lands nothing";
    EXPECT_TRUE(on.script.messages.empty()) << "a cancel is no failure: " << on.messages();
    EXPECT_TRUE(on.linkShownUp());
    EXPECT_FALSE(program().link().linkError());
    EXPECT_FALSE(program().panel()->transferring());

    // The next upload, left alone, lands whole.
    program().panel()->uploadMemoryButton()->click();
    ASSERT_TRUE(on.waitFor([&] { return !program().panel()->transferring(); }, 10000));
    EXPECT_EQ(0x11, program().memory().bytes[0]);
    EXPECT_EQ(0x11, program().memory().bytes[MemorySize - 1]);
}

TEST_F(LiveWindow, ClosingDuringAPendingWaitEndsPromptly)
{
    Start();
    StartBoard();
    const int polls = countOf(0x04);
    on.box->SetFaults({{boxsim::Fault::Silent}});
    // A poll the box does not answer is under way (its wait is 2888 ms a try).
    ASSERT_TRUE(on.waitFor([&] { return countOf(0x04) > polls; }));
    ASSERT_TRUE(program().linkThread().pending());
    const auto start = Clock::now();
    on.stopProgram();
    EXPECT_LT(MsSince(start), 300);
}

} // namespace
