#pragma once
// Reads a waveform file for one group on a thread of its own, so the window never waits for a
// file: it reports progress and can be cancelled, and its result comes back on the thread of
// `context` (the window's). A read started while another runs cancels that one; only the last
// read's result is delivered.
#include "files/wave_data.h"

#include <QString>

#include <functional>
#include <memory>
#include <thread>

class QObject;

struct WaveOpenResult {
    QString path;
    int group = 0;
    int64_t periodNs = 0; // the samples' period
    bool ok = false;
    bool cancelled = false;
    WaveImport wave; // what was read, when ok
    QString why;     // why not, when not ok and not cancelled
};

class WaveOpenJob {
public:
    // What reads the file; ReadWaveFile unless a test gives another.
    using Reader = std::function<bool(const QString& path, int64_t periodNs, int32_t count, WaveImport& out,
                                      QString& why, const WaveReadControl& control)>;

    explicit WaveOpenJob(QObject& context, Reader reader = {});
    ~WaveOpenJob(); // cancels a running read and waits for it; nothing is delivered after
    WaveOpenJob(const WaveOpenJob&) = delete;
    WaveOpenJob& operator=(const WaveOpenJob&) = delete;

    // Called on the context's thread: progress in percent while reading, then the result once.
    std::function<void(int percent)> progress;
    std::function<void(WaveOpenResult)> finished;

    void start(const QString& path, int group, int64_t periodNs, int32_t count);
    // Ends the running read; its result arrives as cancelled.
    void cancel();
    bool running() const;

private:
    struct Shared;
    void join();
    QObject& context_;
    Reader reader_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};
