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

SerialPortBase::SerialPortBase() : serialInfo_(SystemSerialInfo) {}

void SerialPortBase::setSerialInfoCall(SerialInfoCall call)
{
    serialInfo_ = call ? call : SystemSerialInfo;
}

SerialPortBase::~SerialPortBase()
{
    close();
}

void SerialPortBase::doOpen(int32_t providerSubType, int32_t error)
{
    if (onOpen)
        onOpen(static_cast<SerialPort*>(this), providerSubType, error);
}

void SerialPortBase::doEvent(uint32_t eventBit)
{
    auto* self = static_cast<SerialPort*>(this);
    auto notify = [self](const PortNotifyHandler& h) {
        if (h)
            h(self);
    };
    switch (eventBit) {
    case 0x40: notify(onBreak); break;
    case 0x8: notify(onCts); break;
    case 0x10: notify(onDsr); break;
    case 0x80:
        if (onError)
            onError(self, lineErrors_);
        break;
    case 0x100: notify(onRing); break;
    case 0x20: notify(onRlsd); break;
    case 0x1:
        if (onRxChar)
            onRxChar(self, inQueue_);
        break;
    case 0x2: notify(onRxFlag); break;
    case 0x4: notify(onTxEmpty); break;
    default: break;
    }
}

void SerialPortBase::handleSignal(uint32_t mask)
{
    lineErrors_ = pendingErrors_.exchange(0);
    int waiting = 0;
    int fd = handle_;
    if (fd < 0 || ::ioctl(fd, FIONREAD, &waiting) != 0)
        waiting = 0;
    inQueue_ = waiting;
    for (uint32_t bit : HandlerOrder)
        if (mask & bit)
            doEvent(bit);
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

int SerialPortBase::applyLineSettings()
{
    const int fd = handle_;
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return errno ? errno : EIO;
    bool custom = false;
    int err = Configure(t, true, baudRate_, parity_, stopbits_, databits_, options_, flowControl_,
                        xonChar_, xoffChar_, custom);
    if (::tcsetattr(fd, TCSANOW, &t) != 0 && !err)
        err = errno ? errno : EIO;
    if (custom) {
        int e = SetCustomLineSpeed(fd, BaudRateValues[baudRate_]);
        if (e && !err)
            err = e;
    }
    if (flowControl_ != fcDefault) {
        int dtr = TIOCM_DTR;
        ::ioctl(fd, TIOCMBIS, &dtr); // a pseudo-terminal has no modem lines (ENOTTY): fine
    }
    return err;
}

void SerialPortBase::applyLive()
{
    const int fd = handle_;
    if (fd < 0)
        return;
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return;
    bool custom = false;
    Configure(t, false, baudRate_, parity_, stopbits_, databits_, options_, flowControl_, xonChar_,
              xoffChar_, custom);
    ::tcsetattr(fd, TCSANOW, &t);
    if (custom)
        SetCustomLineSpeed(fd, BaudRateValues[baudRate_]);
}

int32_t SerialPortBase::liveBaudRate() const
{
    const int fd = handle_;
    return fd < 0 ? 0 : GetLineSpeed(fd);
}

void SerialPortBase::setBaudRate(BaudRateCode v) { baudRate_ = v; applyLive(); }
void SerialPortBase::setParity(ParityCode v) { parity_ = v; applyLive(); }
void SerialPortBase::setStopbits(StopBitsCode v) { stopbits_ = v; applyLive(); }
void SerialPortBase::setDatabits(DataBitsCode v) { databits_ = v; applyLive(); }
void SerialPortBase::setFlowControl(FlowControlKind v) { flowControl_ = v; applyLive(); }
void SerialPortBase::setXonChar(char v) { xonChar_ = v; applyLive(); }
void SerialPortBase::setXoffChar(char v) { xoffChar_ = v; applyLive(); }
void SerialPortBase::setOptions(PortOptions v) { options_ = v; applyLive(); }

void SerialPortBase::open()
{
    close();
    int err = 0;
    const std::string path = DevicePathOf(deviceName_);
    int fd = OpenExclusive(path, err);
    if (fd < 0 && openRetry_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        fd = OpenExclusive(path, err);
    }
    if (fd >= 0) {
        handle_ = fd;
        pendingErrors_ = 0;
        err = applyLineSettings();
        askLowLatency(fd);
        openedReadBufferSize_ = readBufferSize_;
        // Line errors and modem-line changes come from the driver's counters where it keeps them.
        serial_icounter_struct ic{};
        countersSupported_ = ::ioctl(fd, TIOCGICOUNT, &ic) == 0;
        if (countersSupported_) {
            int now[9] = {ic.cts, ic.dsr, ic.rng, ic.dcd, ic.frame, ic.overrun, ic.parity, ic.brk, ic.buf_overrun};
            std::memcpy(lastCounters_, now, sizeof now);
        }
        stopping_ = false;
        watchTx_ = (SystemMask(monitorEvents_) & 0x4) != 0;
        stopEvent_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (stopEvent_ < 0) {
            if (!err)
                err = errno ? errno : EMFILE;
        } else {
            const int stopFd = stopEvent_;
            thread_ = std::thread([this, fd, stopFd] { threadBody(fd, stopFd); });
        }
    }
    doOpen(0, err);
}

void SerialPortBase::close()
{
    const int fd = handle_;
    if (fd < 0)
        return;
    bool detached = false;
    if (thread_.joinable()) {
        stopping_ = true;
        wake();
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach(); // closed from a handler: the loop ends when the handler returns
            detached = true;
        } else {
            thread_.join();
        }
    }
    {
        std::lock_guard<std::mutex> lock(writeLock_);
        writePending_ = false;
        writePtr_ = nullptr;
        writeLeft_ = 0;
    }
    txWatch_ = false;
    dropLowLatency(fd);
    handle_ = -1;
    // The exclusive mark outlives this descriptor while anyone else holds the terminal (the
    // simulated box keeps its end open), so it is lifted before closing, or the next open by an
    // ordinary user would find the port busy.
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    if (stopEvent_ >= 0 && !detached)
        ::close(stopEvent_); // a detached thread closes it itself
    stopEvent_ = -1;
}

// USB-serial adapters otherwise hold each reply back for their latency timer (often 16 ms),
// which costs seconds over a 256-block transfer. A driver without the setting (a pty, ENOTTY)
// or one that refuses it (EINVAL, EPERM) is fine: the port works as it is.
void SerialPortBase::askLowLatency(int fd)
{
    lowLatencySet_ = false;
    serial_struct info{};
    if (serialInfo_(fd, TIOCGSERIAL, &info) != 0 || (info.flags & ASYNC_LOW_LATENCY))
        return;
    info.flags |= ASYNC_LOW_LATENCY;
    lowLatencySet_ = serialInfo_(fd, TIOCSSERIAL, &info) == 0;
}

// The driver's setting outlives the descriptor: give back what was there before the open.
void SerialPortBase::dropLowLatency(int fd)
{
    if (!lowLatencySet_)
        return;
    lowLatencySet_ = false;
    serial_struct info{};
    if (serialInfo_(fd, TIOCGSERIAL, &info) != 0)
        return;
    info.flags &= ~ASYNC_LOW_LATENCY;
    serialInfo_(fd, TIOCSSERIAL, &info);
}

void SerialPortBase::purgeInput()
{
    const int fd = handle_;
    if (fd >= 0)
        ::tcflush(fd, TCIFLUSH);
}

void SerialPortBase::wake()
{
    const int ev = stopEvent_;
    if (ev >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t w = ::write(ev, &one, sizeof one);
    }
}

bool SerialPortBase::flushPendingWrite()
{
    // writeLock_ held by the caller.
    if (!writePending_)
        return true;
    const int fd = handle_;
    if (fd < 0)
        return false;
    while (writeLeft_ > 0) {
        ssize_t n = ::write(fd, writePtr_, static_cast<size_t>(writeLeft_));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false; // still full, or failed: the write stays pending
        }
        writePtr_ += n;
        writeLeft_ -= static_cast<int32_t>(n);
    }
    writePending_ = false;
    writePtr_ = nullptr;
    txWatch_ = watchTx_.load();
    return true;
}

int32_t SerialPortBase::write(const void* buffer, int32_t count)
{
    const int fd = handle_;
    if (fd < 0 || count < 0)
        return -1;
    std::lock_guard<std::mutex> lock(writeLock_);
    if (writePending_ && !flushPendingWrite())
        return 0;
    ssize_t n;
    do
        n = ::write(fd, buffer, static_cast<size_t>(count));
    while (n < 0 && errno == EINTR);
    if (n == count) {
        if (watchTx_) {
            txWatch_ = true;
            wake();
        }
        return static_cast<int32_t>(n);
    }
    if (n >= 0 || errno == EAGAIN) {
        // The driver took part of it (or nothing): the rest goes out from the event thread.
        const int32_t sent = n > 0 ? static_cast<int32_t>(n) : 0;
        writePtr_ = static_cast<const uint8_t*>(buffer) + sent;
        writeLeft_ = count - sent;
        writePending_ = true;
        wake();
        return 0;
    }
    return -1;
}

int32_t SerialPortBase::read(void* buffer, int32_t count)
{
    const int fd = handle_;
    if (fd < 0 || count < 0)
        return -1;
    if (count == 0)
        return 0;
    ssize_t n;
    do
        n = ::read(fd, buffer, static_cast<size_t>(count));
    while (n < 0 && errno == EINTR);
    if (n > 0) {
        readTotal_ += static_cast<uint64_t>(n);
        return static_cast<int32_t>(n);
    }
    return -1; // nothing there at once (EAGAIN), the device is gone (0, EIO), or an error
}

void SerialPortBase::readCounters(bool report, uint32_t& mask)
{
    const int fd = handle_;
    serial_icounter_struct ic{};
    if (fd < 0 || ::ioctl(fd, TIOCGICOUNT, &ic) != 0)
        return;
    int now[9] = {ic.cts, ic.dsr, ic.rng, ic.dcd, ic.frame, ic.overrun, ic.parity, ic.brk, ic.buf_overrun};
    if (report) {
        if (now[0] != lastCounters_[0]) mask |= 0x8;
        if (now[1] != lastCounters_[1]) mask |= 0x10;
        if (now[2] != lastCounters_[2]) mask |= 0x100;
        if (now[3] != lastCounters_[3]) mask |= 0x20;
        int32_t errs = 0;
        if (now[4] != lastCounters_[4]) errs |= ceFrame;
        if (now[5] != lastCounters_[5] || now[8] != lastCounters_[8]) errs |= ceOverrun;
        if (now[6] != lastCounters_[6]) errs |= ceRxParity;
        if (now[7] != lastCounters_[7]) {
            errs |= ceBreak;
            mask |= 0x40;
        }
        if (errs & ~ceBreak)
            mask |= 0x80;
        if (errs)
            pendingErrors_ |= errs;
    }
    std::memcpy(lastCounters_, now, sizeof now);
}

void SerialPortBase::threadBody(int fd, int stopFd)
{
    // The event thread runs ahead of ordinary work where the system lets it; without the
    // privilege it stays at normal priority.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10);
    const uint32_t monitored = SystemMask(monitorEvents_);
    bool watchPort = true;  // cleared once the device has gone
    bool rxStalled = false; // bytes wait that nobody read: back off instead of spinning
    for (;;) {
        pollfd fds[2]{};
        fds[0].fd = watchPort ? fd : -1;
        fds[0].events = static_cast<short>((rxStalled ? 0 : POLLIN) | (writePending_ ? POLLOUT : 0));
        fds[1].fd = stopFd;
        fds[1].events = POLLIN;
        int timeout = -1;
        if (watchPort) {
            if (countersSupported_)
                timeout = 100;
            if (rxStalled)
                timeout = 20;
            if (txWatch_ || writePending_)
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
            if (stopping_)
                break;
        }
        if (!watchPort)
            continue;
        const short rev = fds[0].revents;
        uint32_t mask = 0;
        if (writePending_) {
            std::lock_guard<std::mutex> lock(writeLock_);
            flushPendingWrite();
        }
        if (txWatch_ && !writePending_) {
            int q = 0;
            if (::ioctl(fd, TIOCOUTQ, &q) != 0 || q == 0) {
                txWatch_ = false;
                mask |= 0x4;
            }
        }
        if (countersSupported_)
            readCounters(true, mask);
        int waiting = 0;
        if (::ioctl(fd, FIONREAD, &waiting) != 0)
            waiting = 0;
        if (waiting > 0)
            mask |= 0x1;
        const bool gone = (rev & (POLLHUP | POLLERR | POLLNVAL)) && (waiting == 0 || rxStalled);
        const uint64_t readBefore = readTotal_;
        if (mask & monitored)
            handleSignal(mask & monitored);
        // Bytes that the handler left unread are offered again 20 ms later, not at once.
        rxStalled = waiting > 0 && readTotal_ == readBefore;
        if (gone) {
            // Adapter unplugged or far end closed: report once, then stop watching the port.
            watchPort = false;
            pendingErrors_ |= ceDeviceGone;
            if (monitored & 0x80)
                handleSignal(0x80);
        }
    }
    if (!stopping_ || handle_ == fd)
        ::tcflush(fd, TCIFLUSH);
    if (handle_ != fd) // closed from a handler: this thread was detached and owns the event now
        ::close(stopFd);
}
