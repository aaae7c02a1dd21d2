// The serial port component on real pseudo-terminals.
#include "link/serial_port.h"

#include "support/eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A bare pseudo-terminal pair in raw mode; the test plays the far end on the master.
struct PtyPair {
    int master = -1;
    std::string slave;
    PtyPair()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        grantpt(master);
        unlockpt(master);
        char name[128];
        ptsname_r(master, name, sizeof name);
        slave = name;
        termios t{};
        tcgetattr(master, &t);
        // Raw mode lets every byte through without the terminal's line editing or translation,
        // which the byte-for-byte comparisons below depend on.
        cfmakeraw(&t);
        tcsetattr(master, TCSANOW, &t);
    }
    ~PtyPair() { CloseMaster(); }
    // Closing the master hangs up the slave the port holds. Setting -1 afterwards stops the
    // destructor from closing the descriptor a second time.
    void CloseMaster()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    // Everything the host has sent so far (waits briefly for it to arrive).
    std::vector<uint8_t> Drain(int settleMs = 50)
    {
        // Keeps reading until poll sees no input for settleMs, so it returns once the line has
        // been quiet that long. Each read takes up to 64 KiB, so a megabyte arrives over many
        // passes.
        std::vector<uint8_t> got;
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, settleMs) <= 0)
                break;
            uint8_t buf[65536];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }
};

// Makes COM1 name a given path for the life of the object.
struct Com1Is {
    // Overwrite is 1, so this replaces any earlier value. The variable is process-wide, and the
    // destructor unsets it so later tests fall back to the default mapping.
    explicit Com1Is(const std::string& path) { setenv("TOLMERA_COM1", path.c_str(), 1); }
    ~Com1Is() { unsetenv("TOLMERA_COM1"); }
};

struct OpenResult {
    int calls = 0;
    int32_t error = 0;
};

// Counts onOpen calls and keeps the last error they report. The handler is cleared before
// returning because it captures r by reference. The tests expect calls to be 1 right after open()
// returns, so onOpen fires within open().
OpenResult OpenPort(SerialPort& port)
{
    OpenResult r;
    port.onOpen = [&r](SerialPort*, int32_t, int32_t error) {
        ++r.calls;
        r.error = error;
    };
    port.open();
    port.onOpen = nullptr;
    return r;
}

} // namespace

TEST(SerialPort, NewComponentHasTheDocumentedDefaults)
{
    SerialPort port;
    EXPECT_EQ(port.deviceName(), "COM1");
    EXPECT_EQ(port.baudRate(), cbr115200);
    EXPECT_EQ(port.parity(), paNone);
    EXPECT_EQ(port.stopbits(), sb10);
    EXPECT_EQ(port.databits(), da8);
    EXPECT_EQ(port.monitorEvents(), AllPortEvents);
    EXPECT_EQ(port.readBufferSize(), 4096);
    EXPECT_EQ(port.writeBufferSize(), 8192);
    EXPECT_EQ(port.flowControl(), fcDefault);
    EXPECT_EQ(port.xonChar(), 17);
    EXPECT_EQ(port.xoffChar(), 19);
    EXPECT_EQ(port.options(), 0);
    EXPECT_FALSE(port.isOpen());
}

TEST(SerialPort, ComNamesMapToDevicePaths)
{
    // Leaving COM2 unset and setting COM3 shows both cases. COMn maps to /dev/ttyS(n-1) unless
    // TOLMERA_COMn names another path, so COM4 gives /dev/ttyS3 and COM3 gives /tmp/box-three.
    // Names outside COM1 to COM4, and the empty name, give an empty path.
    unsetenv("TOLMERA_COM2");
    setenv("TOLMERA_COM3", "/tmp/box-three", 1);
    struct Case {
        const char* name;
        const char* path;
    } cases[] = {
        {"COM1", "/dev/ttyS0"}, {"COM2", "/dev/ttyS1"}, {"COM3", "/tmp/box-three"}, {"COM4", "/dev/ttyS3"},
        {"COM0", ""},           {"COM5", ""},           {"COM12", ""},             {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DevicePathOf(c.name), c.path) << c.name;
    unsetenv("TOLMERA_COM3");
}

TEST(SerialPort, EveryBaudRateReachesTheLiveLine)
{
    // Rates without a Linux constant (14400, 56000, 128000, 256000) go in as custom speeds.
    PtyPair pty;
    Com1Is com1(pty.slave);
    // Walks every code from cbr110 to cbr256000. BaudRateValues turns a code into bits per second,
    // and liveBaudRate reads the rate back from the open line.
    for (int b = cbr110; b <= cbr256000; ++b) {
        // A fresh port on each pass means each open differs from the defaults only in its rate.
        SerialPort port;
        port.setBaudRate(BaudRateCode(b));
        OpenResult r = OpenPort(port);
        EXPECT_EQ(r.calls, 1);
        EXPECT_EQ(r.error, 0) << BaudRateValues[b];
        EXPECT_EQ(port.liveBaudRate(), BaudRateValues[b]);
    }
}

TEST(SerialPort, SettersChangeTheOpenLineAtOnceButBufferSizesWaitForTheNextOpen)
{
    PtyPair pty;
    Com1Is com1(pty.slave);
    SerialPort port;
    ASSERT_EQ(OpenPort(port).error, 0);
    EXPECT_EQ(port.liveBaudRate(), 115200);
    // On an open port the setter changes the line at once. 56000 is one of the custom speeds.
    port.setBaudRate(cbr9600);
    EXPECT_EQ(port.liveBaudRate(), 9600);
    port.setBaudRate(cbr56000);
    EXPECT_EQ(port.liveBaudRate(), 56000);

    // The new size is only kept for now. openedReadBufferSize stays at the default 4096 until the
    // next OpenPort reopens the line.
    port.setReadBufferSize(1024);
    EXPECT_EQ(port.openedReadBufferSize(), 4096);
    ASSERT_EQ(OpenPort(port).error, 0);
    EXPECT_EQ(port.openedReadBufferSize(), 1024);
}

TEST(SerialPort, FailedOpensTryTwiceHalfASecondApartAndReportAnError)
{
    PtyPair pty;
    Com1Is com1(pty.slave);
    // The holder keeps the slave open, so the second opener of COM1 is refused. COM0 maps to an
    // empty path.
    SerialPort holder;
    ASSERT_EQ(OpenPort(holder).error, 0);

    struct Case {
        const char* what;
        const char* device;
    } cases[] = {
        {"held by another opener", "COM1"},
        {"no such COM name", "COM0"},
    };
    for (const auto& c : cases) {
        SerialPort port;
        port.setDeviceName(c.device);
        const auto start = Clock::now();
        OpenResult r = OpenPort(port);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_EQ(r.calls, 1) << c.what;
        EXPECT_NE(r.error, 0) << c.what;
        EXPECT_FALSE(port.isOpen()) << c.what;
        // Two tries half a second apart put at least 500 ms between start and the single onOpen
        // report. 1500 ms bounds a hang.
        EXPECT_GE(ms, 500) << c.what;
        EXPECT_LT(ms, 1500) << c.what;
    }
    // The holder still has the line.
    ASSERT_EQ(holder.write("ok", 2), 2);
    EXPECT_EQ(pty.Drain(), (std::vector<uint8_t>{'o', 'k'}));
}

TEST(SerialPort, UnsupportedLineSettingLeavesThePortOpenButReportsAnError)
{
    PtyPair pty;
    Com1Is com1(pty.slave);
    SerialPort port;
    // da4 is a width the line does not take. The open reports an error through onOpen but still
    // leaves the port open.
    port.setDatabits(da4);
    OpenResult r = OpenPort(port);
    EXPECT_NE(r.error, 0);
    EXPECT_TRUE(port.isOpen());
}

TEST(SerialPort, HandlersRunInTheFixedOrderWhateverTheBits)
{
    SerialPort port;
    std::vector<std::string> order;
    port.onBreak = [&](SerialPort*) { order.push_back("break"); };
    port.onCts = [&](SerialPort*) { order.push_back("cts"); };
    port.onDsr = [&](SerialPort*) { order.push_back("dsr"); };
    port.onError = [&](SerialPort*, int32_t) { order.push_back("error"); };
    port.onRing = [&](SerialPort*) { order.push_back("ring"); };
    port.onRlsd = [&](SerialPort*) { order.push_back("rlsd"); };
    port.onRxChar = [&](SerialPort*, int32_t) { order.push_back("rx"); };
    port.onRxFlag = [&](SerialPort*) { order.push_back("rxflag"); };
    port.onTxEmpty = [&](SerialPort*) { order.push_back("txempty"); };
    // 0x1FF sets the nine low bits, enough to raise all nine handlers. The handlers fire in one
    // fixed order, whatever their bit positions.
    port.handleSignal(0x1FF);
    EXPECT_EQ(order, (std::vector<std::string>{"break", "cts", "dsr", "error", "ring", "rlsd", "rx", "rxflag",
                                               "txempty"}));
    order.clear();
    // With two bits set, only their two handlers fire, still in the fixed order used above.
    port.handleSignal(0x1 | 0x40); // characters and a break together: the break first
    EXPECT_EQ(order, (std::vector<std::string>{"break", "rx"}));
}

TEST(SerialPort, ReceivedBytesRaiseRxCharWithTheirCount)
{
    PtyPair pty;
    Com1Is com1(pty.slave);
    SerialPort port;
    std::mutex m;
    std::vector<uint8_t> got;
    // Reads at most 64 bytes per call even when count is larger. The handler runs on a thread
    // other than the test's, which is why got is guarded by the mutex.
    port.onRxChar = [&](SerialPort* s, int32_t count) {
        uint8_t buf[64];
        int32_t n = s->read(buf, std::min<int32_t>(count, sizeof buf));
        std::lock_guard<std::mutex> lock(m);
        if (n > 0)
            got.insert(got.end(), buf, buf + n);
    };
    ASSERT_EQ(OpenPort(port).error, 0);
    // 0x11 and 0x13 are the port's default XON and XOFF characters (17 and 19), and 0x0D is one a
    // cooked terminal would rewrite. All of them must arrive exactly as written.
    const uint8_t reply[] = {0x81, 0x03, 0x0D, 0x11, 0x13, 0x00}; // control bytes pass untouched
    ASSERT_EQ(::write(pty.master, reply, sizeof reply), ssize_t(sizeof reply));
    EXPECT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> lock(m);
        return got.size() == sizeof reply;
    }));
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(got, std::vector<uint8_t>(reply, reply + sizeof reply));
}

TEST(SerialPort, BytesArrivingWhileTheHandlerRunsAreNotLeftBehind)
{
    // A reply that lands while the handler is still busy with the previous one (the next
    // transaction is that fast) must raise onRxChar again; and bytes a handler leaves unread
    // are offered again rather than forgotten.
    PtyPair pty;
    Com1Is com1(pty.slave);
    SerialPort port;
    std::atomic<int> calls{0};
    std::mutex m;
    std::vector<uint8_t> got;
    const int master = pty.master;
    port.onRxChar = [&](SerialPort* s, int32_t count) {
        // Call 1 reads 0x81, then writes 0x82 and sleeps 5 ms, so the new byte lands while the
        // handler is still running. Call 2 returns without reading. A third call must then be
        // offered 0x82 again, which makes got {0x81, 0x82}.
        const int call = ++calls;
        if (call == 2)
            return; // leaves the byte unread this time
        uint8_t buf[16];
        int32_t n = s->read(buf, std::min<int32_t>(count, 16));
        {
            std::lock_guard<std::mutex> lock(m);
            if (n > 0)
                got.insert(got.end(), buf, buf + n);
        }
        if (call == 1) {
            const uint8_t next = 0x82;
            ASSERT_EQ(::write(master, &next, 1), 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    ASSERT_EQ(OpenPort(port).error, 0);
    const uint8_t first = 0x81;
    ASSERT_EQ(::write(master, &first, 1), 1);
    EXPECT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> lock(m);
        return got.size() == 2;
    }));
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(got, (std::vector<uint8_t>{0x81, 0x82}));
}

TEST(SerialPort, WriteWhileAnEarlierWriteDrainsReturnsZeroAndSendsNothing)
{
    PtyPair pty;
    Com1Is com1(pty.slave);
    SerialPort port;
    ASSERT_EQ(OpenPort(port).error, 0);
    // Far more than a pseudo-terminal buffers while nobody reads the other end.
    static std::vector<uint8_t> big(1 << 20);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7);
    // Both writes return 0 here. The first cannot go out at once, yet all of it arrives below. The
    // second is made while the first still drains, and it is dropped: got must equal big with
    // nothing after it.
    EXPECT_EQ(port.write(big.data(), int32_t(big.size())), 0);
    const uint8_t second[] = {0x5A, 0xA5, 0x04};
    EXPECT_EQ(port.write(second, 3), 0);

    std::vector<uint8_t> got;
    // Reads with a 500 ms settle until the whole megabyte has come. A quiet line ends the loop, so
    // a missing tail fails the check instead of hanging the test.
    while (got.size() < big.size()) {
        auto more = pty.Drain(500);
        if (more.empty())
            break;
        got.insert(got.end(), more.begin(), more.end());
    }
    EXPECT_EQ(got.size(), big.size());
    EXPECT_TRUE(got == big);
    // Once the first has gone out, a new write goes at once.
    EXPECT_EQ(port.write(second, 3), 3);
    EXPECT_EQ(pty.Drain(), std::vector<uint8_t>(second, second + 3));
}

TEST(SerialPort, CloseIsIdempotentAndEndsTheEventThread)
{
    PtyPair pty;
    Com1Is com1(pty.slave);
    SerialPort port;
    // Closing a port that was never opened must do nothing.
    port.close(); // closed: nothing
    ASSERT_EQ(OpenPort(port).error, 0);
    std::atomic<int> rx{0};
    port.onRxChar = [&](SerialPort* s, int32_t count) {
        uint8_t buf[16];
        s->read(buf, std::min<int32_t>(count, 16));
        ++rx;
    };
    port.close();
    port.close();
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.write("x", 1), -1);
    // The exclusive mark goes with the close, so the next open (by anyone) finds the port free.
    {
        // O_NONBLOCK keeps the open from waiting on the line. TIOCGEXCL reads whether exclusive
        // mode is still set, and 0 means the port's close cleared it.
        const int fd = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        int exclusive = -1;
        ASSERT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 0);
        ::close(fd);
    }
    // Bytes written after the close must raise no onRxChar. The 50 ms pause gives a still-running
    // event thread time to show itself.
    ASSERT_EQ(::write(pty.master, "abc", 3), 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // nothing may arrive: a silence
    EXPECT_EQ(rx, 0);
}

TEST(SerialPort, AVanishingDeviceRaisesOnErrorOnceAndNeverSpins)
{
    PtyPair pty;
    Com1Is com1(pty.slave);
    SerialPort port;
    std::atomic<int> errors{0};
    std::atomic<int32_t> bits{0};
    std::atomic<int> rx{0};
    port.onError = [&](SerialPort*, int32_t e) {
        bits = e;
        ++errors;
    };
    port.onRxChar = [&](SerialPort* s, int32_t count) {
        uint8_t buf[16];
        s->read(buf, std::min<int32_t>(count, 16));
        ++rx;
    };
    ASSERT_EQ(OpenPort(port).error, 0);
    // The hangup is reported through onError with ceDeviceGone among the bits.
    pty.CloseMaster();
    ASSERT_TRUE(Eventually([&] { return errors > 0; }));
    EXPECT_TRUE(bits & ceDeviceGone);
    // clock() counts the process's CPU time. Less than 100 ms of it over 200 ms of wall time means
    // the event thread is not looping on the dead descriptor. onError must also not fire again.
    const clock_t cpu0 = clock();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double cpuMs = double(clock() - cpu0) * 1000.0 / CLOCKS_PER_SEC;
    EXPECT_EQ(errors, 1);
    EXPECT_LT(cpuMs, 100.0) << "the event thread spins on the dead port";
    EXPECT_EQ(port.write("x", 1), -1);
    port.close();
}

namespace {

// A stand-in for a driver with serial settings: records what the port asked of it.
struct FakeSerialDriver {
    // The members are static because Call is passed as a plain function pointer with no captures.
    // Each case resets them before opening.
    static inline int refuseWith = 0; // errno for every call, 0: the driver has the settings
    static inline std::vector<std::pair<unsigned long, int>> calls; // request, flags passed
    static inline int flags = 0;
    static int Call(int, unsigned long request, serial_struct* info)
    {
        // Records each request in order. Flags are kept only for a set, and a get is recorded with
        // -1, matching the expected tables below.
        calls.emplace_back(request, request == TIOCSSERIAL ? info->flags : -1);
        if (refuseWith) {
            errno = refuseWith;
            return -1;
        }
        if (request == TIOCGSERIAL) {
            *info = serial_struct{};
            info->flags = flags;
            // A set is refused with EINVAL unless baud_base comes back as 1234. The port must
            // therefore write back the struct it read, changing only the flags.
            info->baud_base = 1234; // what the driver has must go back unchanged
        } else if (request == TIOCSSERIAL) {
            if (info->baud_base != 1234)
                return errno = EINVAL, -1;
            flags = info->flags;
        }
        return 0;
    }
};

} // namespace

TEST(SerialPort, OpenAsksTheDriverForLowLatencyAndCloseGivesItBack)
{
    // In "already low latency", open only reads, because the flag is already set, and close
    // restores nothing. When the get fails, the port sends no set and no close calls, and the open
    // still succeeds.
    constexpr int Other = ASYNC_SPD_HI; // some flag of the driver's own, left as it was
    struct Case {
        const char* what;
        int refuseWith;
        int startFlags;
        std::vector<std::pair<unsigned long, int>> openCalls, closeCalls;
        int flagsAfterOpen;
    } cases[] = {
        {"driver has it", 0, Other, {{TIOCGSERIAL, -1}, {TIOCSSERIAL, Other | ASYNC_LOW_LATENCY}},
         {{TIOCGSERIAL, -1}, {TIOCSSERIAL, Other}}, Other | ASYNC_LOW_LATENCY},
        {"already low latency", 0, ASYNC_LOW_LATENCY, {{TIOCGSERIAL, -1}}, {}, ASYNC_LOW_LATENCY},
        {"no such settings (pty)", ENOTTY, 0, {{TIOCGSERIAL, -1}}, {}, 0},
        {"driver refuses", EINVAL, 0, {{TIOCGSERIAL, -1}}, {}, 0},
    };
    for (const auto& c : cases) {
        PtyPair pty;
        Com1Is com1(pty.slave);
        FakeSerialDriver::refuseWith = c.refuseWith;
        FakeSerialDriver::flags = c.startFlags;
        FakeSerialDriver::calls.clear();
        SerialPort port;
        // The fake replaces the real driver call, so it must be installed before open.
        port.setSerialInfoCall(FakeSerialDriver::Call);
        const OpenResult r = OpenPort(port);
        EXPECT_EQ(r.error, 0) << c.what << ": the port works without it";
        EXPECT_TRUE(port.isOpen()) << c.what;
        EXPECT_EQ(FakeSerialDriver::calls, c.openCalls) << c.what;
        EXPECT_EQ(FakeSerialDriver::flags, c.flagsAfterOpen) << c.what;
        FakeSerialDriver::calls.clear();
        port.close();
        EXPECT_EQ(FakeSerialDriver::calls, c.closeCalls) << c.what;
        // In every case, closing leaves the driver's flags as they were before the open.
        EXPECT_EQ(FakeSerialDriver::flags, c.startFlags) << c.what;
    }
}

TEST(SerialPort, OpenOnAPseudoTerminalIgnoresTheMissingSerialSettings)
{
    // The real driver call: a pty answers ENOTTY, which must not fail the open.
    PtyPair pty;
    Com1Is com1(pty.slave);
    SerialPort port;
    // No fake is installed here, so the real driver call runs. A pty has no serial settings to
    // read.
    EXPECT_EQ(OpenPort(port).error, 0);
    EXPECT_TRUE(port.isOpen());
}
