#include "link/capture_thread.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace {
template <typename... A>
void Call(const std::function<void(A...)>& event, A... args)
{
    if (event)
        event(args...);
}
} // namespace

std::string UploadPercentText(int block)
{
    return std::to_string(block * 100 / SampleBlocks) + "%";
}

CaptureThread::CaptureThread(BoxLink& link, uint8_t rateCode, uint8_t triggerMask, uint8_t triggerValue)
    : link_(link), rateCode_(rateCode), triggerMask_(triggerMask), triggerValue_(triggerValue),
      thread_([this] { execute(); })
{
}

CaptureThread::~CaptureThread()
{
    join();
}

void CaptureThread::join()
{
    if (thread_.joinable())
        thread_.join();
}

void CaptureThread::execute()
{
    const CaptureThreadEvents& events = link_.events_.capture;
    // The running flag is left alone: whatever the user or a link failure did to it meanwhile stands.
    Call<const std::string&>(events.caption, WaitCaption);
    Call<const std::string&>(events.buttonCaption, StopCaption);
    link_.captureStart(rateCode_, triggerMask_, triggerValue_);

    bool complete = false, linkLost = false;
    while (link_.captureRunning_ && !complete) {
        ++link_.capturePollPasses_;
        StateSnapshot state{};
        if (link_.pollStateQuietly(state)) {
            complete = state[11] != 0;
            Call<const StateSnapshot&>(events.state, state);
        } else if (link_.linkError_ || link_.offline_) {
            // The box is gone (or was never there): no reply will ever say the capture is
            // complete, so the wait ends now rather than when the user gives up.
            linkLost = true;
            break;
        } else {
            // No reply without the link down: do not spin a core meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(LinkDownPollPauseMs));
        }
    }
    link_.captureRunning_ = false;

    if (!link_.captureAbort_ && complete) {
        Call<const std::string&>(events.caption, UploadCaption);
        auto page = std::make_shared<CapturePage>();
        link_.setSampleIndex(0);
        // Whole only when the begin, every block and the end went through; each block has one
        // try, since a second try would be answered with the next block.
        bool whole = link_.sampleBegin();
        for (int i = 0; i < SampleBlocks; ++i) {
            whole = link_.sampleBlock(*page) && whole;
            Call<const std::string&>(events.buttonCaption, UploadPercentText(i));
        }
        whole = link_.sampleEnd() && whole;
        // Page 0 changes only when every block arrived whole; a failed upload leaves it as it was.
        if (whole)
            Call<std::shared_ptr<const CapturePage>, const CaptureStart&>(
                events.uploaded, page, CaptureStart{rateCode_, triggerMask_, triggerValue_});
        else
            linkLost = true;
    }
    // A stop by the user (or the program closing) is no failure, whatever it cut short.
    if (linkLost && !link_.captureAbort_)
        Call(events.failed);
    Call(events.finished);
    link_.captureAlive_ = false;
}

// ---- the link's side --------------------------------------------------------------------------

bool BoxLink::startCapture(uint8_t rateCode, uint8_t triggerMask, uint8_t triggerValue)
{
    CaptureLauncher launcher;
    {
        std::lock_guard<std::mutex> lock(captureLock_);
        if (captureAlive_)
            return false;
        // Cleared here, before the thread exists, so a stop pressed while 0x08 waits its turn
        // or is retried counts.
        captureAbort_ = false;
        captureRunning_ = true;
        captureAlive_ = true;
        launcher = captureLauncher_;
    }
    auto launch = [this, rateCode, triggerMask, triggerValue] {
        std::lock_guard<std::mutex> lock(captureLock_);
        captureThread_.reset(); // the previous thread has ended its body; this only joins it
        captureThread_ = std::make_unique<CaptureThread>(*this, rateCode, triggerMask, triggerValue);
    };
    if (!launcher) {
        launch();
        return true;
    }
    if (launcher(std::move(launch)))
        return true;
    // Refused (the program is closing): no thread will ever clear the flags.
    captureRunning_ = false;
    captureAlive_ = false;
    return false;
}

void BoxLink::setCaptureLauncher(CaptureLauncher launcher)
{
    std::lock_guard<std::mutex> lock(captureLock_);
    captureLauncher_ = std::move(launcher);
}

void BoxLink::stopCapture()
{
    captureRunning_ = false;
    captureAbort_ = true;
}

void BoxLink::endCapture()
{
    std::lock_guard<std::mutex> lock(captureLock_);
    stopCapture();
    if (!captureThread_)
        return;
    refuseTransactions(true);
    captureThread_.reset();
    refuseTransactions(false);
}
