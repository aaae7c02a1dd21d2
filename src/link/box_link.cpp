#include "link/box_link.h"

#include "link/capture_thread.h"
#include "link/serial_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr int RxResetMark = 7192;

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::string OpenFailureText(const std::string& device, int error)
{
    std::string text = device + ": " + std::strerror(error);
    if (error == EACCES)
        text += "（请将用户加入 dialout 组后重新登录）";
    return text;
}

BoxLink::BoxLink(LinkEvents events, LinkTimings timings)
    : timings_(timings), events_(std::move(events)), port_(std::make_unique<SerialPort>())
{
    port_->onOpen = [this](SerialPort*, int32_t, int32_t error) { portOpen(error); };
    port_->onBreak = [this](SerialPort*) { portBreak(); };
    port_->onError = [this](SerialPort*, int32_t errors) { portError(errors); };
    port_->onRxChar = [this](SerialPort*, int32_t count) { portRxChar(count); };
}

BoxLink::~BoxLink()
{
    // A capture thread ends first (its pending transactions fail at once); the members then go
    // in reverse order: the thread object, the port with its event thread, the rest.
    endCapture();
}

bool BoxLink::gateOpen(Gate gate) const
{
    return portOpened_ && !linkError_ && (gate == Gate::Port || !offline_);
}

// A failure while the link is up takes it down and shows that, once per connection. The event
// posts the display to the GUI thread and does not wait for it.
void BoxLink::showLinkDown()
{
    if (!offline_.exchange(true) && events_.linkDown)
        events_.linkDown(true);
}

// The latch was set by a handler or a check outside transact. Inside a transaction, transact
// judges it when its tries are over (the latch and this flag are both sequentially consistent,
// so one side always sees the other).
void BoxLink::latchedOutsideTransaction()
{
    if (!inTransaction_)
        showLinkDown();
}

// Takes off the line whatever still arrives for a failed try until the line has been quiet for
// drainQuietMs, so a reply that comes just after the time-out is not taken for the reply to the
// next request. Bytes dropped here latch nothing: the try has failed already.
void BoxLink::dropLeftovers()
{
    {
        std::lock_guard<std::mutex> lock(rxLock_);
        rxDraining_ = true;
        rxExpected_ = 0;
        rxCount_ = 0;
        lastDroppedNs_ = NowNs();
    }
    // A reply completed just before the drain began must not end the waits below at once; a
    // refusal set before this reset is seen by its flag.
    replyEvent_.reset();
    port_->purgeInput();
    const int64_t limit = NowNs() + int64_t(timings_.drainLimitMs) * 1000000;
    for (;;) {
        const int64_t until = std::min(lastDroppedNs_ + int64_t(timings_.drainQuietMs) * 1000000, limit);
        const int64_t now = NowNs();
        // A program close (or a cancelled connect) cuts the drain short: nothing follows it.
        if (now >= until || refusing_ || lineGone_)
            break;
        // Only refuseTransactions and a vanished device set the event while draining.
        replyEvent_.wait(unsigned((until - now + 999999) / 1000000));
    }
    std::lock_guard<std::mutex> lock(rxLock_);
    rxDraining_ = false;
    rxExpected_ = 0;
    rxCount_ = 0;
}

// ---- transactions -----------------------------------------------------------------------------

void BoxLink::reset()
{
    std::lock_guard<std::mutex> lock(rxLock_);
    linkError_ = false;
    rxCount_ = 0;
    rxExpected_ = 0;
    rxDraining_ = false;
    lineGone_ = false;
}

void BoxLink::copyReply(uint8_t* dest, int n)
{
    std::lock_guard<std::mutex> lock(rxLock_);
    std::memcpy(dest, rxBuffer_, static_cast<size_t>(std::clamp(n, 0, LinkBufferSize)));
}

void BoxLink::transact(uint16_t frameLength, uint16_t replyLength, TryPolicy policy)
{
    replyWhole_ = false;
    if (!portOpened_ || refusing_)
        linkError_ = true;
    if (linkError_)
        return;
    const int32_t length = std::min<int32_t>(frameLength, LinkBufferSize);
    bool toldWaiting = false;
    // A box that answers does so within milliseconds; past busyNoticeMs the user is told the
    // program is waiting (the wait may last three time-outs), never for an ordinary poll.
    // A notice set later than the whole wait (a short probe) comes at its end: the rest of the
    // wait must never be computed below zero, where it would wrap round to weeks.
    const unsigned noticeMs = std::min(timings_.busyNoticeMs, timings_.replyMs);
    auto awaitReply = [this, &toldWaiting, noticeMs] {
        if (replyEvent_.wait(noticeMs))
            return true;
        if (!toldWaiting && events_.waiting) {
            toldWaiting = true;
            events_.waiting(true);
        }
        return replyEvent_.wait(timings_.replyMs - noticeMs);
    };
    inTransaction_ = true;
    const int tries = policy == TryPolicy::Once ? 1 : TransactTries;
    for (int attempt = 1; attempt <= tries; ++attempt) {
        if (attempt > 1)
            ++retries_;
        {
            std::lock_guard<std::mutex> lock(rxLock_);
            linkError_ = false;
            rxCount_ = 0;
            rxExpected_ = replyLength;
        }
        replyEvent_.reset(); // a late signal of an earlier try must not end this wait
        // After the reset: refuseTransactions and a vanished device set their flag before they
        // signal the event.
        if (refusing_ || lineGone_) {
            linkError_ = true;
            break;
        }
        if (port_->write(txFrame_, length) == -1)
            linkError_ = true;
        const bool signalled = awaitReply(); // also after a failed write
        if (!signalled || refusing_)
            linkError_ = true;
        replyEvent_.reset();
        if (refusing_)
            break;
        if (!linkError_) {
            replyWhole_ = signalled;
            break;
        }
        if (lineGone_)
            break; // nothing more will come, and nobody is left to answer another try
        // Also after the last try: a late reply must not meet the next command either.
        dropLeftovers();
    }
    if (toldWaiting)
        events_.waiting(false);
    inTransaction_ = false;
    if (linkError_) {
        if (refusing_)
            offline_ = true; // the program is closing: nothing to show
        else
            showLinkDown();
    }
}

void BoxLink::refuseTransactions(bool refuse)
{
    if (refuse) {
        ++refusing_;
        linkError_ = true;
        replyEvent_.set(); // ends a wait under way, the drain after a failed try too
    } else {
        --refusing_;
    }
}

void BoxLink::checkAck()
{
    if (linkError_)
        return;
    uint8_t ack = 0;
    copyReply(&ack, 1);
    if (ack != 0x81) {
        linkError_ = true;
        replyWhole_ = false;
        showLinkDown();
    }
}

std::string BoxLink::openFailure() const
{
    if (openError_ == 0)
        return {};
    return OpenFailureText(openDevice_, openError_);
}

// ---- the port's handlers (serial event thread; never the link lock) ---------------------------

void BoxLink::portRxChar(int32_t count)
{
    if (receiveBytes(count))
        latchedOutsideTransaction();
}

// The receive handler's work under rxLock_; true when it latched the error.
bool BoxLink::receiveBytes(int32_t count)
{
    std::lock_guard<std::mutex> lock(rxLock_);
    if (rxDraining_) {
        // Leftovers of a failed try: off the line, dropped, and the line not yet quiet.
        const int32_t n = port_->read(strayBuffer_, std::clamp(count, 0, LinkBufferSize));
        if (n > 0)
            lastDroppedNs_ = NowNs();
        return false;
    }
    if (linkError_) {
        rxExpected_ = 0;
        rxCount_ = 0;
    }
    if (rxCount_ > RxResetMark)
        rxCount_ = 0;
    const int32_t expected = rxExpected_;
    const int32_t at = rxCount_;
    const int32_t want = std::max(0, std::min(count, LinkBufferSize - at));
    // What does not fit stays queued for the next event.
    const int32_t n = expected == 0 ? port_->read(strayBuffer_, want) : port_->read(rxBuffer_ + at, want);
    if (n > 0)
        rxCount_ = at + n;
    const bool latched = rxCount_ > expected || n < 0;
    if (latched)
        linkError_ = true;
    if (expected == 0) {
        rxCount_ = 0; // nothing awaited: dropped, and the latch above is set
    } else if (rxCount_ == expected) {
        replyEvent_.set();
        rxExpected_ = 0;
        rxCount_ = 0;
    }
    return latched;
}

void BoxLink::portOpen(int32_t error)
{
    openError_ = error;
    openDevice_ = DevicePathOf(port_->deviceName());
    if (openDevice_.empty())
        openDevice_ = port_->deviceName();
    if (error != 0) {
        linkError_ = true;
        latchedOutsideTransaction();
    }
}

void BoxLink::portBreak()
{
    linkError_ = true;
    latchedOutsideTransaction();
}

void BoxLink::portError(int32_t errors)
{
    if (errors & ceDeviceGone) {
        // A transaction waiting for its reply gives up at once instead of waiting out its
        // time-outs: the flag is set before the event, so a try that reset the event sees it.
        lineGone_ = true;
        linkError_ = true;
        replyEvent_.set();
    }
    linkError_ = true;
    latchedOutsideTransaction();
}

// ---- connection -------------------------------------------------------------------------------

void BoxLink::close()
{
    port_->close();
}

void BoxLink::open()
{
    // A thread inside a transaction (the capture thread) keeps the port until its exchange is
    // over: the port is never closed under it.
    std::lock_guard<std::recursive_mutex> lock(linkLock_);
    reset();
    if (offline_)
        return;
    if (portOpened_)
        port_->close();
    portOpened_ = true;
    if (portNumber_ > 4)
        portNumber_ = 1;
    const std::string device = devicePath();
    port_->setDeviceName(device.empty() ? "COM" + std::to_string(portNumber_) : device);
    port_->setBaudRate(cbr115200);
    port_->setParity(paNone);
    port_->setStopbits(sb10);
    port_->setDatabits(da8);
    port_->open(); // a failure shows as the latch, set by portOpen
}
