#pragma once
// Link state, transactions and the board command routines. Qt-free, so ThreadSanitizer can judge it.
#include "base/manual_reset_event.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// ---- link state -------------------------------------------------------------------------------
extern std::atomic<bool> PortOpened;
extern std::atomic<bool> Offline;
extern std::atomic<bool> LinkError;
extern uint8_t PortNumber; // 1..4 for COM1..COM4

constexpr int LinkBufferSize = 8196;
extern uint8_t TxFrame[LinkBufferSize];
extern uint8_t RxBuffer[LinkBufferSize];

// Created at start-up before any window, released after the serial port has closed.
extern std::unique_ptr<ManualResetEvent> ReplyEvent; // manual reset, "READSIO"
extern std::unique_ptr<std::recursive_mutex> LinkLock;
void CreateLinkSync();
void ReleaseLinkSync();

// ---- the hidden owner of the serial port component and its handlers ---------------------------
class SerialPort;
class BoxLink {
public:
    BoxLink();
    ~BoxLink();
    BoxLink(const BoxLink&) = delete;
    BoxLink& operator=(const BoxLink&) = delete;
    SerialPort* Comm32 = nullptr; // created closed

    // Handlers bound to Comm32; they run on its event thread and never take LinkLock.
    void Comm32Open(SerialPort* sender, int32_t providerSubType, int32_t error);
    void Comm32Break(SerialPort* sender);
    void Comm32Error(SerialPort* sender, int32_t errors);
    void Comm32RxChar(SerialPort* sender, int32_t count);

    // The outcome of the last open (Comm32Open, on the thread that opened): errno value, device.
    int32_t FOpenError = 0;
    std::string FOpenDevice;

private:
    bool ReceiveBytes(SerialPort* sender, int32_t count);
};
extern BoxLink* CommF; // created in start-up order, after the settings dialogs
// Closes the serial port so its event thread has ended (start-up step before releasing the sync objects).
void CloseLink();
void OpenLink();
void ResetLink();

// ---- transactions -----------------------------------------------------------------------------
constexpr unsigned ReplyTimeoutMs = 2888;
constexpr unsigned BusyNoticeMs = 250;
constexpr int TransactTries = 3;
// After a failed try, whatever still arrives is dropped until the line has been quiet this long
// (at most DrainLimitMs), so a reply that comes just after the time-out cannot pass for the
// reply to the next request.
constexpr unsigned DrainQuietMs = 250;
constexpr unsigned DrainLimitMs = 2000;
// The waits of a transaction. The box fixes them; only the link's fuzzer shortens them, so it
// can try many broken replies a second. Set before the link is used, never while it runs.
struct LinkTimings {
    unsigned replyMs = ReplyTimeoutMs;
    unsigned busyNoticeMs = BusyNoticeMs;
    unsigned drainQuietMs = DrainQuietMs;
    unsigned drainLimitMs = DrainLimitMs;
};
extern LinkTimings ActiveLinkTimings;
// Reply bytes received so far and the length awaited (0: nothing awaited). Shared with the
// receive handler on the serial event thread.
extern std::atomic<int32_t> RxCount;
extern std::atomic<int32_t> RxExpected;

// How a transaction may recover from a failed try.
//   Retry: up to TransactTries tries, for commands the box may take twice.
//   Once:  a single try. The box moves its own block position on every block request (0x0B,
//          0x0E, 0x0F, 0x33, 0x34), so a second try of block k would be answered with block k+1
//          (or store block k at k+1) and shift every later block. A failed try fails the
//          transaction: the error is latched and the link shown down.
//
// Block transfers (the memory transfers here, the capture upload, the configuration-board
// exchange) use this as follows:
//   - the block routines below run their transaction with TryPolicy::Once and return true only
//     when their block went through whole (reply complete, acknowledged where the command is);
//   - the transfer is whole only when its begin, every block and its end returned true; on the
//     first false the link is latched and every later command of the transfer is a no-op;
//   - an upload lands in a buffer of its own and is copied to where the program shows it only
//     when the whole transfer arrived, so a failed upload leaves the shown data as it was;
//   - the caller tells the user (the link down shows by itself through Hooks.setLinkDown).
enum class TryPolicy : uint8_t { Retry, Once };

// Sends TxFrame[0..frameLength-1] and waits for replyLength bytes in RxBuffer (caller holds
// LinkLock). The outcome is LinkError.
void Transact(uint16_t frameLength, uint16_t replyLength, TryPolicy policy = TryPolicy::Retry);
// True when the last Transact ended with its reply complete and no error: only then do the
// command routines take data out of RxBuffer.
bool ReplyArrived();
// Copies n bytes from the start of RxBuffer, safe against the receive handler.
void CopyReply(uint8_t* dest, int n);
void CheckAck();
// Program close: while set, a transaction under way fails at once and later ones fail without
// sending, so a capture thread can be joined without waiting out time-outs.
void RefuseTransactions(bool refuse);

// Why the last OpenLink could not open the port: "device: reason" (empty when it opened, or
// when no open was tried). A permission error names the dialout group.
std::string LinkOpenFailure();
// The text of LinkOpenFailure for a device path (or, when it has none, the port's name) and an
// errno value.
std::string OpenFailureText(const std::string& device, int error);

// ---- board state ------------------------------------------------------------------------------
enum class BoardModel : uint16_t { Unknown = 0, VESKARO = 1, TOLMERA = 2 };
extern std::atomic<BoardModel> ConnectedBoardModel;
extern std::atomic<uint8_t> BoardCode;
extern std::atomic<bool> BoardRunning;

// ---- hooks the shell wires up -----------------------------------------------------------------
// Called from the thread that ran the command; the shell posts GUI work to the GUI thread and
// never makes the caller wait for it while LinkLock is held.
struct LinkHooks {
    std::function<void()> identified;       // after identify: board name, IO pin view, diagram, devices
    std::function<void()> stateReceived;    // after a status reply was copied into BoxState
    // The link went down (true): a failed transaction, or a failure outside one (stray bytes, a
    // refused acknowledgement, a line error, the device gone). Called once per connection, maybe
    // from the serial event thread: post the display, never wait for it.
    std::function<void(bool)> setLinkDown;
    std::function<void()> boardStopped;     // StopBoard: release the start/pause button
    std::function<void(int&, int&)> clockItems; // current CLK0 / CLK1 item indexes
    std::function<void(int, const std::string&)> showProgress;
    std::function<void()> stepProgress;
    std::function<void()> hideProgress;
    // A reply is taking longer than a box that answers ever takes (true), and the wait is over
    // (false); the GUI shows the wait cursor meanwhile.
    std::function<void(bool)> waiting;
};
extern LinkHooks Hooks;

// ---- command routines -------------------------------------------------------------------------
void CmdIdentify();     // 0x01
void CmdLinkStart();    // 0x02
void DownloadConfig();  // 0x03
void PollState();       // 0x04
void SendKeys();        // 0x06
void CmdClocks();       // 0x07
void CmdStop();         // 0x10
// Logic-analyser capture commands (the capture thread runs the sequence). The begin, end and
// block routines return true when their command went through (see Block transfers above).
void CmdCaptureStart(uint8_t rateCode, uint8_t triggerMask, uint8_t triggerValue); // 0x08
bool CmdSampleBegin();  // 0x09
bool CmdSampleEnd();    // 0x0A
// 0x0B: 128 samples into a page of LAPageSize bytes (LASamples page 0 without one) at
// SampleIndex, which advances by 128 whatever the outcome.
bool CmdSampleBlock();
bool CmdSampleBlock(uint8_t* page);
// The capture thread's status poll: the reply into the caller's buffer, true only when it
// arrived whole. It leaves BoxState to the GUI thread.
bool PollStateInto(uint8_t* state);
// Memory transfer commands, used by MemoryUpload and MemoryDownload.
bool CmdMemoryBegin();     // 0x0C, sets MemoryIndex to 0
bool CmdMemoryEnd();       // 0x0D
// 0x0E: 128 bytes into an image of MemorySize bytes (MemoryImage without one) at MemoryIndex.
bool CmdMemoryBlockUp();
bool CmdMemoryBlockUp(uint8_t* image);
bool CmdMemoryBlockDown(); // 0x0F: 128 bytes of MemoryImage from MemoryIndex
void StopBoard();
// The whole memory image up or down under the progress dialog; true when every block went
// through. A failed upload leaves MemoryImage as it was.
bool MemoryUpload();
bool MemoryDownload();
// Configuration-board exchange commands (gate: port only).
void CmdConfigSelect(uint8_t value); // 0x31
void CmdConfigAddress(uint32_t value); // 0x32
bool CmdConfigRead();                // 0x33, true when its block arrived whole
bool CmdConfigWrite();               // 0x34, true when its block was acknowledged
constexpr int ConfigBufferSize = 200000;
extern uint8_t ConfigBuffer[ConfigBufferSize];
extern int32_t ConfigIndex, MemoryIndex, SampleIndex;
