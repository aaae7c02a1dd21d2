// The capture as the waveform window starts it: the wait dialog, its captions and stop paths,
// page 0 and the repaint, the status display, against the simulated box.
#include "ui/analyser/capture_wait_dialog.h"
#include "link/box_link.h"
#include "link/serial_port.h"
#include "link/capture_thread.h"

#include "model/analyser/sample_store.h"
#include "model/analyser/trigger.h"
#include "model/board/board_state.h"

#include "box_sim.h"
#include "support/link_on_simulated_box.h"
#include "support/scripted_prompts.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int64_t Now = 1797330660; // 2026-12-15 10:31 UTC

class WaitDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        box.events.linkDown = [this](bool down) { linkDown += down; };
        auto shownNow = [this] {
            ++shown;
            shownState.assign(board.boxState, board.boxState + BoxStateSize);
        };
        box.events.stateReceived = [shownNow](const StateSnapshot&) { shownNow(); };
        display->boxState = board.boxState;
        display->capture = &capture;
        display->stateShown = shownNow;
        display->redrawPicture = [this] { ++paints; };
        display->now = [] { return Now; };
        box.events.capture = CaptureEventsOnGuiThread(display);
        std::string error;
        ASSERT_TRUE(box.connect(error)) << error;
        dialog = std::make_unique<CaptureWaitDialog>(link());
        display->dialog = dialog.get();
        ASSERT_FALSE(link().linkError());
        std::memset(capture.samples, 0x3C, LAPageSize);
    }

    void TearDown() override
    {
        if (box.link)
            link().endCapture();
        display->disconnect();
        QCoreApplication::processEvents();
        dialog.reset();
        box.disconnect();
    }

    BoxLink& link() { return *box.link; }

    bool Finished(int timeoutMs = 5000)
    {
        return waitFor([this] { return !link().captureAlive() && !dialog->isVisible(); }, timeoutMs);
    }
    int CountOf(uint8_t code)
    {
        int n = 0;
        for (auto& f : sim->Frames())
            n += f[2] == code;
        return n;
    }
    bool PageIs(uint8_t b)
    {
        for (int i = 0; i < LAPageSize; ++i)
            if (capture.samples[i] != b)
                return false;
        return true;
    }

    LinkOnSimulatedBox box;
    std::shared_ptr<CaptureDisplay> display = std::make_shared<CaptureDisplay>();
    std::unique_ptr<CaptureWaitDialog> dialog;
    BoardState board;
    Capture capture;
    std::unique_ptr<boxsim::BoxSim>& sim = box.sim;
    int paints = 0, shown = 0;
    std::atomic<int> linkDown{0};
    Bytes shownState;
};

TEST_F(WaitDialog, CaptureFillsPageZeroAndRepaints)
{
    Bytes served(LAPageSize);
    for (size_t i = 0; i < served.size(); ++i)
        served[i] = uint8_t(i ^ (i >> 8));
    sim->ServeSamples(served);
    QString text = QStringLiteral("0a1Z");
    int rate = -1;
    ASSERT_TRUE(StartLACapture(link(), *dialog, text, rate));
    EXPECT_EQ(text, QStringLiteral("XXXX0X1X"));
    EXPECT_EQ(rate, 3);
    EXPECT_FALSE(capture.settings[0].known) << "a start is not yet a capture";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("正在采样..."));
    ASSERT_TRUE(Finished());
    EXPECT_EQ(Bytes(capture.samples, capture.samples + LAPageSize), served);
    // The capture held now says how it was taken.
    EXPECT_TRUE(capture.settings[0].known);
    EXPECT_EQ(capture.settings[0].triggerMask, 0x0A);
    EXPECT_EQ(capture.settings[0].triggerValue, 0x02);
    EXPECT_EQ(capture.settings[0].rateCode, 0);
    EXPECT_STREQ(capture.settings[0].triggerText, "XXXX0X1X");
    EXPECT_EQ(capture.settings[0].takenAt, Now);
    EXPECT_EQ(capture.samples[LAPageSize], 0) << "page 1 untouched";
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("上传逻辑分析仪数据..."));
    EXPECT_EQ(dialog->stopButton()->text(), QStringLiteral("99%"));
    EXPECT_GE(shown, 1);
    EXPECT_EQ(sim->Frames()[0], (Bytes{0x5A, 0xA5, 0x08, 0, 0x0A, 0x02}));

    // The next start shows the waiting captions again.
    sim->HoldCapture(true);
    text = QStringLiteral("1");
    rate = 0;
    ASSERT_TRUE(StartLACapture(link(), *dialog, text, rate));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("正在采样..."));
    EXPECT_EQ(dialog->stopButton()->text(), QStringLiteral("终止采样"));
    // A press of the start button meanwhile normalises its text and starts nothing.
    QString again = QStringLiteral("0");
    int rate2 = 9;
    EXPECT_FALSE(StartLACapture(link(), *dialog, again, rate2));
    EXPECT_EQ(again, QStringLiteral("XXXXXXX0"));
    EXPECT_EQ(rate2, 3);
    QTest::mouseClick(dialog->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(Finished());
    EXPECT_EQ(CountOf(0x08), 2);
    EXPECT_EQ(paints, 1);
}

// The settings travel with the samples: a start pressed after an upload has ended but before
// the window took it in must not lend the new start's rate and trigger to those samples.
TEST_F(WaitDialog, AnUploadKeepsTheSettingsItWasStartedWith)
{
    Bytes served(LAPageSize, 0x5A);
    sim->ServeSamples(served);
    QString text = QStringLiteral("10");
    int rate = 0;
    ASSERT_TRUE(StartLACapture(link(), *dialog, text, rate));
    // The thread ends on its own; the window's queue is not run meanwhile.
    for (int i = 0; i < 1000 && link().captureAlive(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(link().captureAlive());
    EXPECT_FALSE(capture.settings[0].known) << "the upload waits in the queue";
    sim->HoldCapture(true);
    text = QStringLiteral("1111");
    rate = 5;
    ASSERT_TRUE(StartLACapture(link(), *dialog, text, rate));
    ASSERT_TRUE(waitFor([this] { return capture.settings[0].known; }, 5000));
    EXPECT_EQ(Bytes(capture.samples, capture.samples + LAPageSize), served);
    EXPECT_EQ(capture.settings[0].rateCode, RateTable[0].code);
    EXPECT_EQ(capture.settings[0].triggerMask, 0x03);
    EXPECT_EQ(capture.settings[0].triggerValue, 0x02);
    EXPECT_STREQ(capture.settings[0].triggerText, "XXXXXX10");
    link().stopCapture();
    ASSERT_TRUE(Finished());
}

TEST_F(WaitDialog, EscapeAndClosingStopTheCapture)
{
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"Esc", [this] { QTest::keyClick(dialog.get(), Qt::Key_Escape); }},
        {"close", [this] { dialog->close(); }},
    };
    sim->HoldCapture(true);
    for (const auto& [name, stop] : ways) {
        SCOPED_TRACE(name);
        QString text = QStringLiteral("XXXXXXXX");
        int rate = 3;
        ASSERT_TRUE(StartLACapture(link(), *dialog, text, rate));
        ASSERT_TRUE(waitFor([this] { return CountOf(0x04) >= 2; }, 5000));
        stop();
        EXPECT_TRUE(link().captureAborted());
        ASSERT_TRUE(Finished()) << "the capture ends and the dialog goes";
    }
    EXPECT_EQ(CountOf(0x0B), 0);
    EXPECT_TRUE(PageIs(0x3C));
    EXPECT_EQ(paints, 0);
}

TEST_F(WaitDialog, StatusDisplaysDoNotPileUp)
{
    // Many replies while the GUI is busy: one display waits, and it shows the latest reply.
    std::thread poster([this] {
        for (int i = 0; i < 1000; ++i) {
            StateSnapshot s{};
            s[0] = uint8_t(i);
            link().events().capture.state(s);
        }
    });
    poster.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(shownState.size(), size_t(BoxStateSize));
    EXPECT_EQ(shownState[0], uint8_t(999));
}

// A box that goes away, while the capture waits or while the samples come up, ends the wait
// by itself and says so; the capture held keeps its samples and its settings.
TEST_F(WaitDialog, ABoxThatGoesAwayIsSeenAndThePreviousCaptureStays)
{
    struct Case {
        const char* what;
        std::function<void()> before, during;
    };
    const Case cases[] = {
        {"gone while waiting", [this] { sim->HoldCapture(true); },
         [this] {
             ASSERT_TRUE(waitFor([this] { return CountOf(0x04) >= 1; }, 5000));
             sim->Stop();
         }},
        // The line goes after the 10th block; the block in flight runs into its time-outs.
        {"gone during the upload",
         [this] { sim->SetFaults({boxsim::OnNth(boxsim::Fault::Hangup, 0x0B, 10)}); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        display = std::make_shared<CaptureDisplay>(); // the last one was disconnected
        SetUp();
        ScriptedPrompts script;
        SetCaptureSettings(capture, 4, 0x0F, 0x01, "XXXX0001", Now - 60);
        c.before();
        QString text = QStringLiteral("1");
        int rate = 0;
        ASSERT_TRUE(StartLACapture(link(), *dialog, text, rate));
        if (c.during)
            c.during();
        ASSERT_TRUE(Finished(15000)) << "the wait ends without the stop button";
        EXPECT_TRUE(link().linkError());
        EXPECT_GE(linkDown, 1);
        ASSERT_EQ(script.messages.size(), 1u);
        EXPECT_EQ(script.messages[0].first, MsgKind::Error);
        EXPECT_EQ(script.messages[0].second, QStringLiteral("与TOLMERA/VESKARO实验仪通信错误"));
        EXPECT_TRUE(PageIs(0x3C)) << "no mix of old and new blocks";
        EXPECT_EQ(paints, 0);
        EXPECT_EQ(capture.settings[0].rateCode, 4) << "the previous capture keeps its rate";
        EXPECT_EQ(capture.settings[0].triggerMask, 0x0F);
        EXPECT_STREQ(capture.settings[0].triggerText, "XXXX0001");
        EXPECT_EQ(capture.settings[0].takenAt, Now - 60);
    }
}

TEST_F(WaitDialog, AStopIsNoFailure)
{
    ScriptedPrompts script;
    sim->HoldCapture(true);
    QString text;
    int rate = 3;
    ASSERT_TRUE(StartLACapture(link(), *dialog, text, rate));
    ASSERT_TRUE(waitFor([this] { return CountOf(0x04) >= 1; }, 5000));
    QTest::mouseClick(dialog->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(Finished());
    QCoreApplication::processEvents();
    EXPECT_TRUE(script.messages.empty());
    EXPECT_FALSE(capture.settings[0].known);
}

// The stop only counts while the capture waits for its trigger: pressed during the upload, the
// capture still takes all 256 blocks and shows them, and no error is shown.
TEST_F(WaitDialog, StopDuringTheUploadStillTakesAndShowsTheWholeCapture)
{
    ScriptedPrompts script;
    Bytes served(LAPageSize);
    for (size_t i = 0; i < served.size(); ++i)
        served[i] = uint8_t((i * 7) ^ (i >> 9));
    sim->ServeSamples(served);
    // Blocks 9..48 come in pieces, so the upload is surely still running when the stop comes.
    sim->SetFaults({boxsim::FaultRule{boxsim::Fault::Split, 8, 40, 0x0B}});
    QString text;
    int rate = 3;
    ASSERT_TRUE(StartLACapture(link(), *dialog, text, rate));
    ASSERT_TRUE(waitFor([this] { return CountOf(0x0B) >= 4; }, 10000)) << "the upload did not begin";
    QTest::mouseClick(dialog->stopButton(), Qt::LeftButton);
    ASSERT_LT(CountOf(0x0B), SampleBlocks) << "the stop came after the upload";
    ASSERT_TRUE(Finished(15000));
    QCoreApplication::processEvents();
    EXPECT_EQ(CountOf(0x0B), SampleBlocks);
    EXPECT_EQ(CountOf(0x0A), 1) << "the upload's end was not sent";
    EXPECT_EQ(Bytes(capture.samples, capture.samples + LAPageSize), served);
    EXPECT_TRUE(capture.settings[0].known);
    EXPECT_EQ(paints, 1) << "the capture was not shown";
    EXPECT_TRUE(script.messages.empty()) << script.texts().join("\n").toStdString();
    EXPECT_FALSE(link().linkError());
}

} // namespace
