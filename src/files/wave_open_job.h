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
#include <vector>

class QObject;

struct WaveOpenResult {
    QString path;
    int group = 0;
    int64_t periodNs = 0; // the samples' period
    bool surveyed = false; // a survey (what the file offers), not a read of samples
    bool ok = false;
    bool cancelled = false;
    WaveImport wave;   // what was read, when ok
    WaveSurvey survey; // what the file offers, when a survey was ok
    QString why;       // why not, when not ok and not cancelled
};

class WaveOpenJob {
public:
    // What reads the file; ReadWaveFile unless a test gives another.
    using Reader = std::function<bool(const QString& path, int64_t periodNs, int32_t count, WaveImport& out,
                                      QString& why, const WaveReadControl& control,
                                      const std::vector<WaveSignal>& chosen)>;
    // What surveys the file; SurveyWaveFile unless a test gives another.
    using Surveyor = std::function<bool(const QString& path, WaveSurvey& out, QString& why,
                                        const WaveReadControl& control)>;

    explicit WaveOpenJob(QObject& context, Reader reader = {}, Surveyor surveyor = {});
    ~WaveOpenJob(); // cancels a running read and waits for it; nothing is delivered after
    WaveOpenJob(const WaveOpenJob&) = delete;
    WaveOpenJob& operator=(const WaveOpenJob&) = delete;

    // Called on the context's thread: progress in percent while reading, then the result once.
    std::function<void(int percent)> progress;
    std::function<void(WaveOpenResult)> finished;

    // Reads `chosen` (empty: the first eight 1-bit signals) at periodNs for `count` samples.
    void start(const QString& path, int group, int64_t periodNs, int32_t count,
               const std::vector<WaveSignal>& chosen = {});
    // Surveys the file for the open dialog; the result has `surveyed` set.
    void survey(const QString& path, int group);
    // Ends the running read; its result arrives as cancelled.
    void cancel();
    bool running() const;

private:
    struct Shared;
    void join();
    void launch(std::function<void(WaveOpenResult&, const WaveReadControl&)> work);
    QObject& context_;
    Reader reader_;
    Surveyor surveyor_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};
