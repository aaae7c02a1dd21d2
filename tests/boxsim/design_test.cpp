// The simulated box running Verilog designs: the demo written in Verilog against the built-in
// one, designs mapped by .ucf and .qsf, keys into the design, exact captures, and the errors a
// student sees. Each design is built once (by the first test that needs it) into a cache in the
// build folder; Verilator must be installed (scripts/setup.sh does it).
#include "box_core.h"
#include "verilog_design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int64_t Us = 1000, Ms = 1000000, Second = 1000000000;
const std::string Examples = BOXSIM_EXAMPLES;

// Loads a design from the test cache; a missing Verilator fails here with boxsim's message.
std::shared_ptr<boxsim::ChipModel> Design(std::vector<std::string> sources, const std::string& pins = "",
                                          int board = 0)
{
    boxsim::verilog::DesignOptions o;
    o.sources = std::move(sources);
    o.pinsFile = pins;
    o.boardCode = board;
    o.cacheDir = BOXSIM_TEST_CACHE;
    std::string error;
    auto chip = boxsim::verilog::LoadDesign(o, error);
    EXPECT_TRUE(chip) << error;
    return chip;
}

Bytes Send(boxsim::BoxCore& core, const Bytes& frame, int64_t now)
{
    return core.Handle(frame.data(), int(frame.size()), now);
}

struct Key {
    uint8_t kind; // 1 rising edge, 2 falling edge, 3 high/low
    uint8_t line;
};

// Clock items of the configuration: 2 is 10 MHz, 3 is 1 MHz.
constexpr uint8_t Clock10MHz = 2, Clock1MHz = 3;

// A configuration image: the keys K0.. as given, the clocks (10 MHz unless given), no devices.
Bytes Config(const std::vector<Key>& keys, uint8_t clock0 = Clock10MHz, uint8_t clock1 = Clock10MHz)
{
    Bytes f(137, 0xFF);
    f[0] = 0x5A;
    f[1] = 0xA5;
    f[2] = 0x03;
    uint8_t* image = f.data() + 3;
    image[0] = 0x55;
    image[1] = 0;
    image[2] = clock0;
    image[3] = clock1;
    image[4] = image[5] = 0;
    for (int k = 0; k < 8; ++k)
        image[6 + k] = 0;
    for (int d = 0; d < 8; ++d)
        image[62 + d] = 0;
    for (size_t k = 0; k < keys.size(); ++k) {
        image[6 + k] = keys[k].kind;
        image[14 + 4 * k] = keys[k].line;
    }
    return f;
}

Bytes Keys(std::array<uint8_t, 8> drive)
{
    Bytes f{0x5A, 0xA5, 0x06};
    f.insert(f.end(), drive.begin(), drive.end());
    return f;
}

const Bytes Status{0x5A, 0xA5, 0x04};

// A whole capture from `core`, armed at t with the rate code and trigger, polled as a slow,
// uneven host would; empty when it never completed.
Bytes TakeCapture(boxsim::BoxCore& core, int64_t& t, uint8_t rate, uint8_t mask, uint8_t value)
{
    Send(core, {0x5A, 0xA5, 0x08, rate, mask, value}, t);
    bool done = false;
    for (int poll = 0; poll < 200 && !done; ++poll) {
        t += 3 * Ms + 17;
        done = Send(core, Status, t)[11] == 1;
    }
    if (!done)
        return {};
    Send(core, {0x5A, 0xA5, 0x09}, t);
    Bytes samples;
    for (int block = 0; block < 256; ++block) {
        const Bytes b = Send(core, {0x5A, 0xA5, 0x0B}, t);
        samples.insert(samples.end(), b.begin(), b.end());
    }
    return samples;
}

// The lengths of the runs of equal values of (sample & mask), without the first and the last
// (cut by the capture's ends).
std::vector<int> InnerRuns(const Bytes& samples, uint8_t mask)
{
    std::vector<int> runs;
    size_t start = 0;
    for (size_t i = 1; i <= samples.size(); ++i)
        if (i == samples.size() || (samples[i] & mask) != (samples[start] & mask)) {
            runs.push_back(int(i - start));
            start = i;
        }
    if (runs.size() < 2)
        return {};
    return std::vector<int>(runs.begin() + 1, runs.end() - 1);
}

bool Io(const Bytes& status, int line)
{
    return (status[size_t(line / 8)] >> (line % 8)) & 1;
}

} // namespace

TEST(VerilogDesign, TheDemoInVerilogGivesTheBuiltInDemosStatusReplies)
{
    boxsim::BoxCore builtIn, verilog;
    auto chip = Design({Examples + "/demo/demo.v"});
    ASSERT_TRUE(chip);
    verilog.UseDesign(chip);

    const int64_t t0 = 5 * Second;
    auto both = [&](const Bytes& frame, int64_t t) {
        const Bytes a = Send(builtIn, frame, t0 + t), b = Send(verilog, frame, t0 + t);
        EXPECT_EQ(a, b) << "frame code " << int(frame[2]) << " at " << t << " ns";
    };
    both(Config({{1, 40}, {2, 41}, {3, 42}, {1, 43}}), 0);
    // Keys change between the polls; the polls fall on and beside every kind of step: the test
    // points' (100 us, the serial frame per 1.6 ms), the visible counter's (250 ms), the tone's.
    struct Step {
        int64_t at;
        std::array<uint8_t, 8> keys;
    };
    const Step keySteps[] = {{300 * Ms, {1, 0, 1, 0}}, {610 * Ms, {0, 1, 0, 1}}, {900 * Ms, {1, 1, 1, 1}}};
    std::vector<int64_t> polls;
    for (int64_t t = 0; t <= 4 * Ms; t += 37 * Us)
        polls.push_back(t);
    for (int64_t t : {100 * Us, 1600 * Us, 50 * Ms, 250 * Ms - 1, 250 * Ms, 500 * Ms, 1000 * Ms})
        polls.push_back(t);
    for (int64_t t = 5 * Ms; t <= 1300 * Ms; t += 23 * Ms)
        polls.push_back(t);
    std::sort(polls.begin(), polls.end());
    size_t nextKey = 0;
    for (int64_t t : polls) {
        while (nextKey < std::size(keySteps) && keySteps[nextKey].at <= t) {
            both(Keys(keySteps[nextKey].keys), keySteps[nextKey].at);
            ++nextKey;
        }
        both(Status, t);
        if (HasFailure())
            break;
    }
}

TEST(VerilogDesign, DesignsMappedByUcfAndQsfLightTheLedsOnTheirPinsAndHearTheKey)
{
    // Both wire the LEDs to the pins of IO8..IO15 and the key to the pin of IO40 of their board.
    struct Case {
        std::string source, pins;
        uint8_t board;
    };
    const Case cases[] = {{Examples + "/xilinx/blink.v", Examples + "/xilinx/blink.ucf", 0},
                          {Examples + "/altera/blink.v", Examples + "/altera/blink.qsf", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pins);
        boxsim::BoxCore core(boxsim::Model::TOLMERA, c.board);
        auto chip = Design({c.source}, c.pins, c.board);
        ASSERT_TRUE(chip);
        core.UseDesign(chip);
        Send(core, Config({{1, 40}}), 0);
        // led = {counter[24:21], 1, 0, 1, key}; the counter's high bits are 0 for 0.2 s.
        const int off[8] = {0, 1, 0, 1, 0, 0, 0, 0};
        Bytes s = Send(core, Status, 1 * Ms);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(Io(s, 8 + i), off[i] == 1) << "LED " << i << " (IO" << 8 + i << ") with the key up";
        Send(core, Keys({1}), 2 * Ms);
        s = Send(core, Status, 3 * Ms);
        EXPECT_TRUE(Io(s, 8)) << "LED 0 with the key pressed";
        EXPECT_TRUE(Io(s, 40)) << "the key line itself";
        Send(core, Keys({0}), 4 * Ms);
        EXPECT_FALSE(Io(Send(core, Status, 5 * Ms), 8)) << "LED 0 with the key up again";
        EXPECT_TRUE(Io(Send(core, Status, 300 * Ms), 12)) << "the counter reaches LED 4 at 0.21 s";
    }
}

TEST(VerilogDesign, ACaptureSamplesTheDesignsCounterExactlyAtEveryRate)
{
    // TP is the low byte of a counter on CLK0 (10 MHz, a step every 100 ns): sample i reads
    // sample 0 + i x period / 100 ns, modulo 256, whatever the host's timing. At 20 ns the
    // trigger on a value falls on the first sample after its edge, so each value shows 5 times.
    struct Case {
        uint8_t rate;
        int64_t periodNs;
        uint8_t mask, value;
    };
    const Case cases[] = {{1, 100, 0xFF, 0x00}, {8, 20, 0xFF, 0x00}, {8, 20, 0xFF, 0x37}, {0, 1000, 0x00, 0x00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.periodNs);
        boxsim::BoxCore core;
        auto chip = Design({Examples + "/xilinx/blink.v"}, Examples + "/xilinx/blink.ucf", 0);
        ASSERT_TRUE(chip);
        core.UseDesign(chip);
        int64_t t = 0;
        Send(core, Config({}), t);
        t += 1234567; // anywhere between two clock edges
        Send(core, {0x5A, 0xA5, 0x08, c.rate, c.mask, c.value}, t);
        bool done = false;
        for (int poll = 0; poll < 40 && !done; ++poll) {
            t += 3 * Ms + 17; // a slow, uneven host
            done = Send(core, Status, t)[11] == 1;
        }
        ASSERT_TRUE(done);
        Send(core, {0x5A, 0xA5, 0x09}, t);
        Bytes samples;
        for (int block = 0; block < 256; ++block) {
            const Bytes b = Send(core, {0x5A, 0xA5, 0x0B}, t);
            samples.insert(samples.end(), b.begin(), b.end());
        }
        ASSERT_EQ(samples.size(), 32768u);
        EXPECT_EQ(samples[0] & c.mask, c.value);
        int wrong = 0;
        for (int64_t i = 0; i < 32768; ++i) {
            const uint8_t want = uint8_t(samples[0] + i * c.periodNs / 100);
            if (samples[size_t(i)] != want && ++wrong <= 3)
                ADD_FAILURE() << "sample " << i << " reads " << int(samples[size_t(i)]) << ", not " << int(want);
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(VerilogDesign, EachClockRunsAtItsOwnRate)
{
    // The demo's test points count CLK0 / 1000 on TP0..TP3 and square CLK1 / 1000 on TP5, in
    // the built-in demo and in the demo written in Verilog alike. With the clocks ten times apart,
    // either way round, a capture at 1 us a sample shows each at its own rate: a clock that ran
    // at the other's rate would show ten times too fast or too slow.
    struct Case {
        uint8_t clock0, clock1;
        int counterStep, waveHalf; // in samples
    };
    const Case cases[] = {{Clock10MHz, Clock1MHz, 100, 500}, {Clock1MHz, Clock10MHz, 1000, 50}};
    for (const bool verilog : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(verilog ? "demo.v" : "built-in demo") + ", CLK0 item " +
                         std::to_string(c.clock0) + ", CLK1 item " + std::to_string(c.clock1));
            boxsim::BoxCore core;
            if (verilog) {
                auto chip = Design({Examples + "/demo/demo.v"});
                ASSERT_TRUE(chip);
                core.UseDesign(chip);
            }
            int64_t t = 0;
            Send(core, Config({}, c.clock0, c.clock1), t);
            t += 2345678;
            const Bytes samples = TakeCapture(core, t, 0, 0x00, 0x00);
            ASSERT_EQ(samples.size(), 32768u);
            const std::vector<int> counter = InnerRuns(samples, 0x0F), wave = InnerRuns(samples, 0x20);
            ASSERT_GE(counter.size(), 10u);
            ASSERT_GE(wave.size(), 10u);
            EXPECT_EQ(*std::min_element(counter.begin(), counter.end()), c.counterStep) << "CLK0's counter";
            EXPECT_EQ(*std::max_element(counter.begin(), counter.end()), c.counterStep) << "CLK0's counter";
            EXPECT_EQ(*std::min_element(wave.begin(), wave.end()), c.waveHalf) << "CLK1's square wave";
            EXPECT_EQ(*std::max_element(wave.begin(), wave.end()), c.waveHalf) << "CLK1's square wave";
        }
    }
}

TEST(VerilogDesign, AChangedIncludeFileBuildsTheDesignAgain)
{
    // The cache is keyed by the sources named; an `include file is checked on its own.
    const std::string dir = "/tmp/boxsim-include-" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    std::ofstream(dir + "/top.v") << "`include \"value.vh\"\nmodule top(output [7:0] TP);\n  assign TP = `VALUE;\nendmodule\n";
    for (const uint8_t value : {0x5A, 0xA5}) {
        std::ofstream(dir + "/value.vh") << "`define VALUE 8'd" << int(value) << "\n";
        boxsim::BoxCore core;
        auto chip = Design({dir + "/top.v"});
        ASSERT_TRUE(chip);
        core.UseDesign(chip);
        EXPECT_EQ(Send(core, Status, 1 * Ms)[10], value);
    }
    std::filesystem::remove_all(dir);
}

TEST(VerilogDesign, ADesignThatStopsItselfLeavesTheBoxAnswering)
{
    // $stop (which ends in the same place as $fatal and a model that never settles) and $finish.
    // The key lines come in on a vector declared ascending, whose bit 40 is its leftmost; IO0
    // shows which key the design saw.
    const std::string path = "/tmp/boxsim-stopper-" + std::to_string(getpid()) + ".v";
    std::ofstream(path) << "module stopper(input CLK0, input [40:41] IO, output IO0, output [7:0] TP);\n"
                           "  reg [7:0] count = 0;\n"
                           "  always @(posedge CLK0) begin\n"
                           "    count <= count + 1;\n"
                           "    if (IO[40]) $stop;\n"
                           "    if (IO[41]) $finish;\n"
                           "  end\n"
                           "  assign IO0 = IO[40];\n"
                           "  assign TP = count;\nendmodule\n";
    for (const int key : {0, 1}) {
        SCOPED_TRACE(key == 0 ? "$stop" : "$finish");
        boxsim::BoxCore core;
        auto chip = Design({path});
        ASSERT_TRUE(chip);
        core.UseDesign(chip);
        Send(core, Config({{3, 40}, {3, 41}}), 0);
        const uint8_t before = Send(core, Status, 1 * Ms)[10];
        EXPECT_NE(Send(core, Status, 1 * Ms + 300)[10], before) << "counting";
        std::array<uint8_t, 8> keys{};
        keys[size_t(key)] = 1;
        Send(core, Keys(keys), 2 * Ms);
        const Bytes stopped = Send(core, Status, 3 * Ms);
        ASSERT_EQ(stopped.size(), 21u);
        EXPECT_TRUE(chip->Stopped());
        EXPECT_EQ(Io(stopped, 0), key == 0) << "IO[40] is line 40";
        EXPECT_EQ(Send(core, Status, 5 * Ms)[10], stopped[10]) << "the counter holds still";
    }
    unlink(path.c_str());
}

TEST(VerilogDesign, ABrokenDesignFailsWithVerilatorsMessageAndItsLine)
{
    const std::string path = "/tmp/boxsim-broken-" + std::to_string(getpid()) + ".v";
    std::ofstream(path) << "module broken(input CLK0, output IO0);\n  wire w;\n  assign IO0 = CLK0\nendmodule\n";
    boxsim::verilog::DesignOptions o;
    o.sources = {path};
    o.cacheDir = BOXSIM_TEST_CACHE;
    std::string error;
    EXPECT_FALSE(boxsim::verilog::LoadDesign(o, error));
    EXPECT_NE(error.find(path + ":4"), std::string::npos) << error;
    unlink(path.c_str());
}

TEST(VerilogDesign, WithoutVerilatorTheMessageNamesThePackage)
{
    boxsim::verilog::DesignOptions o;
    o.sources = {Examples + "/demo/demo.v"};
    o.cacheDir = "/tmp/boxsim-no-cache-" + std::to_string(getpid());
    o.verilator = "/nonexistent/verilator";
    std::string error;
    EXPECT_FALSE(boxsim::verilog::LoadDesign(o, error));
    EXPECT_NE(error.find("'verilator'"), std::string::npos) << error;
}

namespace {

// The boxsim program with the given arguments; stdout and stderr on pipes.
struct Program {
    pid_t pid = -1;
    int out = -1, err = -1;

    explicit Program(const std::vector<std::string>& args)
    {
        int o[2], e[2];
        if (pipe(o) != 0 || pipe(e) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(o[1], 1);
            dup2(e[1], 2);
            setenv("BOXSIM_CACHE_DIR", BOXSIM_TEST_CACHE, 1);
            std::vector<char*> argv{const_cast<char*>(BOXSIM_PROGRAM)};
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(o[1]);
        close(e[1]);
        out = o[0];
        err = e[0];
    }
    ~Program()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        close(out);
        close(err);
    }
    // One line of stdout, waiting up to timeoutMs ("" at end of file or time-out).
    std::string Line(int timeoutMs)
    {
        std::string line;
        char c;
        while (true) {
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0 || read(out, &c, 1) != 1 || c == '\n')
                return line;
            line += c;
        }
    }
    std::string Errors()
    {
        std::string all;
        char buf[4096];
        ssize_t n;
        while ((n = read(err, buf, sizeof buf)) > 0)
            all.append(buf, size_t(n));
        return all;
    }
    int Wait()
    {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

Bytes Exchange(int fd, const Bytes& frame, size_t replyLength)
{
    if (write(fd, frame.data(), frame.size()) != ssize_t(frame.size()))
        return {};
    Bytes reply;
    uint8_t buf[64];
    while (reply.size() < replyLength) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 3000) <= 0)
            break;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        reply.insert(reply.end(), buf, buf + n);
    }
    return reply;
}

} // namespace

TEST(BoxsimProgram, RunsADesignOnItsLineAndAKeyReachesIt)
{
    Program p({"--design", Examples + "/xilinx/blink.v", "--pins", Examples + "/xilinx/blink.ucf"});
    const std::string path = p.Line(120000); // the first build may take a while
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path << p.Errors();
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    EXPECT_EQ(Exchange(fd, Config({{3, 40}}), 1), Bytes{0x81});
    Bytes s = Exchange(fd, Status, 21);
    ASSERT_EQ(s.size(), 21u);
    EXPECT_FALSE(Io(s, 8));
    EXPECT_TRUE(Io(s, 9));
    EXPECT_EQ(Exchange(fd, Keys({1}), 1), Bytes{0x81});
    s = Exchange(fd, Status, 21);
    ASSERT_EQ(s.size(), 21u);
    EXPECT_TRUE(Io(s, 8)) << "LED 0 follows the high/low key K0";
    close(fd);
}

TEST(BoxsimProgram, ABrokenDesignEndsItBeforeTheLineIsOffered)
{
    const std::string path = "/tmp/boxsim-broken-prog-" + std::to_string(getpid()) + ".v";
    std::ofstream(path) << "module broken(input CLK0, output IO0);\n  wire w;\n  assign IO0 = CLK0\nendmodule\n";
    Program p({"--design", path});
    EXPECT_EQ(p.Line(60000), "") << "no line offered";
    EXPECT_NE(p.Wait(), 0);
    EXPECT_NE(p.Errors().find(path + ":4"), std::string::npos);
    unlink(path.c_str());
}
