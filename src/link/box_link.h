#pragma once
// The link to the box: one object that owns the serial port, the request/reply transactions, the
// board commands and the logic-analyser capture thread. Qt-free, so ThreadSanitizer can judge it;
// it includes nothing above base/, so its commands take what they send or fill as spans whose
// sizes are part of their type.
#include "base/manual_reset_event.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

class SerialPort;
class CaptureThread;

// ---- what the commands exchange ---------------------------------------------------------------
inline constexpr std::size_t BoxStateBytes = 21;      // a status reply (0x04)
inline constexpr std::size_t KeyDriveBytes = 8;       // the key levels (0x06)
inline constexpr std::size_t ConfigImageBytes = 134;  // the configuration image (0x03)
inline constexpr std::size_t MemoryBytes = 32768;     // the box's memory (0x0E, 0x0F)
inline constexpr std::size_t SamplePageBytes = 32768; // one capture of the logic analyser (0x0B)
inline constexpr int ConfigBufferSize = 200000;       // the configuration-board exchange (0x33, 0x34)
inline constexpr int LinkBufferSize = 8196;

using StateSnapshot = std::array<uint8_t, BoxStateBytes>;
using CapturePage = std::array<uint8_t, SamplePageBytes>;

// ---- timings ----------------------------------------------------------------------------------
constexpr unsigned ReplyTimeoutMs = 2888;
constexpr unsigned BusyNoticeMs = 250;
constexpr int TransactTries = 3;
// After a failed try, whatever still arrives is dropped until the line has been quiet this long
// (at most DrainLimitMs), so a reply that comes just after the time-out cannot pass for the
// reply to the next request.
constexpr unsigned DrainQuietMs = 250;
constexpr unsigned DrainLimitMs = 2000;
// The waits of a transaction. The box fixes them (the defaults); only the fuzzer and long
// exerciser runs shorten them, so broken replies cost milliseconds.
struct LinkTimings {
    unsigned replyMs = ReplyTimeoutMs;
    unsigned busyNoticeMs = BusyNoticeMs;
    unsigned drainQuietMs = DrainQuietMs;
    unsigned drainLimitMs = DrainLimitMs;
};

// How a transaction may recover from a failed try.
//   Retry: up to TransactTries tries, for commands the box may take twice.
//   Once:  a single try. The box moves its own block position on every block request (0x0B,
//          0x0E, 0x0F, 0x33, 0x34), so a second try of block k would be answered with block k+1
//          (or store block k at k+1) and shift every later block. A failed try fails the
//          transaction: the error is latched and the link shown down.
//
// Block transfers (the memory transfers, the capture upload, the configuration-board exchange)
// use this as follows:
//   - the block commands run their transaction with TryPolicy::Once and return true only when
//     their block went through whole (reply complete, acknowledged where the command is);
//   - the transfer is whole only when its begin, every block and its end returned true; on the
//     first false the link is latched and every later command of the transfer is a no-op;
//   - an upload lands in a buffer of its own and is copied to where the program shows it only
//     when the whole transfer arrived, so a failed upload leaves the shown data as it was;
//   - the caller tells the user (the link down shows by itself through LinkEvents::linkDown).
enum class TryPolicy : uint8_t { Retry, Once };

enum class BoardModel : uint16_t { Unknown = 0, VESKARO = 1, TOLMERA = 2 };

// ---- what the link reports --------------------------------------------------------------------
// How a capture was started: the three bytes of 0x08. They travel with its samples, so what
// shows them never has to remember them.
struct CaptureStart {
    uint8_t rateCode = 0, triggerMask = 0, triggerValue = 0;
};

// Called on the capture thread; the GUI side posts the work and never makes the thread wait.
struct CaptureThreadEvents {
    std::function<void(const std::string&)> caption;       // wait dialog caption
    std::function<void(const std::string&)> buttonCaption; // its button
    std::function<void(const StateSnapshot&)> state;       // each status reply while polling
    // All 256 blocks arrived whole, with how the capture was started; the GUI copies them into
    // page 0, takes the settings and repaints.
    std::function<void(std::shared_ptr<const CapturePage>, const CaptureStart&)> uploaded;
    // The capture ended without samples because the link went down, while it waited or during
    // the upload (not raised for a stop). Comes just before finished.
    std::function<void()> failed;
    std::function<void()> finished; // hide the dialog; the body ends
};

// Called from the thread that ran the command; the program posts GUI work to the GUI thread and
// never makes the caller wait for it while the link lock is held.
struct LinkEvents {
    std::function<void()> identified;    // after identify: board name, IO pin view, diagram, devices
    // After pollState copied a status reply into its state; the reply, for the GUI to show.
    std::function<void(const StateSnapshot&)> stateReceived;
    // The link went down (true): a failed transaction, or a failure outside one (stray bytes, a
    // refused acknowledgement, a line error, the device gone). Called once per connection, maybe
    // from the serial event thread: post the display, never wait for it.
    std::function<void(bool)> linkDown;
    std::function<void()> boardStopped; // stopBoard: release the start/pause button
    std::function<void(int, const std::string&)> showProgress;
    std::function<void()> stepProgress;
    std::function<void()> hideProgress;
    // A reply is taking longer than a box that answers ever takes (true), and the wait is over
    // (false); the GUI shows the wait cursor meanwhile.
    std::function<void(bool)> waiting;
    CaptureThreadEvents capture;
};

// The text of an open failure for a device path (or, when it has none, the port's name) and an
// errno value. A permission error names the dialout group.
std::string OpenFailureText(const std::string& device, int error);

class BoxLink {
public:
    explicit BoxLink(LinkEvents events = {}, LinkTimings timings = {});
    // Ends a capture (its pending transactions fail at once), then closes the port.
    ~BoxLink();
    BoxLink(const BoxLink&) = delete;
    BoxLink& operator=(const BoxLink&) = delete;

    const LinkEvents& events() const { return events_; }
    const LinkTimings& timings() const { return timings_; }
    SerialPort& port() { return *port_; }

    // ---- connection ---------------------------------------------------------------------------
    // Opens COM<portNumber> (or the device path) at 115200 8N1 unless offline; a failure latches the error. A thread
    // inside a transaction (the capture thread) keeps the port until its exchange is over.
    void open();
    // Closes the port, so its event thread has ended.
    void close();
    // Clears the latch and the receive state (a connect does this first).
    void reset();
    // Why the last open could not open the port: "device: reason" (empty when it opened, or when
    // no open was tried).
    std::string openFailure() const;

    // The state a connect and the panel judge. Offline: the user has not connected (or the link
    // went down); the latch: the last transaction or a handler failed. The setters are for the
    // panel and for tests standing in for a failure.
    bool portOpened() const { return portOpened_; }
    bool offline() const { return offline_; }
    void setOffline(bool offline) { offline_ = offline; }
    bool linkError() const { return linkError_; }
    void setLinkError(bool latched) { linkError_ = latched; }
    // 1..4 for COM1..COM4 (chosen on the GUI thread, read by open on the link thread).
    uint8_t portNumber() const { return portNumber_; }
    void setPortNumber(uint8_t n) { portNumber_ = n; }
    // A device to open instead of COM<portNumber> (a found adapter); empty: COM<portNumber>.
    std::string devicePath() const
    {
        std::lock_guard<std::mutex> lock(devicePathLock_);
        return devicePath_;
    }
    void setDevicePath(std::string path)
    {
        std::lock_guard<std::mutex> lock(devicePathLock_);
        devicePath_ = std::move(path);
    }
    // The device vanished under the open port (adapter unplugged); cleared by the next open.
    bool deviceGone() const { return lineGone_; }

    // What identify read, and whether the experiment runs (the poll and the keys go out).
    BoardModel boardModel() const { return boardModel_; }
    uint8_t boardCode() const { return boardCode_; }
    bool boardRunning() const { return boardRunning_; }
    void setBoardRunning(bool running) { boardRunning_ = running; }

    // True when the last transaction ended with its reply complete and no error.
    bool replyArrived() const { return replyWhole_; }
    // Tries sent again after a failed one, so far (diagnostics: whether a fault was met by a retry).
    long retries() const { return retries_; }

    // ---- board commands -----------------------------------------------------------------------
    void identify();  // 0x01
    void linkStart(); // 0x02
    void downloadConfig(std::span<const uint8_t, ConfigImageBytes> image); // 0x03
    // 0x04: the reply into state and stateReceived, only when it arrived whole (a reply that did
    // not is not shown: state keeps the last real one). True when it arrived whole.
    bool pollState(std::span<uint8_t, BoxStateBytes> state);
    void sendKeys(std::span<const uint8_t, KeyDriveBytes> keys); // 0x06
    void setClocks(int clk0, int clk1);                          // 0x07, the clock items
    void stop();                                                 // 0x10
    // 0x10, then not running and boardStopped, even when nothing could be sent.
    void stopBoard();

    // Logic-analyser commands (the capture thread runs the sequence). The begin, end and block
    // commands return true when their command went through (see Block transfers above).
    void captureStart(uint8_t rateCode, uint8_t triggerMask, uint8_t triggerValue); // 0x08
    bool sampleBegin(); // 0x09
    bool sampleEnd();   // 0x0A
    // 0x0B: 128 samples into page at the sample index, which advances by 128 whatever the outcome.
    bool sampleBlock(std::span<uint8_t, SamplePageBytes> page);

    // Memory transfer commands, used by memoryUpload and memoryDownload.
    bool memoryBegin(); // 0x0C, the memory index to 0
    bool memoryEnd();   // 0x0D
    // 0x0E: 128 bytes into image at the memory index; 0x0F: 128 bytes of image from it.
    bool memoryBlockUp(std::span<uint8_t, MemoryBytes> image);
    bool memoryBlockDown(std::span<const uint8_t, MemoryBytes> image);
    // The whole memory up or down under the progress events; true when every block went
    // through. A failed upload leaves image as it was. When cancelled() turns true the transfer
    // ends between two blocks (with its end command, so the box leaves the transfer) and is not
    // whole.
    using Cancelled = std::function<bool()>;
    bool memoryUpload(std::span<uint8_t, MemoryBytes> image, const Cancelled& cancelled = {});
    bool memoryDownload(std::span<const uint8_t, MemoryBytes> image, const Cancelled& cancelled = {});

    // Configuration-board exchange (gate: port only), on the link's own buffer.
    void configSelect(uint8_t value);   // 0x31
    void configAddress(uint32_t value); // 0x32, also the configuration index
    bool configRead();                  // 0x33, true when its block arrived whole
    bool configWrite();                 // 0x34, true when its block was acknowledged
    std::span<uint8_t, ConfigBufferSize> configBuffer()
    {
        return std::span<uint8_t, ConfigBufferSize>(configBuffer_.data(), ConfigBufferSize);
    }

    // Transfer positions (the GUI thread's, or the capture thread's while it uploads).
    int32_t sampleIndex() const { return sampleIndex_; }
    void setSampleIndex(int32_t i) { sampleIndex_ = i; }
    int32_t memoryIndex() const { return memoryIndex_; }
    void setMemoryIndex(int32_t i) { memoryIndex_ = i; }
    int32_t configIndex() const { return configIndex_; }
    void setConfigIndex(int32_t i) { configIndex_ = i; }

    // ---- the capture thread -------------------------------------------------------------------
    // Starts a capture unless a capture thread is alive (false then): clears the abort flag, sets
    // the running and alive flags, and starts a thread with its own copy of the three bytes of 0x08
    // (through the launcher when one is set; false when it refused).
    bool startCapture(uint8_t rateCode, uint8_t triggerMask, uint8_t triggerValue);
    // Runs the start of the capture thread in its turn among the other requests, so a clock,
    // start or configuration image asked for before the capture reaches the box before its 0x08;
    // false when it will never run it. Without one the thread starts at once. The link thread
    // sets itself here while it runs.
    using CaptureLauncher = std::function<bool(std::function<void()> launch)>;
    void setCaptureLauncher(CaptureLauncher launcher);
    // The stop button: ends the polling; an upload already under way runs to its end.
    void stopCapture();
    // Program close: stop, make pending and later transactions fail at once, join the thread.
    // The link stays latched until the next connect.
    void endCapture();
    // From the start of a capture until its thread body has ended. Start is refused while it is
    // set, and the diagram's status poll and key sending stand aside.
    bool captureAlive() const { return captureAlive_; }
    // The user stopped the capture: no upload.
    bool captureAborted() const { return captureAbort_; }
    // Passes of the polling loop so far (diagnostics: the loop must not spin with the link down).
    long capturePollPasses() const { return capturePollPasses_; }

    // While on (a program close, or a connect the user gave up on), a transaction under way fails
    // at once and later ones fail without sending; the link is left latched. Calls nest: each on
    // is lifted by one off.
    void refuseTransactions(bool refuse);

    // ---- the port's handlers ------------------------------------------------------------------
    // Raised on the port's event thread; they never take the link lock. Public so that tests can
    // stand in for a driver whose line errors and breaks a pseudo-terminal cannot produce.
    void portBreak();
    void portError(int32_t errors);

private:
    friend class CaptureThread;
    enum class Gate { Link, Port };

    bool gateOpen(Gate gate) const;
    void showLinkDown();
    void latchedOutsideTransaction();
    void dropLeftovers();
    void compose(uint8_t code);
    bool simpleCommand(uint8_t code);
    // Sends the frame's first frameLength bytes and waits for replyLength bytes (caller holds
    // the link lock). The outcome is the latch.
    void transact(uint16_t frameLength, uint16_t replyLength, TryPolicy policy = TryPolicy::Retry);
    // Copies n bytes from the start of the reply, safe against the receive handler.
    void copyReply(uint8_t* dest, int n);
    void checkAck();
    // The capture thread's status poll: the reply into state, true only when it arrived whole.
    // It leaves the shown state and stateReceived to the GUI thread.
    bool pollStateQuietly(std::span<uint8_t, BoxStateBytes> state);
    bool memoryTransfer(const char* caption, const std::function<bool()>& block, const Cancelled& cancelled);
    void portOpen(int32_t error);
    void portRxChar(int32_t count);
    bool receiveBytes(int32_t count);

    // Member order is shut-down order read backwards: the capture thread goes first (joined),
    // then the port (its event thread ends), and only then what either of them touches.
    const LinkTimings timings_;
    const LinkEvents events_;

    std::atomic<bool> portOpened_{false};
    std::atomic<bool> offline_{true};
    std::atomic<bool> linkError_{false};
    std::atomic<uint8_t> portNumber_{1};
    // Chosen on the GUI thread, read by open on the link thread.
    mutable std::mutex devicePathLock_;
    std::string devicePath_;
    std::atomic<BoardModel> boardModel_{BoardModel::Unknown};
    std::atomic<uint8_t> boardCode_{0};
    std::atomic<bool> boardRunning_{false};

    // Guards the reply buffer, rxCount_, rxExpected_ and rxDraining_ between the receive handler
    // and the thread inside a transaction. Its own lock: the handler must never wait for the
    // link lock.
    std::mutex rxLock_;
    uint8_t txFrame_[LinkBufferSize]{};
    uint8_t rxBuffer_[LinkBufferSize]{};
    // Bytes that arrive while nothing is awaited land here, so they cannot overwrite a reply that
    // a command is still copying out of the reply buffer.
    uint8_t strayBuffer_[LinkBufferSize]{};
    // Reply bytes received so far and the length awaited (0: nothing awaited).
    std::atomic<int32_t> rxCount_{0};
    std::atomic<int32_t> rxExpected_{0};
    std::atomic<bool> replyWhole_{false};
    // Set while transact runs its tries: a latch set meanwhile is that transaction's to judge
    // (it may try again), not a failure to show at once.
    std::atomic<bool> inTransaction_{false};
    // Set while the leftovers of a failed try are being dropped (under rxLock_).
    bool rxDraining_ = false;
    std::atomic<int64_t> lastDroppedNs_{0};
    // The device has vanished (adapter unplugged, far end closed): no try can reach the box now.
    std::atomic<bool> lineGone_{false};
    // How many refuseTransactions(true) are in force: transactions fail at once while it is not 0.
    std::atomic<int> refusing_{0};
    ManualResetEvent replyEvent_{"READSIO", false};
    std::recursive_mutex linkLock_;

    std::vector<uint8_t> configBuffer_ = std::vector<uint8_t>(ConfigBufferSize);
    // Where an upload lands until the whole transfer has arrived.
    std::vector<uint8_t> memoryScratch_ = std::vector<uint8_t>(MemoryBytes);
    int32_t configIndex_ = 0, memoryIndex_ = 0, sampleIndex_ = 0;

    // The outcome of the last open (on the thread that opened): errno value, device.
    int32_t openError_ = 0;
    std::string openDevice_;

    // Created closed; its handlers run on its event thread.
    std::unique_ptr<SerialPort> port_;

    // Polling may go on (cleared by the thread when its polling ends and by the stop button).
    std::atomic<bool> captureRunning_{false};
    // The user stopped the capture: no upload. Cleared before a thread starts.
    std::atomic<bool> captureAbort_{false};
    std::atomic<bool> captureAlive_{false};
    std::atomic<long> capturePollPasses_{0};
    std::atomic<long> retries_{0};
    std::mutex captureLock_; // guards captureThread_ and captureLauncher_
    CaptureLauncher captureLauncher_;
    std::unique_ptr<CaptureThread> captureThread_;
};
