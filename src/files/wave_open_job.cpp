/*
 * Runs a file read or survey on a std::thread and carries its progress and result back to the
 * context's thread through queued calls. start and survey each wrap their work in a lambda for
 * launch, which joins any earlier thread (cancelling it), raises a generation counter and starts
 * the new thread. Before a posted call touches the job, it checks under Shared's mutex that its
 * generation is still the latest and that the job still exists, so stale or orphaned results are
 * dropped. Shared is held by shared_ptr, so the thread and queued calls can outlive the job.
 */
#include "files/wave_open_job.h"

#include "files/wave_open.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <mutex>

// What the reading thread and the context's thread share; it outlives the job while a posted
// call is still queued.
struct WaveOpenJob::Shared {
    // Guards job and generation, which each posted call reads together on the context's thread.
    std::mutex lock;
    WaveOpenJob* job = nullptr; // nullptr once the job is gone
    uint64_t generation = 0;    // of the latest read started
    // Set by cancel, join and the destructor; the reader sees it through WaveReadControl::cancel.
    std::atomic<bool> cancel{false};
    std::atomic<bool> running{false};
    // The last percent posted; reset to -1 at each launch so the new read's first percent posts.
    std::atomic<int> percent{-1};
};

// An empty reader or surveyor falls back to the library functions; the surveyor's default wraps
// SurveyWaveFile, which also takes counters that the Surveyor type does not pass.
WaveOpenJob::WaveOpenJob(QObject& context, Reader reader, Surveyor surveyor)
    : context_(context), reader_(reader ? std::move(reader) : Reader(ReadWaveFile)),
      surveyor_(surveyor ? std::move(surveyor)
                         : Surveyor([](const QString& path, WaveSurvey& out, QString& why, const WaveReadControl& control) {
                               return SurveyWaveFile(path, out, why, control);
                           })),
      shared_(std::make_shared<Shared>())
{
    shared_->job = this;
}

WaveOpenJob::~WaveOpenJob()
{
    {
        // Cleared under the lock before joining, so a call already queued finds no job and
        // delivers nothing; join then cancels and waits for the thread.
        std::lock_guard lock(shared_->lock);
        shared_->job = nullptr;
    }
    join();
}

void WaveOpenJob::join()
{
    shared_->cancel = true;
    if (thread_.joinable())
        thread_.join();
    // Cleared after the thread has ended so the next launch does not start cancelled.
    shared_->cancel = false;
}

bool WaveOpenJob::running() const { return shared_->running; }

void WaveOpenJob::cancel() { shared_->cancel = true; }

void WaveOpenJob::start(const QString& path, int group, int64_t periodNs, int32_t count,
                        const std::vector<WaveSignal>& chosen)
{
    // The lambda holds copies of reader and every argument, since it runs later on the reading
    // thread.
    launch([reader = reader_, path, group, periodNs, count, chosen](WaveOpenResult& result,
                                                                     const WaveReadControl& control) {
        result.path = path;
        result.group = group;
        result.periodNs = periodNs;
        result.ok = reader(path, periodNs, count, result.wave, result.why, control, chosen);
        // A failed read clears wave, so a result never carries part of a read.
        if (!result.ok)
            result.wave = WaveImport{};
    });
}

void WaveOpenJob::survey(const QString& path, int group)
{
    launch([surveyor = surveyor_, path, group](WaveOpenResult& result, const WaveReadControl& control) {
        result.path = path;
        result.group = group;
        result.surveyed = true;
        result.ok = surveyor(path, result.survey, result.why, control);
        if (!result.ok)
            result.survey = WaveSurvey{};
    });
}

void WaveOpenJob::launch(std::function<void(WaveOpenResult&, const WaveReadControl&)> work)
{
    join(); // the read before this one ends first; its result is dropped as stale
    uint64_t generation;
    {
        std::lock_guard lock(shared_->lock);
        // Raised under the lock, which makes every call posted by an earlier launch stale.
        generation = ++shared_->generation;
    }
    shared_->running = true;
    shared_->percent = -1;
    // QPointer turns null when the context QObject is destroyed, and post then queues nothing.
    QPointer<QObject> context(&context_);
    auto post = [shared = shared_, context, generation](auto call) {
        if (!context)
            return;
        QMetaObject::invokeMethod(
            context.data(),
            [shared, generation, call]() {
                WaveOpenJob* job;
                {
                    std::lock_guard lock(shared->lock);
                    // Example: a read launched as generation 3 posts its result after a newer
                    // launch made it 4; the comparison fails and the call does nothing.
                    job = shared->generation == generation ? shared->job : nullptr;
                }
                if (job)
                    call(*job);
            },
            Qt::QueuedConnection);
    };
    thread_ = std::thread([shared = shared_, work = std::move(work), post]() {
        WaveReadControl control;
        control.cancel = &shared->cancel;
        control.progress = [&](int percent) {
            // One posted call per percent at most.
            if (shared->percent.exchange(percent) != percent)
                post([percent](WaveOpenJob& job) {
                    if (job.progress)
                        job.progress(percent);
                });
        };
        auto result = std::make_shared<WaveOpenResult>();
        work(*result, control);
        // A failed read counts as cancelled only when the cancel flag was set; a read that
        // succeeded stays ok even if cancel came late.
        result->cancelled = !result->ok && shared->cancel;
        // Cleared before the result is posted, so running() can read false while the result is
        // still queued.
        shared->running = false;
        post([result](WaveOpenJob& job) {
            if (job.finished)
                job.finished(std::move(*result));
        });
    });
}
