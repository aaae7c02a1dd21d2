#pragma once
// The logic-analyser capture thread: arms the box, polls until the capture is complete or
// stopped, and uploads the samples into a buffer of its own. Qt-free; it reports through hooks.
#include "analyser/sample_store.h"
#include "analyser/trigger.h"
#include "board/box_state.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// Polling may go on (cleared by the thread when its polling ends and by the stop button).
extern std::atomic<bool> CaptureRunning;
// The user stopped the capture: no upload. Cleared on the GUI thread before a thread starts.
extern std::atomic<bool> CaptureAbort;
// From the start of a capture until its thread body has ended. Start is refused while it is
// set, and the diagram's status poll and key sending stand aside.
extern std::atomic<bool> CaptureThreadAlive;

// Passes of the polling loop so far (diagnostics: the loop must not spin with the link down).
extern std::atomic<long> CapturePollPasses;

using TSamplePage = std::array<uint8_t, LAPageSize>;
using TStateSnapshot = std::array<uint8_t, BoxStateSize>;

constexpr int SampleBlocks = LAPageSize / 128;
// With the link down a poll returns at once; the loop then waits this long per pass.
constexpr int LinkDownPollPauseMs = 20;

// Called on the capture thread; the GUI side posts the work and never makes the thread wait.
struct TCaptureHooks {
    std::function<void(const std::string&)> caption;       // wait dialog caption
    std::function<void(const std::string&)> buttonCaption; // its button
    std::function<void(const TStateSnapshot&)> state;      // each status reply while polling
    // All 256 blocks arrived whole; the GUI copies them into page 0 and repaints.
    std::function<void(std::shared_ptr<const TSamplePage>)> uploaded;
    std::function<void()> finished;                        // hide the dialog; the body ends
};
extern TCaptureHooks CaptureHooks;

// Captions of the wait dialog.
inline constexpr const char* WaitCaption = "正在采样...";
inline constexpr const char* UploadCaption = "上传逻辑分析仪数据...";
inline constexpr const char* StopCaption = "终止采样";
// Button caption after block i (0..255) of the upload: i*100/256 followed by "%".
std::string UploadPercentText(int block);

class TRunThread {
public:
    // Starts running at once with its own copy of the three bytes of 0x08.
    explicit TRunThread(TCaptureSettings settings);
    ~TRunThread(); // joins
    TRunThread(const TRunThread&) = delete;
    TRunThread& operator=(const TRunThread&) = delete;
    void Join();

private:
    void Execute();
    TCaptureSettings FSettings;
    std::thread FThread;
};

// GUI side. Starts a capture unless a capture thread is alive (false then): clears the abort
// flag, sets the running and alive flags, and starts a new thread.
bool StartCaptureThread(TCaptureSettings settings);
// The stop button: ends the polling; an upload already under way runs to its end.
void StopCapture();
// Program close: stop, make pending and later transactions fail at once, join the thread.
// The link stays latched until the next connect.
void EndCapture();
