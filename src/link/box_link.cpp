#include "link/box_link.h"

#include "model/analyser/sample_store.h"
#include "model/board/box_state.h"
#include "model/board/config_image.h"
#include "model/board/slots.h"
#include "link/serial_port.h"
#include "model/memory/memory_image.h"
#include "model/resources/devices.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

std::atomic<bool> PortOpened{false};
std::atomic<bool> Offline{true};
std::atomic<bool> LinkError{false};
uint8_t PortNumber = 1;
uint8_t TxFrame[LinkBufferSize]{};
uint8_t RxBuffer[LinkBufferSize]{};
std::atomic<int32_t> RxCount{0};
std::atomic<int32_t> RxExpected{0};
std::unique_ptr<ManualResetEvent> ReplyEvent;
std::unique_ptr<std::recursive_mutex> LinkLock;
std::atomic<BoardModel> ConnectedBoardModel{BoardModel::Unknown};
std::atomic<uint8_t> BoardCode{0};
std::atomic<bool> BoardRunning{false};
LinkHooks Hooks;
BoxLink* CommF = nullptr;
uint8_t ConfigBuffer[ConfigBufferSize]{};
int32_t ConfigIndex = 0, MemoryIndex = 0, SampleIndex = 0;

LinkTimings ActiveLinkTimings;

namespace {

// Guards RxBuffer, RxCount and RxExpected between the receive handler and the thread inside a
// transaction. Its own lock: the handler must never wait for LinkLock.
std::mutex RxLock;
// Bytes that arrive while nothing is awaited land here, so they cannot overwrite a reply that a
// command routine is still copying out of RxBuffer.
uint8_t StrayBuffer[LinkBufferSize];
std::atomic<bool> ReplyWhole{false};
// Set while Transact runs its tries: a latch set meanwhile is that transaction's to judge (it may
// try again), not a failure to show at once.
std::atomic<bool> InTransaction{false};
// Set while the leftovers of a failed try are being dropped (under RxLock).
bool RxDraining = false;
std::atomic<int64_t> LastDroppedNs{0};
// The device has vanished (adapter unplugged, far end closed): no try can reach the box now.
std::atomic<bool> LineGone{false};
// Where an upload lands until the whole transfer has arrived.
uint8_t MemoryScratch[MemorySize];
// Program close: transactions fail at once (RefuseTransactions).
std::atomic<bool> Refusing{false};

constexpr int RxResetMark = 7192;
constexpr int BlockSize = 128;
constexpr int ConfigBlockSize = 64;

enum class Gate { Link, Port };

// Transfer positions move on modulo 2^32, so no address the user types can overflow them.
int32_t Advance(int32_t index, int by)
{
    return static_cast<int32_t>(static_cast<uint32_t>(index) + static_cast<uint32_t>(by));
}

bool GateOpen(Gate gate)
{
    return PortOpened && !LinkError && (gate == Gate::Port || !Offline);
}

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A failure while the link is up takes it down and shows that, once per connection. The hook
// posts the display to the GUI thread and does not wait for it.
void ShowLinkDown()
{
    if (!Offline.exchange(true) && Hooks.setLinkDown)
        Hooks.setLinkDown(true);
}

// The latch was set by a handler or a check outside Transact. Inside a transaction, Transact
// judges it when its tries are over (the latch and this flag are both sequentially consistent,
// so one side always sees the other).
void LatchedOutsideTransaction()
{
    if (!InTransaction)
        ShowLinkDown();
}

// Takes off the line whatever still arrives for a failed try until the line has been quiet for
// DrainQuietMs, so a reply that comes just after the time-out is not taken for the reply to the
// next request. Bytes dropped here latch nothing: the try has failed already.
void DropLeftovers(SerialPort* port)
{
    {
        std::lock_guard<std::mutex> lock(RxLock);
        RxDraining = true;
        RxExpected = 0;
        RxCount = 0;
        LastDroppedNs = NowNs();
    }
    if (port)
        port->PurgeInput();
    const int64_t limit = NowNs() + int64_t(ActiveLinkTimings.drainLimitMs) * 1000000;
    for (;;) {
        const int64_t until = std::min(LastDroppedNs + int64_t(ActiveLinkTimings.drainQuietMs) * 1000000, limit);
        const int64_t now = NowNs();
        if (now >= until)
            break;
        std::this_thread::sleep_for(std::chrono::nanoseconds(until - now));
    }
    std::lock_guard<std::mutex> lock(RxLock);
    RxDraining = false;
    RxExpected = 0;
    RxCount = 0;
}

// Header and code into TxFrame; parameters follow from byte 3.
void Compose(uint8_t code)
{
    TxFrame[0] = 0x5A;
    TxFrame[1] = 0xA5;
    TxFrame[2] = code;
}

void ClockItems(int& clk0, int& clk1)
{
    clk0 = 2;
    clk1 = 2;
    if (Hooks.clockItems)
        Hooks.clockItems(clk0, clk1);
}

// A parameterless command with a reply the host only counts; true when the reply came.
bool SimpleCommand(uint8_t code)
{
    if (!GateOpen(Gate::Link))
        return false;
    std::lock_guard<std::recursive_mutex> lock(*LinkLock);
    Compose(code);
    Transact(3, 1);
    return ReplyArrived();
}

} // namespace

void CreateLinkSync()
{
    ReplyEvent = std::make_unique<ManualResetEvent>("READSIO", false);
    LinkLock = std::make_unique<std::recursive_mutex>();
}

void ReleaseLinkSync()
{
    LinkLock.reset();
    ReplyEvent.reset();
}

// ---- transactions -----------------------------------------------------------------------------

void ResetLink()
{
    std::lock_guard<std::mutex> lock(RxLock);
    LinkError = false;
    RxCount = 0;
    RxExpected = 0;
    RxDraining = false;
    LineGone = false;
}

bool ReplyArrived()
{
    return ReplyWhole;
}

void CopyReply(uint8_t* dest, int n)
{
    std::lock_guard<std::mutex> lock(RxLock);
    std::memcpy(dest, RxBuffer, static_cast<size_t>(std::clamp(n, 0, LinkBufferSize)));
}

void Transact(uint16_t frameLength, uint16_t replyLength, TryPolicy policy)
{
    ReplyWhole = false;
    if (!PortOpened || Refusing)
        LinkError = true;
    if (LinkError)
        return;
    SerialPort* port = CommF ? CommF->Comm32 : nullptr;
    const int32_t length = std::min<int32_t>(frameLength, LinkBufferSize);
    bool toldWaiting = false;
    // A box that answers does so within milliseconds; past BusyNoticeMs the user is told the
    // program is waiting (the wait may last three time-outs), never for an ordinary poll.
    auto awaitReply = [&toldWaiting] {
        if (ReplyEvent->Wait(ActiveLinkTimings.busyNoticeMs))
            return true;
        if (!toldWaiting && Hooks.waiting) {
            toldWaiting = true;
            Hooks.waiting(true);
        }
        return ReplyEvent->Wait(ActiveLinkTimings.replyMs - ActiveLinkTimings.busyNoticeMs);
    };
    InTransaction = true;
    const int tries = policy == TryPolicy::Once ? 1 : TransactTries;
    for (int attempt = 1; attempt <= tries; ++attempt) {
        {
            std::lock_guard<std::mutex> lock(RxLock);
            LinkError = false;
            RxCount = 0;
            RxExpected = replyLength;
        }
        ReplyEvent->Reset(); // a late signal of an earlier try must not end this wait
        // After the reset: RefuseTransactions and a vanished device set their flag before they
        // signal the event.
        if (Refusing || LineGone) {
            LinkError = true;
            break;
        }
        if (!port || port->Write(TxFrame, length) == -1)
            LinkError = true;
        const bool signalled = awaitReply(); // also after a failed write
        if (!signalled || Refusing)
            LinkError = true;
        ReplyEvent->Reset();
        if (Refusing)
            break;
        if (!LinkError) {
            ReplyWhole = signalled;
            break;
        }
        if (LineGone)
            break; // nothing more will come, and nobody is left to answer another try
        // Also after the last try: a late reply must not meet the next command either.
        DropLeftovers(port);
    }
    if (toldWaiting)
        Hooks.waiting(false);
    InTransaction = false;
    if (LinkError) {
        if (Refusing)
            Offline = true; // the program is closing: nothing to show
        else
            ShowLinkDown();
    }
}

void RefuseTransactions(bool refuse)
{
    Refusing = refuse;
    if (refuse) {
        LinkError = true;
        if (ReplyEvent)
            ReplyEvent->Set(); // ends a wait under way
    }
}

void CheckAck()
{
    if (LinkError)
        return;
    uint8_t ack = 0;
    CopyReply(&ack, 1);
    if (ack != 0x81) {
        LinkError = true;
        ReplyWhole = false;
        ShowLinkDown();
    }
}

std::string OpenFailureText(const std::string& device, int error)
{
    std::string text = device + ": " + std::strerror(error);
    if (error == EACCES)
        text += "（请将用户加入 dialout 组后重新登录）";
    return text;
}

std::string LinkOpenFailure()
{
    if (!CommF || CommF->FOpenError == 0)
        return {};
    return OpenFailureText(CommF->FOpenDevice, CommF->FOpenError);
}

void BoxLink::Comm32RxChar(SerialPort* sender, int32_t count)
{
    if (ReceiveBytes(sender, count))
        LatchedOutsideTransaction();
}

// The receive handler's work under RxLock; true when it latched the error.
bool BoxLink::ReceiveBytes(SerialPort* sender, int32_t count)
{
    std::lock_guard<std::mutex> lock(RxLock);
    if (RxDraining) {
        // Leftovers of a failed try: off the line, dropped, and the line not yet quiet.
        const int32_t n = sender->Read(StrayBuffer, std::clamp(count, 0, LinkBufferSize));
        if (n > 0)
            LastDroppedNs = NowNs();
        return false;
    }
    if (LinkError) {
        RxExpected = 0;
        RxCount = 0;
    }
    if (RxCount > RxResetMark)
        RxCount = 0;
    const int32_t expected = RxExpected;
    const int32_t at = RxCount;
    const int32_t want = std::max(0, std::min(count, LinkBufferSize - at));
    // What does not fit stays queued for the next event.
    const int32_t n = expected == 0 ? sender->Read(StrayBuffer, want) : sender->Read(RxBuffer + at, want);
    if (n > 0)
        RxCount = at + n;
    const bool latched = RxCount > expected || n < 0;
    if (latched)
        LinkError = true;
    if (expected == 0) {
        RxCount = 0; // nothing awaited: dropped, and the latch above is set
    } else if (RxCount == expected) {
        ReplyEvent->Set();
        RxExpected = 0;
        RxCount = 0;
    }
    return latched;
}

void BoxLink::Comm32Open(SerialPort* sender, int32_t, int32_t error)
{
    FOpenError = error;
    FOpenDevice = DevicePathOf(sender->DeviceName());
    if (FOpenDevice.empty())
        FOpenDevice = sender->DeviceName();
    if (error != 0) {
        LinkError = true;
        LatchedOutsideTransaction();
    }
}

void BoxLink::Comm32Break(SerialPort*)
{
    LinkError = true;
    LatchedOutsideTransaction();
}

void BoxLink::Comm32Error(SerialPort*, int32_t errors)
{
    if (errors & ceDeviceGone) {
        // A transaction waiting for its reply gives up at once instead of waiting out its
        // time-outs: the flag is set before the event, so a try that reset the event sees it.
        LineGone = true;
        LinkError = true;
        if (ReplyEvent)
            ReplyEvent->Set();
    }
    LinkError = true;
    LatchedOutsideTransaction();
}

BoxLink::BoxLink() : Comm32(new SerialPort)
{
    Comm32->OnOpen = [this](SerialPort* s, int32_t sub, int32_t err) { Comm32Open(s, sub, err); };
    Comm32->OnBreak = [this](SerialPort* s) { Comm32Break(s); };
    Comm32->OnError = [this](SerialPort* s, int32_t errors) { Comm32Error(s, errors); };
    Comm32->OnRxChar = [this](SerialPort* s, int32_t count) { Comm32RxChar(s, count); };
}

BoxLink::~BoxLink()
{
    delete Comm32; // closes the port and ends its event thread
}

void CloseLink()
{
    if (CommF && CommF->Comm32)
        CommF->Comm32->Close();
}

void OpenLink()
{
    // A thread inside a transaction (the capture thread) keeps the port until its exchange is
    // over: the port is never closed under it.
    std::lock_guard<std::recursive_mutex> lock(*LinkLock);
    ResetLink();
    if (Offline)
        return;
    SerialPort* port = CommF ? CommF->Comm32 : nullptr;
    if (PortOpened && port)
        port->Close();
    PortOpened = true;
    if (PortNumber > 4)
        PortNumber = 1;
    if (!port) {
        LinkError = true;
        ShowLinkDown();
        return;
    }
    port->SetDeviceName("COM" + std::to_string(PortNumber));
    port->SetBaudRate(cbr115200);
    port->SetParity(paNone);
    port->SetStopbits(sb10);
    port->SetDatabits(da8);
    port->Open(); // a failure shows as LinkError, set by Comm32Open
}

// ---- command routines -------------------------------------------------------------------------

void CmdIdentify()
{
    if (!GateOpen(Gate::Link))
        return;
    std::lock_guard<std::recursive_mutex> lock(*LinkLock);
    Compose(0x01);
    Transact(3, 5);
    if (ReplyArrived()) {
        uint8_t reply[5];
        CopyReply(reply, 5);
        ConnectedBoardModel = reply[1] == '1' ? BoardModel::VESKARO
                     : reply[1] == '2' ? BoardModel::TOLMERA
                                       : BoardModel::Unknown;
        BoardCode = reply[4];
    }
    if (Hooks.identified)
        Hooks.identified();
}

void CmdLinkStart()
{
    if (!GateOpen(Gate::Link))
        return;
    std::lock_guard<std::recursive_mutex> lock(*LinkLock);
    Compose(0x02);
    TxFrame[3] = 10;
    TxFrame[4] = 10;
    Transact(5, 1);
    CheckAck();
}

void DownloadConfig()
{
    if (!GateOpen(Gate::Link))
        return;
    std::lock_guard<std::recursive_mutex> lock(*LinkLock);
    int clk0, clk1;
    ClockItems(clk0, clk1);
    BuildConfigImage(Slots, DeviceMask, clk0, clk1, ConfigImage);
    Compose(0x03);
    std::memcpy(TxFrame + 3, ConfigImage, ConfigImageSize);
    Transact(3 + ConfigImageSize, 1);
    CheckAck();
}

void PollState()
{
    if (!GateOpen(Gate::Link))
        return;
    std::lock_guard<std::recursive_mutex> lock(*LinkLock);
    Compose(0x04);
    Transact(3, BoxStateSize);
    // A reply that did not arrive whole is not shown: BoxState keeps the last real state.
    if (ReplyArrived()) {
        CopyReply(BoxState, BoxStateSize);
        if (Hooks.stateReceived)
            Hooks.stateReceived();
    }
}

bool PollStateInto(uint8_t* state)
{
    if (!GateOpen(Gate::Link))
        return false;
    std::lock_guard<std::recursive_mutex> lock(*LinkLock);
    Compose(0x04);
    Transact(3, BoxStateSize);
    if (!ReplyArrived())
        return false;
    CopyReply(state, BoxStateSize);
    return true;
}

void SendKeys()
{
    if (!GateOpen(Gate::Link))
        return;
    std::lock_guard<std::recursive_mutex> lock(*LinkLock);
    Compose(0x06);
    std::memcpy(TxFrame + 3, KeyDrive, 8);
    Transact(11, 1);
}

void CmdClocks()
{
    if (!GateOpen(Gate::Link))
        return;
    std::lock_guard<std::recursive_mutex> lock(*LinkLock);
    int clk0, clk1;
    ClockItems(clk0, clk1);
    Compose(0x07);
    TxFrame[3] = static_cast<uint8_t>(clk0);
    TxFrame[4] = static_cast<uint8_t>(clk1);
    Transact(5, 1);
}

void CmdCaptureStart(uint8_t rateCode, uint8_t triggerMask, uint8_t triggerValue)
{
    if (!GateOpen(Gate::Link))
        return;
    std::lock_guard<std::recursive_mutex> lock(*LinkLock);
    Compose(0x08);
    TxFrame[3] = rateCode;
    TxFrame[4] = triggerMask;
    TxFrame[5] = triggerValue;
    Transact(6, 1);
}

bool CmdSampleBegin() { return SimpleCommand(0x09); }
bool CmdSampleEnd() { return SimpleCommand(0x0A); }

bool CmdSampleBlock() { return CmdSampleBlock(LASamples); }

bool CmdSampleBlock(uint8_t* page)
{
    if (!GateOpen(Gate::Link))
        return false;
    std::lock_guard<std::recursive_mutex> lock(*LinkLock);
    Compose(0x0B);
    Transact(3, BlockSize, TryPolicy::Once);
    // Only a whole reply goes into the page; the index moves on either way.
    const bool whole = ReplyArrived();
    if (whole && SampleIndex >= 0 && SampleIndex <= LAPageSize - BlockSize)
        CopyReply(page + SampleIndex, BlockSize);
    SampleIndex = Advance(SampleIndex, BlockSize);
    return whole;
}

bool CmdMemoryBegin()
{
    if (!GateOpen(Gate::Link))
        return false;
    std::lock_guard<std::recursive_mutex> lock(*LinkLock);
    MemoryIndex = 0;
    Compose(0x0C);
    Transact(3, 1);
    return ReplyArrived();
}

bool CmdMemoryEnd() { return SimpleCommand(0x0D); }

bool CmdMemoryBlockUp() { return CmdMemoryBlockUp(MemoryImage); }

bool CmdMemoryBlockUp(uint8_t* image)
{
    if (!GateOpen(Gate::Link))
        return false;
    std::lock_guard<std::recursive_mutex> lock(*LinkLock);
    Compose(0x0E);
    Transact(3, BlockSize, TryPolicy::Once);
    const bool whole = ReplyArrived();
    if (whole && MemoryIndex >= 0 && MemoryIndex <= MemorySize - BlockSize)
        CopyReply(image + MemoryIndex, BlockSize);
    MemoryIndex = Advance(MemoryIndex, BlockSize);
    return whole;
}

bool CmdMemoryBlockDown()
{
    if (!GateOpen(Gate::Link))
        return false;
    std::lock_guard<std::recursive_mutex> lock(*LinkLock);
    Compose(0x0F);
    if (MemoryIndex >= 0 && MemoryIndex <= MemorySize - BlockSize)
        std::memcpy(TxFrame + 3, MemoryImage + MemoryIndex, BlockSize);
    else
        std::memset(TxFrame + 3, 0, BlockSize); // past the image: nothing of it to send
    MemoryIndex = Advance(MemoryIndex, BlockSize);
    Transact(3 + BlockSize, 1, TryPolicy::Once);
    return ReplyArrived();
}

void CmdStop() { SimpleCommand(0x10); }

void StopBoard()
{
    CmdStop();
    BoardRunning = false;
    if (Hooks.boardStopped)
        Hooks.boardStopped();
}

namespace {

// True when the begin, every block and the end went through. After a failure the remaining
// commands return at once and the bar still runs to its end.
bool MemoryTransfer(const char* caption, const std::function<bool()>& block)
{
    constexpr int Blocks = MemorySize / BlockSize;
    if (Hooks.showProgress)
        Hooks.showProgress(Blocks, caption);
    MemoryIndex = 0;
    bool whole = CmdMemoryBegin();
    for (int k = 0; k < Blocks; ++k) {
        whole = block() && whole;
        if (Hooks.stepProgress)
            Hooks.stepProgress();
    }
    whole = CmdMemoryEnd() && whole;
    if (Hooks.hideProgress)
        Hooks.hideProgress();
    return whole;
}

} // namespace

bool MemoryUpload()
{
    // Into the scratch image first: the memory image changes only when all of it arrived.
    std::memcpy(MemoryScratch, MemoryImage, MemorySize);
    const bool whole = MemoryTransfer("上传存储器数据...", [] { return CmdMemoryBlockUp(MemoryScratch); });
    if (whole)
        std::memcpy(MemoryImage, MemoryScratch, MemorySize);
    return whole;
}

bool MemoryDownload()
{
    return MemoryTransfer("下传存储器数据...", [] { return CmdMemoryBlockDown(); });
}

// ---- configuration-board exchange (gate: port only) -------------------------------------------

void CmdConfigSelect(uint8_t value)
{
    if (!GateOpen(Gate::Port))
        return;
    std::lock_guard<std::recursive_mutex> lock(*LinkLock);
    Compose(0x31);
    TxFrame[3] = value;
    Transact(4, 1);
    CheckAck();
}

void CmdConfigAddress(uint32_t value)
{
    if (!GateOpen(Gate::Port))
        return;
    std::lock_guard<std::recursive_mutex> lock(*LinkLock);
    Compose(0x32);
    TxFrame[3] = static_cast<uint8_t>(value >> 24);
    TxFrame[4] = static_cast<uint8_t>(value >> 16);
    TxFrame[5] = static_cast<uint8_t>(value >> 8);
    TxFrame[6] = static_cast<uint8_t>(value);
    ConfigIndex = static_cast<int32_t>(value);
    Transact(7, 1);
    CheckAck();
}

namespace {
bool ConfigBlockInside(int32_t index)
{
    return index >= 0 && index <= ConfigBufferSize - ConfigBlockSize;
}
} // namespace

bool CmdConfigRead()
{
    if (!GateOpen(Gate::Port))
        return false;
    std::lock_guard<std::recursive_mutex> lock(*LinkLock);
    Compose(0x33);
    Transact(3, ConfigBlockSize, TryPolicy::Once);
    const bool whole = ReplyArrived();
    if (whole && ConfigBlockInside(ConfigIndex))
        CopyReply(ConfigBuffer + ConfigIndex, ConfigBlockSize);
    ConfigIndex = Advance(ConfigIndex, ConfigBlockSize);
    return whole;
}

bool CmdConfigWrite()
{
    if (!GateOpen(Gate::Port))
        return false;
    std::lock_guard<std::recursive_mutex> lock(*LinkLock);
    Compose(0x34);
    if (ConfigBlockInside(ConfigIndex))
        std::memcpy(TxFrame + 3, ConfigBuffer + ConfigIndex, ConfigBlockSize);
    else
        std::memset(TxFrame + 3, 0, ConfigBlockSize); // an address past the buffer: nothing to send
    ConfigIndex = Advance(ConfigIndex, ConfigBlockSize);
    Transact(3 + ConfigBlockSize, 1, TryPolicy::Once);
    CheckAck();
    return ReplyArrived();
}
