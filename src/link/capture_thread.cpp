#include "link/capture_thread.h"

#include "link/box_link.h"

#include <chrono>
#include <cstring>
#include <mutex>

std::atomic<bool> CaptureRunning{false};
std::atomic<bool> CaptureAbort{false};
std::atomic<bool> CaptureThreadAlive{false};
std::atomic<long> CapturePollPasses{0};
CaptureThreadEvents CaptureHooks;

namespace {
std::mutex ThreadLock; // guards Current (GUI thread and tests)
std::unique_ptr<CaptureThread> Current;

template <typename... A>
void Call(const std::function<void(A...)>& hook, A... args)
{
    if (hook)
        hook(args...);
}
} // namespace

std::string UploadPercentText(int block)
{
    return std::to_string(block * 100 / SampleBlocks) + "%";
}

CaptureThread::CaptureThread(CaptureSettings settings) : FSettings(settings), FThread([this] { Execute(); }) {}

CaptureThread::~CaptureThread()
{
    Join();
}

void CaptureThread::Join()
{
    if (FThread.joinable())
        FThread.join();
}

void CaptureThread::Execute()
{
    // BoardRunning is left alone: whatever the user or a link failure did to it meanwhile stands.
    Call<const std::string&>(CaptureHooks.caption, WaitCaption);
    Call<const std::string&>(CaptureHooks.buttonCaption, StopCaption);
    CmdCaptureStart(FSettings.rateCode, FSettings.mask, FSettings.value);

    bool complete = false;
    while (CaptureRunning && !complete) {
        ++CapturePollPasses;
        StateSnapshot state{};
        if (PollStateInto(state.data())) {
            complete = state[11] != 0;
            Call<const StateSnapshot&>(CaptureHooks.state, state);
        } else {
            // No reply (link down or latched): do not spin a core while the user decides.
            std::this_thread::sleep_for(std::chrono::milliseconds(LinkDownPollPauseMs));
        }
    }
    CaptureRunning = false;

    if (!CaptureAbort && complete) {
        Call<const std::string&>(CaptureHooks.caption, UploadCaption);
        auto page = std::make_shared<CapturePage>();
        SampleIndex = 0;
        // Whole only when the begin, every block and the end went through; each block has one
        // try, since a second try would be answered with the next block.
        bool whole = CmdSampleBegin();
        for (int i = 0; i < SampleBlocks; ++i) {
            whole = CmdSampleBlock(page->data()) && whole;
            Call<const std::string&>(CaptureHooks.buttonCaption, UploadPercentText(i));
        }
        whole = CmdSampleEnd() && whole;
        // Page 0 changes only when every block arrived whole; a failed upload leaves it as it was.
        if (whole)
            Call<std::shared_ptr<const CapturePage>>(CaptureHooks.uploaded, page);
    }
    Call(CaptureHooks.finished);
    CaptureThreadAlive = false;
}

bool StartCaptureThread(CaptureSettings settings)
{
    std::lock_guard<std::mutex> lock(ThreadLock);
    if (CaptureThreadAlive)
        return false;
    Current.reset(); // the previous thread has ended its body; this only joins it
    // Cleared here, before the thread exists, so a stop pressed while 0x08 is retried counts.
    CaptureAbort = false;
    CaptureRunning = true;
    CaptureThreadAlive = true;
    Current = std::make_unique<CaptureThread>(settings);
    return true;
}

void StopCapture()
{
    CaptureRunning = false;
    CaptureAbort = true;
}

void EndCapture()
{
    std::lock_guard<std::mutex> lock(ThreadLock);
    StopCapture();
    if (!Current)
        return;
    RefuseTransactions(true);
    Current.reset();
    RefuseTransactions(false);
}
