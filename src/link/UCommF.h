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
};
extern TCommF* CommF; // created in start-up order, after the settings dialogs
// Closes the serial port so its event thread has ended (start-up step before releasing the sync objects).
void CloseLink();
void OpenLink();
void ResetLink();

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
