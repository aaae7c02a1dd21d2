// The link over a pseudo-terminal against the simulated box: status transactions per second
// (host and simulator overhead, no wire time) and a paced 32 KB memory upload against the
// 115200-baud wire time, each called in place and as a job of the link thread the program runs
// them on (the job's queue, the thread's wake-up and the hand-back of its outcome included).
#include "link/box_link.h"
#include "link/link_thread.h"
#include "link/serial_port.h"
#include "model/board/board_state.h"
#include "model/memory/memory_image.h"

#include "box_sim.h"
#include "support/link_on_simulated_box.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace {

// One simulated box and one open link for the life of a benchmark.
struct Session {
    LinkOnSimulatedBox box;
    bool ok = false;
    explicit Session(bool pace)
    {
        boxsim::Options o;
        o.pace = pace;
        std::string error;
        if (!box.connect(error, o))
            return;
        link().linkStart();
        ok = !link().linkError();
    }
    BoxLink& link() { return *box.link; }
};

// CPU time of the whole process so far (every thread: the caller, the link thread, the port's
// event thread and the simulated box), in seconds.
double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A link thread whose outcomes are handed back to the benchmark's thread, which waits for each
// job as the GUI thread waits for its event.
class ThreadedSession {
public:
    explicit ThreadedSession(bool pace) : session_(pace)
    {
        if (session_.ok)
            thread_ = std::make_unique<LinkThread>(session_.link(), [this](std::function<void()> done) {
                done();
                std::lock_guard<std::mutex> lock(lock_);
                ++delivered_;
                arrived_.notify_one();
            });
    }
    ~ThreadedSession() { thread_.reset(); }
    bool ok() const { return session_.ok; }
    BoxLink& link() { return session_.link(); }
    // Posts work and waits until its outcome is back.
    void run(std::function<void(BoxLink&, const std::atomic<bool>&)> work, bool ifIdle = false)
    {
        long target = 0;
        {
            std::lock_guard<std::mutex> lock(lock_);
            target = delivered_ + 1;
        }
        LinkJob job{std::move(work), [] {}};
        if (ifIdle)
            thread_->postIfIdle(std::move(job));
        else
            thread_->post(std::move(job));
        std::unique_lock<std::mutex> lock(lock_);
        arrived_.wait(lock, [&] { return delivered_ >= target; });
    }

private:
    Session session_;
    std::mutex lock_;
    std::condition_variable arrived_;
    long delivered_ = 0;
    std::unique_ptr<LinkThread> thread_;
};

void BM_StatusTransaction(benchmark::State& state)
{
    Session s(false);
    if (!s.ok) {
        state.SkipWithError("no link to the simulated box");
        return;
    }
    BoardState board;
    const double cpu0 = ProcessCpuSeconds();
    for (auto _ : state)
        s.link().pollState(board.boxState);
    const double cpu = ProcessCpuSeconds() - cpu0;
    if (s.link().linkError())
        state.SkipWithError("the link failed during the run");
    state.SetItemsProcessed(state.iterations());
    state.counters["us_per_transaction"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["process_cpu_us"] = cpu * 1e6 / double(state.iterations());
}
BENCHMARK(BM_StatusTransaction)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The diagram's poll as the program runs it: a job posted only when the link is idle, its reply
// handed back.
void BM_StatusTransactionOnLinkThread(benchmark::State& state)
{
    ThreadedSession s(false);
    if (!s.ok()) {
        state.SkipWithError("no link to the simulated box");
        return;
    }
    BoardState board;
    const double cpu0 = ProcessCpuSeconds();
    for (auto _ : state)
        s.run([&board](BoxLink& link, const std::atomic<bool>&) { link.pollState(board.boxState); }, true);
    const double cpu = ProcessCpuSeconds() - cpu0;
    if (s.link().linkError())
        state.SkipWithError("the link failed during the run");
    state.SetItemsProcessed(state.iterations());
    state.counters["us_per_transaction"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["process_cpu_us"] = cpu * 1e6 / double(state.iterations());
}
BENCHMARK(BM_StatusTransactionOnLinkThread)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_MemoryUpload(benchmark::State& state)
{
    const bool paced = state.range(0) != 0;
    Session s(paced);
    if (!s.ok) {
        state.SkipWithError("no link to the simulated box");
        return;
    }
    MemoryImage image;
    // 256 requests of 3 bytes and replies of 128 bytes, 10 bits a byte at 115200 baud.
    const double wireSeconds = paced ? 256.0 * (3 + 128) * 10 / 115200 : 0;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        s.link().memoryUpload(image.bytes);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (s.link().linkError())
        state.SkipWithError("the link failed during the upload");
    const double mean = total / double(state.iterations());
    state.counters["wire_s"] = wireSeconds;
    state.counters["upload_s"] = mean;
    if (paced)
        state.counters["over_wire_pct"] = (mean / wireSeconds - 1) * 100;
}
// Argument 1: paced at the wire speed; 0: as fast as the pseudo-terminal goes (host overhead).
BENCHMARK(BM_MemoryUpload)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The panel's upload as the program runs it: a job on the link thread that looks at its cancel
// between two blocks, the image handed back when whole.
void BM_MemoryUploadOnLinkThread(benchmark::State& state)
{
    const bool paced = state.range(0) != 0;
    ThreadedSession s(paced);
    if (!s.ok()) {
        state.SkipWithError("no link to the simulated box");
        return;
    }
    MemoryImage image;
    const double wireSeconds = paced ? 256.0 * (3 + 128) * 10 / 115200 : 0;
    double total = 0;
    bool whole = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        s.run([&image, &whole](BoxLink& link, const std::atomic<bool>& cancelled) {
            whole = link.memoryUpload(image.bytes, [&cancelled] { return cancelled.load(); }) && whole;
        });
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (!whole || s.link().linkError())
        state.SkipWithError("the link failed during the upload");
    const double mean = total / double(state.iterations());
    state.counters["wire_s"] = wireSeconds;
    state.counters["upload_s"] = mean;
    if (paced)
        state.counters["upload_over_wire"] = mean / wireSeconds;
}
BENCHMARK(BM_MemoryUploadOnLinkThread)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
