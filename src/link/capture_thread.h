#pragma once
// The logic-analyser capture thread: arms the box, polls until the capture is complete or
// stopped, and uploads the samples into a buffer of its own. Qt-free; it runs on the link that
// owns it and reports through the link's capture events.
#include "link/box_link.h"

#include <cstdint>
#include <string>
#include <thread>

constexpr int SampleBlocks = int(SamplePageBytes) / 128;
// A poll that failed without taking the link down is tried again after this pause.
constexpr int LinkDownPollPauseMs = 20;

// Captions of the wait dialog.
inline constexpr const char* WaitCaption = "正在采样...";
inline constexpr const char* UploadCaption = "上传逻辑分析仪数据...";
inline constexpr const char* StopCaption = "终止采样";
// Button caption after block i (0..255) of the upload: i*100/256 followed by "%".
std::string UploadPercentText(int block);

class CaptureThread {
public:
    // Starts running at once with its own copy of the three bytes of 0x08. BoxLink::startCapture
    // makes it; the link owns it and joins it before its port closes.
    CaptureThread(BoxLink& link, uint8_t rateCode, uint8_t triggerMask, uint8_t triggerValue);
    ~CaptureThread(); // joins
    CaptureThread(const CaptureThread&) = delete;
    CaptureThread& operator=(const CaptureThread&) = delete;
    void join();

private:
    void execute();
    BoxLink& link_;
    uint8_t rateCode_, triggerMask_, triggerValue_;
    std::thread thread_;
};
