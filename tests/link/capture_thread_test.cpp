// The capture thread end to end against the simulated box: arming, polling, stopping, the upload
// into its own buffer, and program close during a capture.
#include "link/capture_thread.h"
#include "link/box_link.h"
#include "link/serial_port.h"
#include "model/analyser/sample_store.h"
#include "model/board/board_state.h"

#include "box_sim.h"

#include "support/eventually.h"
#include "support/link_on_simulated_box.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

long MsSince(Clock::time_point t)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

Bytes Pattern()
{
    Bytes b(LAPageSize);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = uint8_t(i * 31 + (i >> 7));
    return b;
}

// What the capture reported, in order.
struct CaptureLog {
    std::mutex m;
    std::vector<std::string> captions, buttons;
    int states = 0, finished = 0, failed = 0, linkDown = 0;
    std::shared_ptr<const CapturePage> page;
    int uploads = 0;
    CaptureStart start; // what the upload said the capture was started with
};

class CaptureThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        box.events.linkDown = [this](bool down) {
            std::lock_guard<std::mutex> l(log.m);
            log.linkDown += down;
        };
        CaptureThreadEvents& capture = box.events.capture;
        capture.caption = [this](const std::string& t) {
            std::lock_guard<std::mutex> l(log.m);
            log.captions.push_back(t);
        };
        capture.buttonCaption = [this](const std::string& t) {
            std::lock_guard<std::mutex> l(log.m);
            log.buttons.push_back(t);
        };
        capture.state = [this](const StateSnapshot&) {
            std::lock_guard<std::mutex> l(log.m);
            ++log.states;
        };
        capture.uploaded = [this](std::shared_ptr<const CapturePage> p, const CaptureStart& start) {
            std::lock_guard<std::mutex> l(log.m);
            log.page = std::move(p);
            log.start = start;
            ++log.uploads;
        };
        capture.failed = [this] {
            std::lock_guard<std::mutex> l(log.m);
            ++log.failed;
        };
        capture.finished = [this] {
            std::lock_guard<std::mutex> l(log.m);
            ++log.finished;
        };
        std::string error;
        ASSERT_TRUE(box.connect(error)) << error;
        ASSERT_FALSE(link().linkError());
        std::memset(board.boxState, 0xAA, sizeof board.boxState);
    }

    // The link ends its capture (pending transactions fail at once) before its port closes.
    void TearDown() override { box.disconnect(); }

    BoxLink& link() { return *box.link; }
    BoardState board;

    int CountOf(uint8_t code)
    {
        int n = 0;
        for (auto& f : sim->Frames())
            n += f[2] == code;
        return n;
    }
    bool Ended(int ms = 5000)
    {
        return Eventually([this] { return !link().captureAlive(); }, ms);
    }

    LinkOnSimulatedBox box;
    std::unique_ptr<boxsim::BoxSim>& sim = box.sim;
    CaptureLog log;
};

TEST_F(CaptureThreadTest, UploadsTheServedSamplesWithProgress)
{
    const Bytes served = Pattern();
    sim->ServeSamples(served);
    link().setBoardRunning(true);
    ASSERT_TRUE(link().startCapture(8, 0xD5, 0x91));
    ASSERT_TRUE(Ended());

    std::lock_guard<std::mutex> l(log.m);
    ASSERT_EQ(log.uploads, 1);
    EXPECT_EQ(Bytes(log.page->begin(), log.page->end()), served) << "trigger at sample 0, every block in place";
    EXPECT_EQ(log.start.rateCode, 8) << "the samples come with the bytes the capture was started with";
    EXPECT_EQ(log.start.triggerMask, 0xD5);
    EXPECT_EQ(log.start.triggerValue, 0x91);
    EXPECT_EQ(log.captions, (std::vector<std::string>{"正在采样...", "上传逻辑分析仪数据..."}));
    ASSERT_EQ(log.buttons.size(), 257u);
    EXPECT_EQ(log.buttons[0], "终止采样");
    EXPECT_EQ(log.buttons[1], "0%");
    EXPECT_EQ(log.buttons[129], "50%");
    EXPECT_EQ(log.buttons[256], "99%");
    EXPECT_EQ(log.finished, 1);
    EXPECT_GE(log.states, 1);
    EXPECT_TRUE(link().boardRunning()) << "the capture leaves BoardRunning as it finds it";
    EXPECT_EQ(board.boxState[0], 0xAA) << "the thread leaves board.boxState to the GUI thread";

    // The wire: one arm with its payload, then one 0x09, 256 blocks, one 0x0A.
    std::vector<uint8_t> codes;
    for (auto& f : sim->Frames())
        if (f[2] != 0x04)
            codes.push_back(f[2]);
    std::vector<uint8_t> want = {0x08, 0x09};
    want.insert(want.end(), 256, 0x0B);
    want.push_back(0x0A);
    EXPECT_EQ(codes, want);
    EXPECT_EQ(sim->Frames()[0], (Bytes{0x5A, 0xA5, 0x08, 8, 0xD5, 0x91}));
}

TEST_F(CaptureThreadTest, StopWhileWaitingSkipsTheUploadAndBoardStateStands)
{
    sim->HoldCapture(true);
    link().setBoardRunning(true);
    ASSERT_TRUE(link().startCapture(0, 0, 0));
    ASSERT_TRUE(Eventually([this] { return CountOf(0x04) >= 3; }));
    link().setBoardRunning(false); // the user paused the box meanwhile
    link().stopCapture();
    ASSERT_TRUE(Ended());
    EXPECT_EQ(CountOf(0x09) + CountOf(0x0B) + CountOf(0x0A), 0);
    std::lock_guard<std::mutex> l(log.m);
    EXPECT_EQ(log.uploads, 0);
    EXPECT_EQ(log.finished, 1);
    EXPECT_FALSE(link().boardRunning()) << "a pause during the capture is not undone";
}

TEST_F(CaptureThreadTest, StopWhileTheArmCommandIsRetriedCounts)
{
    sim->SetFaults({boxsim::OnNth(boxsim::Fault::Late, 0x08, 1)}); // first try times out, the second is answered
    ASSERT_TRUE(link().startCapture(0, 0, 0));
    ASSERT_TRUE(Eventually([this] { return CountOf(0x08) >= 1; }));
    link().stopCapture();
    ASSERT_TRUE(Ended(8000));
    EXPECT_EQ(CountOf(0x0B), 0);
    std::lock_guard<std::mutex> l(log.m);
    EXPECT_EQ(log.uploads, 0);
}

TEST_F(CaptureThreadTest, SecondStartIsRefusedUntilTheThreadHasEnded)
{
    sim->HoldCapture(true);
    ASSERT_TRUE(link().startCapture(0, 0, 0));
    EXPECT_FALSE(link().startCapture(0, 0, 0));
    sim->CompleteCapture();
    // Refused also after the polling ended, while the upload runs.
    ASSERT_TRUE(Eventually([this] { return CountOf(0x0B) >= 1; }));
    EXPECT_FALSE(link().startCapture(0, 0, 0));
    ASSERT_TRUE(Ended());
    EXPECT_EQ(CountOf(0x08), 1);
    EXPECT_EQ(CountOf(0x0B), 256);
    ASSERT_TRUE(link().startCapture(0, 0, 0));
    ASSERT_TRUE(Ended());
    EXPECT_EQ(CountOf(0x08), 2);
}

TEST_F(CaptureThreadTest, LinkFailureInTheUploadChangesNothingAndShowsTheLinkDown)
{
    sim->ServeSamples(Pattern());
    sim->SetFaults({boxsim::OnNth(boxsim::Fault::Silent, 0x0B, 3)}); // one try per block: the upload fails there
    ASSERT_TRUE(link().startCapture(0, 0, 0));
    ASSERT_TRUE(Ended(15000));
    EXPECT_TRUE(link().linkError());
    std::lock_guard<std::mutex> l(log.m);
    EXPECT_EQ(log.uploads, 0) << "page 0 is replaced only by a whole upload";
    EXPECT_GE(log.linkDown, 1);
    EXPECT_EQ(log.failed, 1) << "the failed upload is reported";
    EXPECT_EQ(log.finished, 1);
}

TEST_F(CaptureThreadTest, ProgramCloseEndsAPendingTransactionAtOnce)
{
    sim->HoldCapture(true);
    ASSERT_TRUE(link().startCapture(0, 0, 0));
    ASSERT_TRUE(Eventually([this] { return CountOf(0x04) >= 1; }));
    // Counted before the box goes silent: a poll counted after it is one the box does not answer.
    // (Counted after, a silent poll already sent could be the last one: its time-out takes the
    // link down and the capture ends by itself, so no further poll would ever come.)
    const int polls = CountOf(0x04);
    sim->SetFaults({{boxsim::Fault::Silent}}); // the next poll waits for a reply that never comes
    ASSERT_TRUE(Eventually([&] { return CountOf(0x04) > polls; }));
    const auto start = Clock::now();
    link().endCapture();
    EXPECT_LT(MsSince(start), 1000) << "not three time-outs";
    EXPECT_FALSE(link().captureAlive());
    std::lock_guard<std::mutex> l(log.m);
    EXPECT_EQ(log.uploads, 0);
    EXPECT_EQ(log.linkDown, 0) << "no link-down display while the program closes";
}

// A box that is gone cannot complete a capture: the wait ends by itself, at once when the link
// is already down or the box goes while the capture waits, and the failure is reported. The user's stop is no failure.
TEST_F(CaptureThreadTest, TheWaitEndsWhenTheLinkGoesDownAndTheFailureIsReported)
{
    struct Case {
        const char* what;
        std::function<void()> before, during;
        int failed;
    };
    const Case cases[] = {
        {"link already down", [this] { link().setLinkError(true); }, nullptr, 1},
        {"box vanishes while waiting", [this] { sim->HoldCapture(true); },
         [this] { sim->Stop(); }, 1},
        {"user stops", [this] { sim->HoldCapture(true); },
         [this] { link().stopCapture(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        {
            std::lock_guard<std::mutex> l(log.m);
            log.failed = log.finished = log.uploads = 0;
        }
        std::string error;
        ASSERT_TRUE(box.connect(error)) << error;
        c.before();
        ASSERT_TRUE(link().startCapture(0, 0, 0));
        if (c.during) {
            ASSERT_TRUE(Eventually([this] { return CountOf(0x04) >= 1; }));
            c.during();
        }
        // Three tries of the poll at most, then the wait is over without the stop button.
        ASSERT_TRUE(Ended(4 * int(ReplyTimeoutMs))) << "the wait went on";
        std::lock_guard<std::mutex> l(log.m);
        EXPECT_EQ(log.uploads, 0);
        EXPECT_EQ(log.failed, c.failed);
        EXPECT_EQ(log.finished, 1);
    }
}

} // namespace
