#pragma once
// Link state, transactions and the board command routines. Qt-free, so ThreadSanitizer can judge it.
#include "common/manual_reset_event.h"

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
class TComm32;
class TCommF {
public:
    TCommF();
    ~TCommF();
    TCommF(const TCommF&) = delete;
    TCommF& operator=(const TCommF&) = delete;
    TComm32* Comm32 = nullptr; // created closed

    // Handlers bound to Comm32; they run on its event thread and never take LinkLock.
    void Comm32Open(TComm32* sender, int32_t providerSubType, int32_t error);
    void Comm32Break(TComm32* sender);
    void Comm32Error(TComm32* sender, int32_t errors);
    void Comm32RxChar(TComm32* sender, int32_t count);
};
extern TCommF* CommF; // created in start-up order, after the settings dialogs
// Closes the serial port so its event thread has ended (start-up step before releasing the sync objects).
void CloseLink();
void OpenLink();
void ResetLink();

// ---- transactions -----------------------------------------------------------------------------
constexpr unsigned ReplyTimeoutMs = 2888;
constexpr unsigned BusyNoticeMs = 250;
constexpr int TransactTries = 3;
// Reply bytes received so far and the length awaited (0: nothing awaited). Shared with the
// receive handler on the serial event thread.
extern std::atomic<int32_t> RxCount;
extern std::atomic<int32_t> RxExpected;
// Sends TxFrame[0..frameLength-1] and waits for replyLength bytes in RxBuffer (caller holds
// LinkLock). The outcome is LinkError.
void Transact(uint16_t frameLength, uint16_t replyLength);
// True when the last Transact ended with its reply complete and no error: only then do the
// command routines take data out of RxBuffer.
bool ReplyArrived();
// Copies n bytes from the start of RxBuffer, safe against the receive handler.
void CopyReply(uint8_t* dest, int n);
void CheckAck();

// ---- board state ------------------------------------------------------------------------------
enum class TBoardModel : uint16_t { Unknown = 0, VESKARO = 1, TOLMERA = 2 };
extern std::atomic<TBoardModel> BoardModel;
extern std::atomic<uint8_t> BoardCode;
extern std::atomic<bool> BoardRunning;

// ---- hooks the shell wires up -----------------------------------------------------------------
// Called from the thread that ran the command; the shell posts GUI work to the GUI thread and
// never makes the caller wait for it while LinkLock is held.
struct LinkHooks {
    std::function<void()> identified;       // after identify: board name, IO pin view, diagram, devices
    std::function<void()> stateReceived;    // after a status reply was copied into BoxState
    std::function<void(bool)> setLinkDown;  // after a failed transaction (true)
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
// Logic-analyser capture commands (the capture thread runs the sequence).
void CmdCaptureStart(uint8_t rateCode, uint8_t triggerMask, uint8_t triggerValue); // 0x08
void CmdSampleBegin();  // 0x09
void CmdSampleEnd();    // 0x0A
void CmdSampleBlock();  // 0x0B: 128 samples into LASamples page 0 at SampleIndex
// Memory transfer commands, used by MemoryUpload and MemoryDownload.
void CmdMemoryBegin();     // 0x0C, sets MemoryIndex to 0
void CmdMemoryEnd();       // 0x0D
void CmdMemoryBlockUp();   // 0x0E: 128 bytes into MemoryImage at MemoryIndex
void CmdMemoryBlockDown(); // 0x0F: 128 bytes of MemoryImage from MemoryIndex
void StopBoard();
void MemoryUpload();
void MemoryDownload();
// Configuration-board exchange commands (gate: port only).
void CmdConfigSelect(uint8_t value); // 0x31
void CmdConfigAddress(uint32_t value); // 0x32
void CmdConfigRead();                // 0x33
void CmdConfigWrite();               // 0x34
constexpr int ConfigBufferSize = 200000;
extern uint8_t ConfigBuffer[ConfigBufferSize];
extern int32_t ConfigIndex, MemoryIndex, SampleIndex;
