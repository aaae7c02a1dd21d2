// The link thread against the simulated box: the order of jobs posted from several threads, the
// poll that stands aside while anything is pending, cancels, and a close that never waits out a
// silent box. Qt-free: the ThreadSanitizer build runs it too.
#include "link/link_thread.h"

#include "link/box_link.h"
#include "support/eventually.h"
#include "support/link_on_simulated_box.h"

#include "box_sim.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

long MsSince(Clock::time_point t)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

class LinkThreadTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        thread.reset(); // joined before the link and the box go
        box.disconnect();
    }

    // The box (with faults from the start when given), the link connected to it and the link
    // thread, whose done callbacks are counted where they are delivered.
    void Start(LinkTimings timings = {}, std::vector<boxsim::FaultRule> faults = {})
    {
        box.timings = timings;
        box.events.linkDown = [this](bool) { ++linkDowns; };
        std::string error;
        ASSERT_TRUE(box.connect(error)) << error;
        box.sim->SetFaults(std::move(faults));
        thread = std::make_unique<LinkThread>(*box.link, [this](std::function<void()> done) {
            done();
            ++delivered;
        });
    }

    std::vector<Bytes> FramesOf(uint8_t code) const
    {
        std::vector<Bytes> out;
        for (auto& f : box.sim->Frames())
            if (f.size() >= 3 && f[2] == code)
                out.push_back(f);
        return out;
    }

    BoxLink& link() { return *box.link; }

    // A job that sends the key levels with keys[0] = value.
    LinkJob KeyJob(uint8_t value)
    {
        return {[this, value](BoxLink&, const std::atomic<bool>&) {
                    std::array<uint8_t, KeyDriveBytes> keys{};
                    keys[0] = value;
                    link().sendKeys(keys);
                },
                {}};
    }
    LinkJob PollJob()
    {
        return {[this](BoxLink&, const std::atomic<bool>&) {
                    StateSnapshot state{};
                    link().pollState(state);
                },
                {}};
    }

    LinkOnSimulatedBox box;
    std::unique_ptr<LinkThread> thread;
    std::atomic<int> delivered{0}, linkDowns{0};
};

TEST_F(LinkThreadTest, KeysPostedFromAnotherThreadKeepTheirOrderBesidePolls)
{
    Start();
    constexpr int Keys = 40;
    std::atomic<bool> posted{false};
    // Key changes come from a second thread while this one posts polls whenever nothing is
    // pending, as the diagram's timer does.
    std::thread poster([&] {
        for (int i = 0; i < Keys; ++i) {
            thread->post(KeyJob(uint8_t(i)));
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        posted = true;
    });
    int pollsPosted = 0;
    while (!posted) {
        pollsPosted += thread->postIfIdle(PollJob()) ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    poster.join();
    ASSERT_TRUE(Eventually([&] { return !thread->pending(); }));

    const auto keys = FramesOf(0x06);
    ASSERT_EQ(size_t(Keys), keys.size()) << "every key change is a frame of its own";
    for (int i = 0; i < Keys; ++i)
        EXPECT_EQ(i, keys[size_t(i)][3]) << "key frame " << i;
    EXPECT_EQ(size_t(pollsPosted), FramesOf(0x04).size());
    EXPECT_GT(pollsPosted, 0);
    EXPECT_FALSE(link().linkError());
}

TEST_F(LinkThreadTest, APollIsSkippedWhileAnyRequestIsPending)
{
    // A silent box with short waits: each transaction fails after three short tries.
    LinkTimings quick;
    quick.replyMs = 150;
    quick.busyNoticeMs = 50;
    quick.drainQuietMs = 20;
    quick.drainLimitMs = 50;
    Start(quick, {{boxsim::Fault::Silent}});
    ASSERT_NE(0u, thread->post(KeyJob(1)));
    ASSERT_TRUE(box.sim->WaitFrames(1, 2000));
    EXPECT_TRUE(thread->pending());
    EXPECT_FALSE(thread->postIfIdle(PollJob()));
    EXPECT_FALSE(thread->postIfIdle(PollJob())) << "polls must not pile up behind a silent box";
    ASSERT_TRUE(Eventually([&] { return !thread->pending(); }));
    EXPECT_TRUE(thread->postIfIdle(PollJob()));
    ASSERT_TRUE(Eventually([&] { return !thread->pending(); }));
    EXPECT_TRUE(FramesOf(0x04).empty()) << "the latched link sends nothing";
    EXPECT_EQ(3u, FramesOf(0x06).size());
}

TEST_F(LinkThreadTest, ANoticeLaterThanTheWholeWaitStillEndsEachTryOnTime)
{
    // A probe's timings: the busy notice set past the reply wait. Each try must still end after
    // replyMs, not after a wait computed below zero.
    LinkTimings probe;
    probe.replyMs = 80;
    probe.busyNoticeMs = 1000;
    probe.drainQuietMs = 20;
    probe.drainLimitMs = 50;
    Start(probe, {{boxsim::Fault::Silent}});
    std::atomic<bool> done{false};
    const auto start = Clock::now();
    thread->post({[this](BoxLink&, const std::atomic<bool>&) { link().linkStart(); }, [&done] { done = true; }});
    EXPECT_TRUE(Eventually([&] { return done.load(); }, 3000)) << "the transaction never ended";
    EXPECT_LT(MsSince(start), 3000);
    EXPECT_TRUE(link().linkError());
}

TEST_F(LinkThreadTest, CloseEndsAPendingWaitPromptly)
{
    struct Case {
        const char* name;
        LinkTimings timings;
        int waitMs; // after the frame arrived, before the close
    };
    LinkTimings drain; // the first try fails soon, then its leftovers are waited for long
    drain.replyMs = 100;
    drain.busyNoticeMs = 50;
    drain.drainQuietMs = 2000;
    drain.drainLimitMs = 2000;
    const Case cases[] = {
        {"waiting for the reply", {}, 50},
        {"dropping a failed try's leftovers", drain, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.timings, {{boxsim::Fault::Silent}});
        bool done = false;
        thread->post({[this](BoxLink&, const std::atomic<bool>&) { link().linkStart(); }, [&done] { done = true; }});
        ASSERT_TRUE(box.sim->WaitFrames(1, 2000));
        std::this_thread::sleep_for(std::chrono::milliseconds(c.waitMs));
        const auto start = Clock::now();
        thread->close();
        EXPECT_LT(MsSince(start), 300);
        EXPECT_FALSE(done) << "nobody is left to show the outcome";
        EXPECT_EQ(0u, thread->post(KeyJob(1))) << "a closed thread takes no more jobs";
        EXPECT_TRUE(link().linkError());
        EXPECT_EQ(0, linkDowns) << "a close shows no link down";
        thread.reset();
        box.disconnect();
    }
}

// The capture runs on a thread of its own, yet its 0x08 keeps its place among the requests: a
// clock change, a stop or a configuration image asked for just before it reaches the box first,
// even while the link thread is still busy with an earlier job.
TEST_F(LinkThreadTest, ACaptureStartsAfterTheRequestsPostedBeforeIt)
{
    struct Case {
        const char* name;
        uint8_t code;
        std::function<void(BoxLink&)> send;
    };
    const Case cases[] = {
        {"clocks", 0x07, [](BoxLink& link) { link.setClocks(3, 5); }},
        {"stop", 0x10, [](BoxLink& link) { link.stop(); }},
        {"configuration image",
         0x03,
         [](BoxLink& link) {
             std::array<uint8_t, ConfigImageBytes> image{};
             link.downloadConfig(image);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        // An earlier job keeps the link thread busy while the request and the capture come.
        std::mutex gate;
        gate.lock();
        thread->post({[&gate](BoxLink&, const std::atomic<bool>&) { std::lock_guard<std::mutex> wait(gate); }, {}});
        thread->post({[send = c.send](BoxLink& link, const std::atomic<bool>&) { send(link); }, {}});
        ASSERT_TRUE(link().startCapture(0, 0, 0));
        EXPECT_TRUE(link().captureAlive()) << "the diagram stands aside from the start";
        // A capture thread started at once sends its 0x08 now, ahead of the request.
        Eventually([&] { return !FramesOf(0x08).empty(); }, 300);
        gate.unlock();
        ASSERT_TRUE(Eventually([&] { return !FramesOf(0x08).empty(); }));
        link().stopCapture();
        ASSERT_TRUE(Eventually([&] { return !link().captureAlive() && !thread->pending(); }));

        std::vector<uint8_t> codes;
        for (const auto& f : box.sim->Frames())
            if (f[2] == c.code || f[2] == 0x08)
                codes.push_back(f[2]);
        ASSERT_GE(codes.size(), 2u);
        EXPECT_EQ(c.code, codes[0]) << "the request first";
        EXPECT_EQ(0x08, codes[1]) << "then the capture";
        EXPECT_FALSE(link().linkError());
        thread.reset();
        box.disconnect();
    }
}

TEST_F(LinkThreadTest, CancelCutsTheWaitOnlyOfAJobThatAsksForIt)
{
    Start({}, {{boxsim::Fault::Silent}});
    std::atomic<bool> sawCancel{false};
    std::atomic<int> dones{0};
    // A connect the user gives up on: its wait ends at once, and the job still reports back.
    const LinkJobId connect = thread->post({[&](BoxLink&, const std::atomic<bool>& cancelled) {
                                                link().linkStart();
                                                link().identify();
                                                sawCancel = cancelled.load();
                                            },
                                            [&] { ++dones; }, true});
    // Queued behind it and cancelled before it starts: its transaction is not even sent.
    const LinkJobId queued = thread->post({[&](BoxLink&, const std::atomic<bool>&) { link().reset(); link().identify(); },
                                           [&] { ++dones; }, true});
    ASSERT_TRUE(box.sim->WaitFrames(1, 2000));
    const auto start = Clock::now();
    thread->cancel(queued);
    thread->cancel(connect);
    ASSERT_TRUE(Eventually([&] { return dones == 2; }, 1000));
    EXPECT_LT(MsSince(start), 300);
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(1, box.sim->FrameCount()) << "neither the identify after it nor the queued one went out";

    // The refusal ends with the job: a box that answers is reached again by the next connect.
    box.sim->SetFaults({});
    bool whole = false;
    thread->post({[&](BoxLink&, const std::atomic<bool>&) {
                      link().setOffline(false);
                      link().reset();
                      link().identify();
                      whole = link().replyArrived();
                  },
                  [&] { ++dones; }});
    ASSERT_TRUE(Eventually([&] { return dones == 3; }));
    EXPECT_TRUE(whole);
}

TEST_F(LinkThreadTest, ACancelledUploadEndsBetweenBlocksAndLandsNothing)
{
    Start();
    std::array<uint8_t, MemoryBytes> image;
    image.fill(0x5C);
    box.sim->WithCore([](boxsim::BoxCore& core) { std::memset(core.memory.data(), 0x11, core.memory.size()); });
    std::atomic<bool> whole{true}, done{false};
    const LinkJobId id = thread->post({[&](BoxLink&, const std::atomic<bool>& cancelled) {
                                           whole = link().memoryUpload(image, [&] { return cancelled.load(); });
                                       },
                                       [&] { done = true; }});
    ASSERT_TRUE(box.sim->WaitFrames(12, 3000));
    thread->cancel(id);
    ASSERT_TRUE(Eventually([&] { return done.load(); }));
    EXPECT_FALSE(whole);
    EXPECT_EQ(0x5C, image[0]) << "a cancelled upload leaves the image as it was";
    EXPECT_EQ(0x5C, image[MemoryBytes - 1]);
    const auto frames = box.sim->Frames();
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(0x0C, frames.front()[2]);
    EXPECT_EQ(0x0D, frames.back()[2]) << "the box is told the transfer is over";
    const size_t blocks = FramesOf(0x0E).size();
    EXPECT_GE(blocks, 10u);
    EXPECT_LT(blocks, 256u);
    EXPECT_FALSE(link().linkError()) << "a cancel is no failure of the link";
    EXPECT_EQ(0, linkDowns);
}

} // namespace
