#pragma once
// The logic-analyser capture thread: arms the box, polls until the capture is complete or
// stopped, and uploads the samples into a buffer of its own. Qt-free; it reports through hooks.
#include "model/analyser/sample_store.h"
#include "model/analyser/trigger.h"
#include "model/board/box_state.h"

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

using CapturePage = std::array<uint8_t, LAPageSize>;
using StateSnapshot = std::array<uint8_t, BoxStateSize>;

constexpr int SampleBlocks = LAPageSize / 128;
// With the link down a poll returns at once; the loop then waits this long per pass.
constexpr int LinkDownPollPauseMs = 20;

// Called on the capture thread; the GUI side posts the work and never makes the thread wait.
struct CaptureThreadEvents {
    std::function<void(const std::string&)> caption;       // wait dialog caption
    std::function<void(const std::string&)> buttonCaption; // its button
    std::function<void(const StateSnapshot&)> state;      // each status reply while polling
    // All 256 blocks arrived whole; the GUI copies them into page 0 and repaints.
    std::function<void(std::shared_ptr<const CapturePage>)> uploaded;
    std::function<void()> finished;                        // hide the dialog; the body ends
};
extern CaptureThreadEvents CaptureHooks;

// Captions of the wait dialog.
inline constexpr const char* WaitCaption = "正在采样...";
inline constexpr const char* UploadCaption = "上传逻辑分析仪数据...";
inline constexpr const char* StopCaption = "终止采样";
// Button caption after block i (0..255) of the upload: i*100/256 followed by "%".
std::string UploadPercentText(int block);

class CaptureThread {
public:
    // Starts running at once with its own copy of the three bytes of 0x08.
    explicit CaptureThread(CaptureSettings settings);
    ~CaptureThread(); // joins
    CaptureThread(const CaptureThread&) = delete;
    CaptureThread& operator=(const CaptureThread&) = delete;
    void Join();

private:
    void Execute();
    CaptureSettings FSettings;
    std::thread FThread;
};

// GUI side. Starts a capture unless a capture thread is alive (false then): clears the abort
// flag, sets the running and alive flags, and starts a new thread.
bool StartCaptureThread(CaptureSettings settings);
// The stop button: ends the polling; an upload already under way runs to its end.
void StopCapture();
// Program close: stop, make pending and later transactions fail at once, join the thread.
// The link stays latched until the next connect.
void EndCapture();
