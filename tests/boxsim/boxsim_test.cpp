// The simulated box itself: its framing and its demo design.
#include "box_core.h"
#include "box_sim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int64_t Second = 1000000000;

Bytes Frame(std::initializer_list<uint8_t> bytes)
{
    return Bytes(bytes);
}

Bytes Send(boxsim::BoxCore& core, Bytes frame, int64_t now)
{
    return core.Handle(frame.data(), int(frame.size()), now);
}

// Writes a request to the line and reads the reply until the bytes it should have arrived: a
// loaded machine may be slow to answer, so the deadline is generous and silence alone never ends
// a reply early. Then a while more, so a byte too many (sent in the same write) is seen; longer
// when no reply is the expected outcome, as a slow wrong reply would otherwise pass unseen.
Bytes Exchange(int fd, const Bytes& out, size_t expected)
{
    EXPECT_EQ(::write(fd, out.data(), out.size()), ssize_t(out.size()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    Bytes got;
    for (;;) {
        int waitMs = expected == 0 ? 500 : 100;
        if (got.size() < expected) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            waitMs = int(left.count());
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0)
            break;
        uint8_t buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        got.insert(got.end(), buf, buf + n);
    }
    return got;
}

// A configuration image with no part wired and both clocks stopped.
Bytes ImageFrame(const std::function<void(uint8_t*)>& edit)
{
    Bytes f(137, 0xFF);
    f[0] = 0x5A;
    f[1] = 0xA5;
    f[2] = 0x03;
    uint8_t* image = f.data() + 3;
    image[0] = 0x55;
    image[1] = 0;
    image[4] = image[5] = 0;
    for (int k = 0; k < 8; ++k)
        image[6 + k] = 0;
    for (int d = 0; d < 8; ++d)
        image[62 + d] = 0;
    edit(image);
    return f;
}

bool Io(const std::array<uint8_t, 21>& s, int line)
{
    return (s[size_t(line / 8)] >> (line % 8)) & 1;
}

} // namespace

TEST(BoxSimCore, EveryCommandAnswersWithItsReplyLength)
{
    struct Case {
        uint8_t code;
        int frame, reply;
    } cases[] = {
        {0x01, 3, 5},   {0x02, 5, 1},  {0x03, 137, 1}, {0x04, 3, 21}, {0x06, 11, 1}, {0x07, 5, 1},
        {0x08, 6, 1},   {0x09, 3, 1},  {0x0A, 3, 1},   {0x0B, 3, 128}, {0x0C, 3, 1}, {0x0D, 3, 1},
        {0x0E, 3, 128}, {0x0F, 131, 1}, {0x10, 3, 1},  {0x31, 4, 1},  {0x32, 7, 1}, {0x33, 3, 64},
        {0x34, 67, 1},  {0x05, 0, 0},  {0x11, 0, 0},  {0x30, 0, 0},  {0xFF, 0, 0},
    };
    boxsim::BoxCore core;
    for (const auto& c : cases) {
        EXPECT_EQ(boxsim::FrameLengthOf(c.code), c.frame) << int(c.code);
        if (c.frame == 0)
            continue;
        Bytes f(size_t(c.frame), 0);
        f[0] = 0x5A;
        f[1] = 0xA5;
        f[2] = c.code;
        const Bytes r = Send(core, f, Second);
        EXPECT_EQ(int(r.size()), c.reply) << int(c.code);
        if (c.reply == 1) {
            EXPECT_EQ(r[0], 0x81) << int(c.code);
        }
    }
}

TEST(BoxSimCore, DemoDesignFollowsClocksKeysAndWiring)
{
    boxsim::BoxCore core;
    // K0 rising edge on IO40, K1 falling edge on IO41, K2 high/low on IO42, K3 counter with
    // bit 0 on IO43 .. bit 3 on IO46. CLK0 1 Hz, CLK1 stopped.
    Send(core, ImageFrame([](uint8_t* im) {
             im[2] = 9;
             im[3] = 0xFF;
             im[6] = 1, im[7] = 2, im[8] = 3, im[9] = 4;
             im[14] = 40;
             im[18] = 41;
             im[22] = 42;
             im[26] = 43, im[27] = 44, im[28] = 45, im[29] = 46;
         }),
         0);
    struct Case {
        const char* what;
        uint8_t keys[8];
        int64_t at;
        uint8_t counter; // IO0..IO3
        bool k0, k1, k2;
        uint8_t k3;
    } cases[] = {
        {"released, start", {0, 0, 0, 0}, 0, 0, false, true, false, 0},
        {"all pressed, 2.5 s", {1, 1, 1, 9}, 2 * Second + Second / 2, 2, true, false, true, 9},
        {"counter wraps to 15, 17.2 s", {0, 0, 1, 15}, 17 * Second + Second / 5, 1, false, true, true, 15},
    };
    for (const auto& c : cases) {
        Bytes keys = {0x5A, 0xA5, 0x06};
        keys.insert(keys.end(), c.keys, c.keys + 8);
        ASSERT_EQ(Send(core, keys, c.at), Bytes{0x81});
        const auto s = core.State(c.at);
        EXPECT_EQ(s[0] & 0x0F, c.counter) << c.what;
        EXPECT_EQ(bool(s[10] & 0x40), c.keys[0] != 0) << c.what << ": test point 6 follows K0";
        EXPECT_EQ(s[1], 0x01) << c.what << ": CLK1 stopped, the light stays on IO8";
        EXPECT_EQ(Io(s, 40), c.k0) << c.what;
        EXPECT_EQ(Io(s, 41), c.k1) << c.what;
        EXPECT_EQ(Io(s, 42), c.k2) << c.what;
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(Io(s, 43 + b), bool((c.k3 >> b) & 1)) << c.what << " bit " << b;
        EXPECT_EQ(Io(s, 16), c.k0) << c.what;
        EXPECT_EQ(Io(s, 17), c.k1) << c.what;
        EXPECT_EQ(s[12] & 0x0F, (c.k0 ? 1 : 0) | (c.k1 ? 2 : 0) | (c.k2 ? 4 : 0) | 8) << c.what;
        EXPECT_EQ(s[13], c.keys[0]) << c.what;
        EXPECT_EQ(s[16], c.k3) << c.what;
        EXPECT_EQ(s[17], 0) << c.what << ": unwired key";
        EXPECT_EQ(s[11], 0) << c.what;
    }
    // Fast clocks are shown at 4 Hz; a clock change keeps the counter where it was.
    Send(core, Frame({0x5A, 0xA5, 0x07, 0, 9}), 20 * Second); // counter at 20 (1 Hz) = 4
    auto s = core.State(20 * Second + Second / 2);           // + 2 steps at 4 Hz
    EXPECT_EQ(s[0] & 0x0F, 6);
    EXPECT_EQ(s[1], 0x01);
    s = core.State(22 * Second + Second / 2); // CLK1 at 1 Hz: light moved 2 places
    EXPECT_EQ(s[1], 0x04);
}

TEST(BoxSimCore, MemoryAndConfigurationBoardKeepWhatWasWritten)
{
    boxsim::BoxCore core;
    Send(core, Frame({0x5A, 0xA5, 0x0C}), 0);
    for (int k = 0; k < 256; ++k) {
        Bytes f = {0x5A, 0xA5, 0x0F};
        for (int i = 0; i < 128; ++i)
            f.push_back(uint8_t(k + i));
        Send(core, f, 0);
    }
    Send(core, Frame({0x5A, 0xA5, 0x0C}), 0);
    for (int k = 0; k < 256; ++k) {
        Bytes r = Send(core, Frame({0x5A, 0xA5, 0x0E}), 0);
        ASSERT_EQ(r.size(), 128u);
        ASSERT_EQ(r[5], uint8_t(k + 5)) << k;
    }
    Send(core, Frame({0x5A, 0xA5, 0x32, 0x00, 0x01, 0x00, 0x00}), 0);
    Bytes w = {0x5A, 0xA5, 0x34};
    for (int i = 0; i < 64; ++i)
        w.push_back(uint8_t(200 - i));
    Send(core, w, 0);
    Send(core, Frame({0x5A, 0xA5, 0x32, 0x00, 0x01, 0x00, 0x00}), 0);
    EXPECT_EQ(Send(core, Frame({0x5A, 0xA5, 0x33}), 0), Bytes(w.begin() + 3, w.end()));
}

TEST(BoxSimCore, CaptureWithAnUnreachableTriggerNeverCompletes)
{
    boxsim::BoxCore core;
    Send(core, Frame({0x5A, 0xA5, 0x07, 0xFF, 0xFF}), 0); // clocks stopped: test points stay 0
    Send(core, Frame({0x5A, 0xA5, 0x08, 0, 0x01, 0x01}), 0);
    EXPECT_EQ(core.State(10 * Second)[11], 0);
    Send(core, Frame({0x5A, 0xA5, 0x08, 0, 0x01, 0x00}), 10 * Second);
    EXPECT_EQ(core.State(10 * Second + 32768 * 1000 - 1)[11], 0) << "complete only after 32768 samples";
    EXPECT_EQ(core.State(10 * Second + 32768 * 1000)[11], 1);
}

TEST(BoxSimCore, TestPointsShowTheDemoSignals)
{
    // CLK0 50 MHz and CLK1 1 MHz: the counter steps every 20 us, TP5 toggles every 500 us.
    boxsim::SignalSource src{50000000, 1000000, 0, 0, false};
    constexpr int64_t Step = 20000;
    struct Case { int64_t t; bool key; uint8_t tp; };
    const Case cases[] = {
        {0, false, 0x00},                      // count 0: start bit of frame 0
        {Step, false, 0x01},                   // count 1, data bit 0 of frame 0 = 0
        {15 * Step, false, 0x80 | 0x10 | 0x0F}, // count 15: carry, idle line
        {16 * Step + Step / 2, false, 0x00},   // frame 1 starts
        {17 * Step, false, 0x80 | 0x01},       // frame 1, data bit 0 = 1
        {500000, false, 0x20 | 25 % 16 | 0x80},// CLK1/1000 high from 500 us; frame 1 idle bit
        {500000, true, 0x20 | 0x40 | 25 % 16 | 0x80},
    };
    for (const Case& c : cases) {
        src.key0 = c.key;
        EXPECT_EQ(boxsim::DemoTestPoints(src, c.t), c.tp) << c.t;
    }
    src.hz0 = 0;
    EXPECT_EQ(boxsim::DemoTestPoints(src, 123 * Second) & 0x1F, 0) << "a stopped clock holds the counter";
}

TEST(BoxSimCore, TriggerFiresWhereverItLiesAtEveryRate)
{
    // CLK0 at 1 Hz: the counter first reads 1 after 1000 s, far beyond any search by sample
    // count at 20 ns a sample.
    const struct { uint8_t code; int64_t period; } rates[] = {
        {8, 20}, {2, 40}, {1, 100}, {0, 1000}, {6, 10000}, {5, 100000}, {4, 1000000}};
    for (const auto& r : rates) {
        SCOPED_TRACE(int(r.code));
        boxsim::BoxCore core;
        Send(core, Frame({0x5A, 0xA5, 0x07, 9, 9}), 0);
        Send(core, Frame({0x5A, 0xA5, 0x08, r.code, 0x0F, 0x01}), 1);
        for (int64_t t = 1; t < 1000 * Second; t += 97 * Second)
            ASSERT_EQ(core.State(t)[11], 0) << t;
        const int64_t trigger = ((1000 * Second - 1 + r.period - 1) / r.period) * r.period + 1;
        EXPECT_EQ(core.State(trigger + 32768 * r.period - 1)[11], 0);
        EXPECT_EQ(core.State(trigger + 32768 * r.period)[11], 1);
        EXPECT_EQ(core.capture.TriggerTime(), trigger);
        EXPECT_EQ(core.capture.samples[0] & 0x0F, 1);
    }
}

TEST(BoxSimCore, KeyTriggerWaitsForTheKeyAndServedSamplesComeBack)
{
    boxsim::BoxCore core;
    Send(core, Frame({0x5A, 0xA5, 0x08, 0, 0x40, 0x40}), 0); // TP6 high: K0 pressed
    EXPECT_EQ(core.State(60 * Second)[11], 0);
    Send(core, Frame({0x5A, 0xA5, 0x06, 1, 0, 0, 0, 0, 0, 0, 0}), 60 * Second);
    EXPECT_EQ(core.State(60 * Second + 32769 * 1000)[11], 1); // first sample after the press, then 32768
    EXPECT_TRUE(core.capture.samples[0] & 0x40);

    Bytes served(32768);
    for (size_t i = 0; i < served.size(); ++i)
        served[i] = uint8_t(i * 13 + 7);
    core.servedSamples = served;
    Send(core, Frame({0x5A, 0xA5, 0x08, 8, 0xFF, 0xFF}), 100 * Second); // trigger never met by the test points
    EXPECT_EQ(core.State(100 * Second + 32768 * 20)[11], 1);
    Send(core, Frame({0x5A, 0xA5, 0x09}), 0);
    Bytes got;
    for (int k = 0; k < 256; ++k) {
        Bytes b = Send(core, Frame({0x5A, 0xA5, 0x0B}), 0);
        got.insert(got.end(), b.begin(), b.end());
    }
    EXPECT_EQ(got, served);

    core.servedSamples.clear();
    core.capture.Hold(true);
    Send(core, Frame({0x5A, 0xA5, 0x08, 0, 0x00, 0x00}), 200 * Second);
    EXPECT_EQ(core.State(300 * Second)[11], 0) << "held open";
    core.capture.Complete(core.Signals(), 300 * Second);
    EXPECT_EQ(core.State(300 * Second)[11], 1);
}

TEST(BoxSimFaults, ParsesNamesAndCounts)
{
    std::vector<boxsim::FaultRule> f;
    std::string error;
    ASSERT_TRUE(boxsim::ParseFaults("silent:4,extra:0:1,hangup:9", f, error)) << error;
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].kind, boxsim::Fault::Silent);
    EXPECT_EQ(f[0].after, 4);
    EXPECT_EQ(f[0].count, -1);
    EXPECT_EQ(f[1].kind, boxsim::Fault::Extra);
    EXPECT_EQ(f[1].count, 1);
    EXPECT_EQ(f[2].kind, boxsim::Fault::Hangup);
    EXPECT_EQ(f[2].after, 9);
    // A command code narrows the rule to the frames of that code.
    struct Case {
        const char* text;
        boxsim::Fault kind;
        int after, count, code;
    } cases[] = {
        {"late@0E:2:1", boxsim::Fault::Late, 2, 1, 0x0E},
        {"extra@0x33:1:1", boxsim::Fault::Extra, 1, 1, 0x33},
        {"hangup@0b", boxsim::Fault::Hangup, 0, -1, 0x0B},
        {"stray", boxsim::Fault::Stray, 0, -1, boxsim::AnyCommand},
    };
    for (const auto& c : cases) {
        std::vector<boxsim::FaultRule> g;
        ASSERT_TRUE(boxsim::ParseFaults(c.text, g, error)) << c.text << ": " << error;
        ASSERT_EQ(g.size(), 1u) << c.text;
        EXPECT_EQ(g[0].kind, c.kind) << c.text;
        EXPECT_EQ(g[0].after, c.after) << c.text;
        EXPECT_EQ(g[0].count, c.count) << c.text;
        EXPECT_EQ(g[0].code, c.code) << c.text;
    }
    for (const char* bad : {"slow", "late:x", "nak:-1", "split:1:2:3", "late@", "late@1G", "late@100",
                            "late@0x", "lat@0E"}) {
        std::vector<boxsim::FaultRule> g;
        EXPECT_FALSE(boxsim::ParseFaults(bad, g, error)) << bad;
    }
}

TEST(BoxSimLine, FramesSyncOnTheHeaderAndIgnoreUnknownOrUnfinishedOnes)
{
    boxsim::BoxSim sim;
    std::string error;
    ASSERT_TRUE(sim.Start(error)) << error;
    const int fd = ::open(sim.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    // Noise, an unknown code, then an identify: only the identify is answered.
    EXPECT_EQ(Exchange(fd, {0x00, 0x5A, 0x11, 0x5A, 0xA5, 0x05, 0x5A, 0xA5, 0x01}, 5),
              (Bytes{0x01, '2', 0x00, 0x00, 0x00}));
    // An unfinished keys frame gets no reply; after a pause longer than the box's frame time-out
    // (the pause is the point here, not a wait for a reply) a new frame starts afresh.
    EXPECT_EQ(Exchange(fd, {0x5A, 0xA5, 0x06, 1, 2}, 0), Bytes{});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Exchange(fd, {0x5A, 0xA5, 0x10}, 1), Bytes{0x81});
    EXPECT_EQ(sim.FrameCount(), 2);
    ::close(fd);
}

TEST(BoxSimLine, FaultsByCommandCodeCountOnlyThatCodesFrames)
{
    boxsim::BoxSim sim;
    std::string error;
    ASSERT_TRUE(sim.Start(error)) << error;
    const int fd = ::open(sim.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    auto replyLength = [fd](uint8_t code, int expected) {
        return int(Exchange(fd, {0x5A, 0xA5, code}, size_t(expected)).size());
    };
    // One byte too many on the 2nd memory block only; the status in between does not count.
    sim.SetFaults({boxsim::OnNth(boxsim::Fault::Extra, 0x0E, 2)});
    struct Step {
        uint8_t code;
        int reply;
    } steps[] = {{0x0C, 1}, {0x0E, 128}, {0x04, 21}, {0x0E, 129}, {0x0E, 128}, {0x04, 21}};
    for (const auto& s : steps)
        EXPECT_EQ(replyLength(s.code, s.reply), s.reply) << int(s.code);
    // Setting the faults again starts the count again.
    sim.SetFaults({boxsim::OnNth(boxsim::Fault::Silent, 0x04, 1)});
    EXPECT_EQ(replyLength(0x0E, 128), 128);
    EXPECT_EQ(replyLength(0x04, 0), 0);
    EXPECT_EQ(replyLength(0x04, 21), 21);
    ::close(fd);
}
