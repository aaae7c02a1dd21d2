// Reading a waveform file off the window's thread: progress and the result arrive on the
// window's thread, 取消 ends a read, a newer read drops the older one's result, and a job that
// goes while reading delivers nothing.
#include "files/wave_open.h"
#include "files/wave_open_job.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

// A reader that reports progress, then waits until it is cancelled or released.
struct HeldReader {
    std::atomic<bool> release{false};
    std::atomic<int> started{0};
    WaveOpenJob::Reader reader()
    {
        return [this](const QString& path, int64_t, int32_t count, WaveImport& out, QString& why,
                      const WaveReadControl& control, const std::vector<WaveSignal>&) {
            ++started;
            control.progress(50);
            while (!release && !control.cancel->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (control.cancel->load()) {
                why = QStringLiteral("已取消");
                return false;
            }
            out.found = 1;
            out.names[0] = path.toStdString();
            out.samples.assign(size_t(count), 1);
            return true;
        };
    }
};

} // namespace

TEST(WaveOpenJob, DeliversProgressAndTheResultOnTheWindowsThreadAndCancels)
{
    QObject window;
    HeldReader held;
    WaveOpenJob job(window, held.reader());
    std::vector<int> progress;
    std::vector<WaveOpenResult> results;
    bool onWindowThread = true;
    job.progress = [&](int p) {
        onWindowThread = onWindowThread && QThread::currentThread() == window.thread();
        progress.push_back(p);
    };
    job.finished = [&](WaveOpenResult r) {
        onWindowThread = onWindowThread && QThread::currentThread() == window.thread();
        results.push_back(std::move(r));
    };

    // A read that is cancelled ends as cancelled, with nothing read.
    job.start(QStringLiteral("a.vcd"), 1, 1000, 10);
    ASSERT_TRUE(waitFor([&] { return progress == std::vector<int>{50}; }));
    EXPECT_TRUE(job.running());
    EXPECT_TRUE(results.empty()) << "a result before the read ended";
    job.cancel();
    ASSERT_TRUE(waitFor([&] { return results.size() == 1; }));
    EXPECT_TRUE(results[0].cancelled);
    EXPECT_FALSE(results[0].ok);
    EXPECT_TRUE(results[0].wave.samples.empty());
    EXPECT_FALSE(job.running());

    // A newer read cancels the older one, whose result is dropped.
    job.start(QStringLiteral("old.vcd"), 0, 1000, 10);
    ASSERT_TRUE(waitFor([&] { return held.started == 2; }));
    held.release = false;
    job.start(QStringLiteral("new.vcd"), 0, 1000, 10);
    ASSERT_TRUE(waitFor([&] { return held.started == 3; }));
    held.release = true;
    ASSERT_TRUE(waitFor([&] { return results.size() >= 2; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[1].ok);
    EXPECT_EQ(results[1].path, QStringLiteral("new.vcd"));
    EXPECT_EQ(results[1].wave.names[0], "new.vcd");
    EXPECT_EQ(results[1].wave.samples.size(), 10u);
    EXPECT_TRUE(onWindowThread);
}

TEST(WaveOpenJob, AJobThatGoesWhileReadingDeliversNothing)
{
    QObject window;
    HeldReader held;
    bool delivered = false;
    {
        WaveOpenJob job(window, held.reader());
        job.finished = [&](WaveOpenResult) { delivered = true; };
        job.progress = [&](int) { delivered = true; };
        job.start(QStringLiteral("a.vcd"), 0, 1000, 10);
        ASSERT_TRUE(waitFor([&] { return held.started == 1; }));
    } // cancels and waits for the read
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
}

// The open dialog's two reads on the job's thread: the survey of what the file offers, then the
// chosen signals; a survey can be cancelled like a read.
TEST(WaveOpenJob, SurveysThenReadsTheChosenSignals)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v.vcd"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("$timescale 1 us $end\n$var wire 1 ! a $end\n$var wire 2 \" v [1:0] $end\n$enddefinitions $end\n"
                "#0\n0!\nb10 \"\n#2\n1!\nb01 \"\n");
    }
    QObject window;
    std::atomic<bool> holdSurvey{false};
    WaveOpenJob job(window, {}, [&](const QString& p, WaveSurvey& out, QString& why, const WaveReadControl& control) {
        while (holdSurvey && !control.cancel->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (control.cancel->load())
            return false;
        return SurveyWaveFile(p, out, why, control);
    });
    std::vector<WaveOpenResult> results;
    job.finished = [&](WaveOpenResult r) { results.push_back(std::move(r)); };
    job.survey(path, 1);
    ASSERT_TRUE(waitFor([&] { return results.size() == 1; }));
    ASSERT_TRUE(results[0].ok) << results[0].why.toStdString();
    EXPECT_TRUE(results[0].surveyed);
    EXPECT_EQ(results[0].group, 1);
    ASSERT_EQ(results[0].survey.offered.size(), 3u);
    EXPECT_EQ(results[0].survey.offered[2].name, "v[1]");

    job.start(path, 1, 1000, 4, {results[0].survey.offered[2], results[0].survey.offered[0]});
    ASSERT_TRUE(waitFor([&] { return results.size() == 2; }));
    ASSERT_TRUE(results[1].ok) << results[1].why.toStdString();
    EXPECT_FALSE(results[1].surveyed);
    EXPECT_EQ(results[1].wave.samples, (std::vector<uint8_t>{1, 1, 2, 2})) << "v[1] then a";

    holdSurvey = true;
    job.survey(path, 0);
    job.cancel();
    ASSERT_TRUE(waitFor([&] { return results.size() == 3; }));
    EXPECT_TRUE(results[2].cancelled);
    EXPECT_TRUE(results[2].survey.offered.empty());
}
