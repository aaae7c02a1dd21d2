#include "ports/port_probe.h"

#include "link/link_thread.h"

#include "box_sim.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A line nobody answers on: a pseudo-terminal whose far end stays open and silent.
struct SilentLine {
    SilentLine()
    {
        char name[128] = {};
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&master, &slave, name, &raw, nullptr) == 0)
            path = name;
    }
    ~SilentLine()
    {
        ::close(master);
        ::close(slave);
    }
    int master = -1, slave = -1;
    std::string path;
};

// The search's reports, gathered from its thread.
struct Reports {
    std::mutex lock;
    std::condition_variable done;
    std::vector<int> tried;
    std::vector<ProbeOutcome::Kind> outcomes;
    int found = -2;

    PortSearch::Events events()
    {
        PortSearch::Events e;
        e.trying = [this](int i) {
            std::lock_guard<std::mutex> g(lock);
            tried.push_back(i);
        };
        e.outcome = [this](int, const ProbeOutcome& o) {
            std::lock_guard<std::mutex> g(lock);
            outcomes.push_back(o.kind);
        };
        e.finished = [this](int f) {
            std::lock_guard<std::mutex> g(lock);
            found = f;
            done.notify_all();
        };
        return e;
    }
    bool wait(int ms)
    {
        std::unique_lock<std::mutex> g(lock);
        return done.wait_for(g, std::chrono::milliseconds(ms), [this] { return found != -2; });
    }
};

// The link thread the search runs on, over a link that is not connected.
struct LinkThreadOff {
    BoxLink link;
    LinkThread thread{link, [](std::function<void()> done) { done(); }};
};

} // namespace

TEST(PortProbe, TellsABoxFromSilenceAndFromAPortItCannotOpen)
{
    boxsim::BoxSim tolmera, veskaro({.model = boxsim::Model::VESKARO});
    std::string error;
    ASSERT_TRUE(tolmera.Start(error)) << error;
    ASSERT_TRUE(veskaro.Start(error)) << error;
    SilentLine silent, busy;
    // Another program holds this one (the program locks the ports it opens, as it does).
    const int holder = ::open(busy.path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_EQ(0, ::flock(holder, LOCK_EX | LOCK_NB));

    struct Case {
        std::string device;
        ProbeOutcome::Kind kind;
        BoardModel model;
        std::string reason; // how the reason ends
    } cases[] = {
        {tolmera.SlavePath(), ProbeOutcome::Answered, BoardModel::TOLMERA, ""},
        {veskaro.SlavePath(), ProbeOutcome::Answered, BoardModel::VESKARO, ""},
        {silent.path, ProbeOutcome::Silent, BoardModel::Unknown, ""},
        {busy.path, ProbeOutcome::NotOpened, BoardModel::Unknown, busy.path + ": Device or resource busy"},
        {"/dev/ttyUSB-none", ProbeOutcome::NotOpened, BoardModel::Unknown, "/dev/ttyUSB-none: No such file or directory"},
    };
    for (const Case& c : cases) {
        const ProbeOutcome o = ProbePort(c.device);
        EXPECT_EQ(c.kind, o.kind) << c.device;
        EXPECT_EQ(c.model, o.model) << c.device;
        EXPECT_EQ(c.reason, o.reason) << c.device;
    }
    // The box answered link start, then identify, and nothing more.
    const auto frames = tolmera.Frames();
    ASSERT_EQ(2u, frames.size());
    EXPECT_EQ(0x02, frames[0][2]);
    EXPECT_EQ(0x01, frames[1][2]);
    ::close(holder);
}

TEST(PortSearch, StopsAtTheFirstPortThatAnswers)
{
    boxsim::BoxSim box;
    std::string error;
    ASSERT_TRUE(box.Start(error)) << error;
    SilentLine first, third;
    Reports r;
    LinkThreadOff link;
    {
        PortSearch search(link.thread, {first.path, box.SlavePath(), third.path}, r.events());
        ASSERT_TRUE(r.wait(3000));
    }
    EXPECT_EQ(1, r.found);
    EXPECT_EQ((std::vector<int>{0, 1}), r.tried);
    EXPECT_EQ((std::vector<ProbeOutcome::Kind>{ProbeOutcome::Silent, ProbeOutcome::Answered}), r.outcomes);
}

TEST(PortSearch, CancelledItTriesNoFurtherPortAndStillFinishes)
{
    std::vector<std::unique_ptr<SilentLine>> lines;
    std::vector<std::string> devices;
    for (int i = 0; i < 4; ++i) {
        lines.push_back(std::make_unique<SilentLine>());
        devices.push_back(lines.back()->path);
    }
    Reports r;
    LinkThreadOff link;
    PortSearch search(link.thread, devices, r.events());
    search.cancel();
    ASSERT_TRUE(r.wait(3000));
    EXPECT_EQ(-1, r.found);
    EXPECT_LE(r.tried.size(), 1u); // at most the port it had begun with
}

// The probes are jobs of the link thread: they run there, one port after another, and a request
// posted after the search waits until the search has said how it ended.
TEST(PortSearch, RunsOnTheLinkThreadAheadOfLaterRequests)
{
    SilentLine first, second;
    LinkThreadOff link;
    std::mutex lock;
    std::vector<std::string> order;
    auto note = [&](std::string what) {
        std::lock_guard<std::mutex> g(lock);
        order.push_back(std::move(what));
    };
    std::atomic<bool> elsewhere{false};
    PortSearch::Events events;
    events.trying = [&](int i) {
        elsewhere = elsewhere || !link.thread.onThread();
        note("try " + std::to_string(i));
    };
    events.finished = [&](int found) { note("finished " + std::to_string(found)); };
    PortSearch search(link.thread, {first.path, second.path}, events);
    std::atomic<bool> later{false};
    link.thread.post({[&](BoxLink&, const std::atomic<bool>&) {
                          note("later request");
                          later = true;
                      },
                      {}});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!later && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(later);
    EXPECT_FALSE(elsewhere) << "a probe ran off the link thread";
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ((std::vector<std::string>{"try 0", "try 1", "finished -1", "later request"}), order);
}

// A search let go says nothing more, even with its probe still under way on the link thread.
TEST(PortSearch, LetGoItReportsNothingMore)
{
    SilentLine first, second;
    LinkThreadOff link;
    std::atomic<int> reports{0};
    std::atomic<bool> trying{false};
    PortSearch::Events events;
    events.trying = [&](int) {
        trying = true;
        ++reports;
    };
    events.outcome = [&](int, const ProbeOutcome&) { ++reports; };
    events.finished = [&](int) { ++reports; };
    auto search = std::make_unique<PortSearch>(link.thread, std::vector<std::string>{first.path, second.path}, events);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!trying && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(trying);
    search.reset();
    const int before = reports;
    // Whatever the search had queued has run when a later job has.
    std::atomic<bool> later{false};
    link.thread.post({[&](BoxLink&, const std::atomic<bool>&) { later = true; }, {}});
    while (!later && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(later);
    EXPECT_EQ(before, reports);
}
