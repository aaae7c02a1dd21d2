// Placeholder so the rest of the program builds; the serial link replaces it.
#include "link/UCommF.h"

// The link starts closed and offline with no error latched, and the board Unknown and not running.
std::atomic<bool> PortOpened{false};
std::atomic<bool> Offline{true};
std::atomic<bool> LinkError{false};
uint8_t PortNumber = 1;
uint8_t TxFrame[LinkBufferSize]{};
uint8_t RxBuffer[LinkBufferSize]{};
std::unique_ptr<ManualResetEvent> ReplyEvent;
std::unique_ptr<std::recursive_mutex> LinkLock;
std::atomic<TBoardModel> BoardModel{TBoardModel::Unknown};
std::atomic<uint8_t> BoardCode{0};
std::atomic<bool> BoardRunning{false};
LinkHooks Hooks;

void CreateLinkSync()
{
    // The event and the recursive lock are both made here and live until ReleaseLinkSync.
    ReplyEvent = std::make_unique<ManualResetEvent>("READSIO", false);
    LinkLock = std::make_unique<std::recursive_mutex>();
}
void ReleaseLinkSync()
{
    // Released in the reverse order of creation.
    LinkLock.reset();
    ReplyEvent.reset();
}
void CmdIdentify() {}
void CmdLinkStart() {}
void DownloadConfig() {}
void PollState() {}
void SendKeys() {}
void CmdClocks() {}
void CmdStop() {}
void StopBoard()
{
    // The stop command goes first; BoardRunning then clears and the shell hears of it through
    // boardStopped, when that hook is set.
    CmdStop();
    BoardRunning = false;
    if (Hooks.boardStopped)
        Hooks.boardStopped();
}
void MemoryUpload() {}
void MemoryDownload() {}

TCommF* CommF = nullptr;
TCommF::TCommF() = default;
TCommF::~TCommF() = default;
void CloseLink() {}
void OpenLink() {}
void ResetLink() {}
void CmdConfigSelect(uint8_t) {}
void CmdConfigAddress(uint32_t) {}
void CmdConfigRead() {}
void CmdConfigWrite() {}
uint8_t ConfigBuffer[ConfigBufferSize]{};
int32_t ConfigIndex = 0, MemoryIndex = 0, SampleIndex = 0;
