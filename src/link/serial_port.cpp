#include "link/serial_port.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

int SetCustomLineSpeed(int fd, int baud);
int GetLineSpeed(int fd);

const int32_t BaudRateValues[15] = {110,   300,   600,   1200,   2400,   4800,   9600,  14400,
                                    19200, 38400, 56000, 57600, 115200, 128000, 256000};
const int ParityCodes[5] = {0, 1, 2, 3, 4};
const int StopbitCodes[3] = {0, 1, 2};
const int DatabitSizes[5] = {4, 5, 6, 7, 8};
const uint32_t OptionFlags[5] = {0x2, 0x40, 0x80, 0x400, 0x800};
const uint32_t EventMaskBits[9] = {0x40, 0x8, 0x10, 0x80, 0x100, 0x20, 0x1, 0x2, 0x4};

namespace {

int SystemSerialInfo(int fd, unsigned long request, serial_struct* info)
{
    return ::ioctl(fd, request, info);
}

} // namespace


namespace {

// Handlers are raised in this order whatever order the bits arrived in.
constexpr uint32_t HandlerOrder[9] = {0x40, 0x8, 0x10, 0x80, 0x100, 0x20, 0x1, 0x2, 0x4};

speed_t SpeedConstant(int32_t baud)
{
    switch (baud) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0; // no constant: set as a custom speed
    }
}

uint32_t SystemMask(PortEventSet set)
{
    uint32_t m = 0;
    for (int e = 0; e < 9; ++e)
        if (set & (1u << e))
            m |= EventMaskBits[e];
    return m;
}

// Opens the device exclusively. TIOCEXCL keeps other programs out (root is exempt from it), the
// advisory lock keeps out every other opener that locks too, root included.
int OpenExclusive(const std::string& path, int& err)
{
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        err = errno ? errno : ENOENT;
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        err = (errno == EWOULDBLOCK) ? EBUSY : (errno ? errno : EBUSY);
        ::close(fd);
        return -1;
    }
    err = 0;
    return fd;
}

} // namespace

std::string DevicePathOf(const std::string& deviceName)
{
    if (!deviceName.empty() && deviceName[0] == '/')
        return deviceName;
    if (deviceName.size() == 4 && deviceName.compare(0, 3, "COM") == 0 && deviceName[3] >= '1' &&
        deviceName[3] <= '4') {
        std::string var = "TOLMERA_" + deviceName;
        if (const char* v = std::getenv(var.c_str()); v && *v)
            return v;
        return "/dev/ttyS" + std::string(1, char(deviceName[3] - 1));
    }
    return {};
}

SerialPortBase::SerialPortBase() : FSerialInfo(SystemSerialInfo) {}

void SerialPortBase::SetSerialInfoCall(SerialInfoCall call)
{
    FSerialInfo = call ? call : SystemSerialInfo;
}

SerialPortBase::~SerialPortBase()
{
    Close();
}

void SerialPortBase::DoOpen(int32_t providerSubType, int32_t error)
{
    if (OnOpen)
        OnOpen(static_cast<SerialPort*>(this), providerSubType, error);
}

void SerialPortBase::DoEvent(uint32_t eventBit)
{
    auto* self = static_cast<SerialPort*>(this);
    auto notify = [self](const PortNotifyHandler& h) {
        if (h)
            h(self);
    };
    switch (eventBit) {
    case 0x40: notify(OnBreak); break;
    case 0x8: notify(OnCTS); break;
    case 0x10: notify(OnDSR); break;
    case 0x80:
        if (OnError)
            OnError(self, FLineErrors);
        break;
    case 0x100: notify(OnRing); break;
    case 0x20: notify(OnRLSD); break;
    case 0x1:
        if (OnRxChar)
            OnRxChar(self, FInQueue);
        break;
    case 0x2: notify(OnRxFlag); break;
    case 0x4: notify(OnTxEmpty); break;
    default: break;
    }
}

void SerialPortBase::HandleSignal(uint32_t mask)
{
    FLineErrors = FPendingErrors.exchange(0);
    int waiting = 0;
    int fd = FHandle;
    if (fd < 0 || ::ioctl(fd, FIONREAD, &waiting) != 0)
        waiting = 0;
    FInQueue = waiting;
    for (uint32_t bit : HandlerOrder)
        if (mask & bit)
            DoEvent(bit);
}

// Line settings from the properties. baseline: start from the driver default we define for a
// fresh open (raw 8N1, receiver on, modem lines ignored, no handshake).
static int Configure(termios& t, bool baseline, BaudRateCode baud, ParityCode parity, StopBitsCode stop,
                     DataBitsCode data, PortOptions options, FlowControlKind flow, char xon, char xoff,
                     bool& customSpeed)
{
    int err = 0;
    if (baseline) {
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cflag &= ~CRTSCTS;
        t.c_iflag &= ~(IXON | IXOFF | IXANY);
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
    }
    const int32_t rate = BaudRateValues[baud];
    speed_t sp = SpeedConstant(rate);
    customSpeed = (sp == 0);
    if (!customSpeed) {
        cfsetispeed(&t, sp);
        cfsetospeed(&t, sp);
    }
    t.c_cflag &= ~(PARENB | PARODD | CMSPAR);
    switch (parity) {
    case paNone: break;
    case paOdd: t.c_cflag |= PARENB | PARODD; break;
    case paEven: t.c_cflag |= PARENB; break;
    case paMark: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case paSpace: t.c_cflag |= PARENB | CMSPAR; break;
    }
    // 1.5 stop bits exist only with 5 data bits, where the UART gives them for CSTOPB.
    if (stop == sb10)
        t.c_cflag &= ~CSTOPB;
    else
        t.c_cflag |= CSTOPB;
    t.c_cflag &= ~CSIZE;
    switch (data) {
    case da4: t.c_cflag |= CS8; err = EINVAL; break; // no 4-bit bytes on Linux
    case da5: t.c_cflag |= CS5; break;
    case da6: t.c_cflag |= CS6; break;
    case da7: t.c_cflag |= CS7; break;
    case da8: t.c_cflag |= CS8; break;
    }
    // Options: parity check; with the error character, bad bytes read as 0, else they are dropped;
    // "continue after XOFF" lets any byte restart output. DSR sensitivity and null stripping have
    // no termios counterpart and are only recorded.
    t.c_iflag &= ~(INPCK | IGNPAR | PARMRK | IXANY);
    if (options & OptionBit(osParityCheck)) {
        t.c_iflag |= INPCK;
        if (!(options & OptionBit(osErrorChar)))
            t.c_iflag |= IGNPAR;
    }
    if (options & OptionBit(osIgnoreXOff))
        t.c_iflag |= IXANY;
    switch (flow) {
    case fcNone:
    case fcDTR: // no DSR output flow on Linux: the line runs without handshake
        t.c_cflag &= ~CRTSCTS;
        t.c_iflag &= ~(IXON | IXOFF);
        break;
    case fcCTS:
        t.c_cflag |= CRTSCTS;
        t.c_iflag &= ~(IXON | IXOFF);
        break;
    case fcSoftware:
        t.c_cflag &= ~CRTSCTS;
        t.c_iflag |= IXON | IXOFF;
        t.c_cc[VSTART] = static_cast<cc_t>(xon);
        t.c_cc[VSTOP] = static_cast<cc_t>(xoff);
        break;
    case fcDefault: break;
    }
    return err;
}

int SerialPortBase::ApplyLineSettings()
{
    const int fd = FHandle;
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return errno ? errno : EIO;
    bool custom = false;
    int err = Configure(t, true, FBaudRate, FParity, FStopbits, FDatabits, FOptions, FFlowControl,
                        FXonChar, FXoffChar, custom);
    if (::tcsetattr(fd, TCSANOW, &t) != 0 && !err)
        err = errno ? errno : EIO;
    if (custom) {
        int e = SetCustomLineSpeed(fd, BaudRateValues[FBaudRate]);
        if (e && !err)
            err = e;
    }
    if (FFlowControl != fcDefault) {
        int dtr = TIOCM_DTR;
        ::ioctl(fd, TIOCMBIS, &dtr); // a pseudo-terminal has no modem lines (ENOTTY): fine
    }
    return err;
}

void SerialPortBase::ApplyLive()
{
    const int fd = FHandle;
    if (fd < 0)
        return;
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return;
    bool custom = false;
    Configure(t, false, FBaudRate, FParity, FStopbits, FDatabits, FOptions, FFlowControl, FXonChar,
              FXoffChar, custom);
    ::tcsetattr(fd, TCSANOW, &t);
    if (custom)
        SetCustomLineSpeed(fd, BaudRateValues[FBaudRate]);
}

int32_t SerialPortBase::LiveBaudRate() const
{
    const int fd = FHandle;
    return fd < 0 ? 0 : GetLineSpeed(fd);
}

void SerialPortBase::SetBaudRate(BaudRateCode v) { FBaudRate = v; ApplyLive(); }
void SerialPortBase::SetParity(ParityCode v) { FParity = v; ApplyLive(); }
void SerialPortBase::SetStopbits(StopBitsCode v) { FStopbits = v; ApplyLive(); }
void SerialPortBase::SetDatabits(DataBitsCode v) { FDatabits = v; ApplyLive(); }
void SerialPortBase::SetFlowControl(FlowControlKind v) { FFlowControl = v; ApplyLive(); }
void SerialPortBase::SetXonChar(char v) { FXonChar = v; ApplyLive(); }
void SerialPortBase::SetXoffChar(char v) { FXoffChar = v; ApplyLive(); }
void SerialPortBase::SetOptions(PortOptions v) { FOptions = v; ApplyLive(); }

void SerialPortBase::Open()
{
    Close();
    int err = 0;
    const std::string path = DevicePathOf(FDeviceName);
    int fd = OpenExclusive(path, err);
    if (fd < 0 && FOpenRetry) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        fd = OpenExclusive(path, err);
    }
    if (fd >= 0) {
        FHandle = fd;
        FPendingErrors = 0;
        err = ApplyLineSettings();
        AskLowLatency(fd);
        FOpenedReadBufferSize = FReadBufferSize;
        // Line errors and modem-line changes come from the driver's counters where it keeps them.
        serial_icounter_struct ic{};
        FCountersSupported = ::ioctl(fd, TIOCGICOUNT, &ic) == 0;
        if (FCountersSupported) {
            int now[9] = {ic.cts, ic.dsr, ic.rng, ic.dcd, ic.frame, ic.overrun, ic.parity, ic.brk, ic.buf_overrun};
            std::memcpy(FLastCounters, now, sizeof now);
        }
        FStopping = false;
        FWatchTx = (SystemMask(FMonitorEvents) & 0x4) != 0;
        FStopEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (FStopEvent < 0) {
            if (!err)
                err = errno ? errno : EMFILE;
        } else {
            const int stopFd = FStopEvent;
            FThread = std::thread([this, fd, stopFd] { ThreadBody(fd, stopFd); });
        }
    }
    DoOpen(0, err);
}

void SerialPortBase::Close()
{
    const int fd = FHandle;
    if (fd < 0)
        return;
    bool detached = false;
    if (FThread.joinable()) {
        FStopping = true;
        Wake();
        if (FThread.get_id() == std::this_thread::get_id()) {
            FThread.detach(); // closed from a handler: the loop ends when the handler returns
            detached = true;
        } else {
            FThread.join();
        }
    }
    {
        std::lock_guard<std::mutex> lock(FWriteLock);
        FWritePending = false;
        FWritePtr = nullptr;
        FWriteLeft = 0;
    }
    FTxWatch = false;
    DropLowLatency(fd);
    FHandle = -1;
    // The exclusive mark outlives this descriptor while anyone else holds the terminal (the
    // simulated box keeps its end open), so it is lifted before closing, or the next open by an
    // ordinary user would find the port busy.
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    if (FStopEvent >= 0 && !detached)
        ::close(FStopEvent); // a detached thread closes it itself
    FStopEvent = -1;
}

// USB-serial adapters otherwise hold each reply back for their latency timer (often 16 ms),
// which costs seconds over a 256-block transfer. A driver without the setting (a pty, ENOTTY)
// or one that refuses it (EINVAL, EPERM) is fine: the port works as it is.
void SerialPortBase::AskLowLatency(int fd)
{
    FLowLatencySet = false;
    serial_struct info{};
    if (FSerialInfo(fd, TIOCGSERIAL, &info) != 0 || (info.flags & ASYNC_LOW_LATENCY))
        return;
    info.flags |= ASYNC_LOW_LATENCY;
    FLowLatencySet = FSerialInfo(fd, TIOCSSERIAL, &info) == 0;
}

// The driver's setting outlives the descriptor: give back what was there before the open.
void SerialPortBase::DropLowLatency(int fd)
{
    if (!FLowLatencySet)
        return;
    FLowLatencySet = false;
    serial_struct info{};
    if (FSerialInfo(fd, TIOCGSERIAL, &info) != 0)
        return;
    info.flags &= ~ASYNC_LOW_LATENCY;
    FSerialInfo(fd, TIOCSSERIAL, &info);
}

void SerialPortBase::PurgeInput()
{
    const int fd = FHandle;
    if (fd >= 0)
        ::tcflush(fd, TCIFLUSH);
}

void SerialPortBase::Wake()
{
    const int ev = FStopEvent;
    if (ev >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t w = ::write(ev, &one, sizeof one);
    }
}

bool SerialPortBase::FlushPendingWrite()
{
    // FWriteLock held by the caller.
    if (!FWritePending)
        return true;
    const int fd = FHandle;
    if (fd < 0)
        return false;
    while (FWriteLeft > 0) {
        ssize_t n = ::write(fd, FWritePtr, static_cast<size_t>(FWriteLeft));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false; // still full, or failed: the write stays pending
        }
        FWritePtr += n;
        FWriteLeft -= static_cast<int32_t>(n);
    }
    FWritePending = false;
    FWritePtr = nullptr;
    FTxWatch = FWatchTx.load();
    return true;
}

int32_t SerialPortBase::Write(const void* buffer, int32_t count)
{
    const int fd = FHandle;
    if (fd < 0 || count < 0)
        return -1;
    std::lock_guard<std::mutex> lock(FWriteLock);
    if (FWritePending && !FlushPendingWrite())
        return 0;
    ssize_t n;
    do
        n = ::write(fd, buffer, static_cast<size_t>(count));
    while (n < 0 && errno == EINTR);
    if (n == count) {
        if (FWatchTx) {
            FTxWatch = true;
            Wake();
        }
        return static_cast<int32_t>(n);
    }
    if (n >= 0 || errno == EAGAIN) {
        // The driver took part of it (or nothing): the rest goes out from the event thread.
        const int32_t sent = n > 0 ? static_cast<int32_t>(n) : 0;
        FWritePtr = static_cast<const uint8_t*>(buffer) + sent;
        FWriteLeft = count - sent;
        FWritePending = true;
        Wake();
        return 0;
    }
    return -1;
}

int32_t SerialPortBase::Read(void* buffer, int32_t count)
{
    const int fd = FHandle;
    if (fd < 0 || count < 0)
        return -1;
    if (count == 0)
        return 0;
    ssize_t n;
    do
        n = ::read(fd, buffer, static_cast<size_t>(count));
    while (n < 0 && errno == EINTR);
    if (n > 0) {
        FReadTotal += static_cast<uint64_t>(n);
        return static_cast<int32_t>(n);
    }
    return -1; // nothing there at once (EAGAIN), the device is gone (0, EIO), or an error
}

void SerialPortBase::ReadCounters(bool report, uint32_t& mask)
{
    const int fd = FHandle;
    serial_icounter_struct ic{};
    if (fd < 0 || ::ioctl(fd, TIOCGICOUNT, &ic) != 0)
        return;
    int now[9] = {ic.cts, ic.dsr, ic.rng, ic.dcd, ic.frame, ic.overrun, ic.parity, ic.brk, ic.buf_overrun};
    if (report) {
        if (now[0] != FLastCounters[0]) mask |= 0x8;
        if (now[1] != FLastCounters[1]) mask |= 0x10;
        if (now[2] != FLastCounters[2]) mask |= 0x100;
        if (now[3] != FLastCounters[3]) mask |= 0x20;
        int32_t errs = 0;
        if (now[4] != FLastCounters[4]) errs |= ceFrame;
        if (now[5] != FLastCounters[5] || now[8] != FLastCounters[8]) errs |= ceOverrun;
        if (now[6] != FLastCounters[6]) errs |= ceRxParity;
        if (now[7] != FLastCounters[7]) {
            errs |= ceBreak;
            mask |= 0x40;
        }
        if (errs & ~ceBreak)
            mask |= 0x80;
        if (errs)
            FPendingErrors |= errs;
    }
    std::memcpy(FLastCounters, now, sizeof now);
}

void SerialPortBase::ThreadBody(int fd, int stopFd)
{
    // The event thread runs ahead of ordinary work where the system lets it; without the
    // privilege it stays at normal priority.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10);
    const uint32_t monitored = SystemMask(FMonitorEvents);
    bool watchPort = true;  // cleared once the device has gone
    bool rxStalled = false; // bytes wait that nobody read: back off instead of spinning
    for (;;) {
        pollfd fds[2]{};
        fds[0].fd = watchPort ? fd : -1;
        fds[0].events = static_cast<short>((rxStalled ? 0 : POLLIN) | (FWritePending ? POLLOUT : 0));
        fds[1].fd = stopFd;
        fds[1].events = POLLIN;
        int timeout = -1;
        if (watchPort) {
            if (FCountersSupported)
                timeout = 100;
            if (rxStalled)
                timeout = 20;
            if (FTxWatch || FWritePending)
                timeout = 2;
        }
        int r = ::poll(fds, 2, timeout);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents) {
            uint64_t v;
            [[maybe_unused]] ssize_t n = ::read(stopFd, &v, sizeof v);
            if (FStopping)
                break;
        }
        if (!watchPort)
            continue;
        const short rev = fds[0].revents;
        uint32_t mask = 0;
        if (FWritePending) {
            std::lock_guard<std::mutex> lock(FWriteLock);
            FlushPendingWrite();
        }
        if (FTxWatch && !FWritePending) {
            int q = 0;
            if (::ioctl(fd, TIOCOUTQ, &q) != 0 || q == 0) {
                FTxWatch = false;
                mask |= 0x4;
            }
        }
        if (FCountersSupported)
            ReadCounters(true, mask);
        int waiting = 0;
        if (::ioctl(fd, FIONREAD, &waiting) != 0)
            waiting = 0;
        if (waiting > 0)
            mask |= 0x1;
        const bool gone = (rev & (POLLHUP | POLLERR | POLLNVAL)) && (waiting == 0 || rxStalled);
        const uint64_t readBefore = FReadTotal;
        if (mask & monitored)
            HandleSignal(mask & monitored);
        // Bytes that the handler left unread are offered again 20 ms later, not at once.
        rxStalled = waiting > 0 && FReadTotal == readBefore;
        if (gone) {
            // Adapter unplugged or far end closed: report once, then stop watching the port.
            watchPort = false;
            FPendingErrors |= ceDeviceGone;
            if (monitored & 0x80)
                HandleSignal(0x80);
        }
    }
    if (!FStopping || FHandle == fd)
        ::tcflush(fd, TCIFLUSH);
    if (FHandle != fd) // closed from a handler: this thread was detached and owns the event now
        ::close(stopFd);
}
