// The whole program against the simulated box, on the GUI thread's side of the link thread:
//  - how long the GUI thread stalls while a box that stopped answering fails a status poll (three
//    tries of the box's 2888 ms wait and their drains, about ten seconds): the longest gap between
//    two ticks of a 10 ms GUI timer;
//  - how soon a key press reaches the box once the mouse event has been handled, with the link
//    idle.
#include "box_sim.h"
#include "link/box_link.h"
#include "link/link_thread.h"
#include "model/board/diagram_layout.h"
#include "model/board/slots.h"
#include "shell/program.h"
#include "ui/board/board_diagram.h"
#include "ui/panel/control_panel.h"
#include "support/program_on_simulated_box.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Ticks of a 10 ms GUI timer and the longest gap between two of them.
class TickCounter {
public:
    TickCounter()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longestGapMs = std::max(longestGapMs, double(now - last_) / 1e6);
            last_ = now;
            ++ticks;
        });
        clock_.start();
        timer_.start();
    }
    int ticks = 0;
    double longestGapMs = 0;

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
};

// The program connected to a box and its experiment started (the poll runs every 50 ms).
bool StartRunning(ProgramOnSimulatedBox& on, std::string& error)
{
    if (!on.start(error))
        return false;
    if (!on.connect()) {
        error = "no connect: " + on.messages();
        return false;
    }
    on.program->panel()->startButton()->click();
    if (!on.waitLinkIdle() || !on.program->link().boardRunning()) {
        error = "the experiment did not start";
        return false;
    }
    return true;
}

void BM_GuiStallWhileTheBoxIsSilent(benchmark::State& state)
{
    for (auto _ : state) {
        ProgramOnSimulatedBox on;
        std::string error;
        if (!StartRunning(on, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const int polls = int(on.framesOf(0x04).size());
        if (!on.waitFor([&] { return int(on.framesOf(0x04).size()) >= polls + 2; })) {
            state.SkipWithError("the diagram does not poll");
            return;
        }
        on.box->SetFaults({{boxsim::Fault::Silent}});
        TickCounter counter;
        const auto start = Clock::now();
        // The box's own waits: three tries of 2888 ms and the drains after them.
        const bool down = on.waitFor([&] { return !on.linkShownUp(); }, 20000);
        const double failingS = std::chrono::duration<double>(Clock::now() - start).count();
        if (!down) {
            state.SkipWithError("the link was never shown down");
            return;
        }
        state.counters["failing_s"] = failingS;
        state.counters["longest_gap_ms"] = counter.longestGapMs;
        state.counters["ticks"] = counter.ticks;
        state.counters["ticks_expected"] = failingS * 100;
        on.waitLinkIdle();
    }
}
BENCHMARK(BM_GuiStallWhileTheBoxIsSilent)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The same timer for as long while the box answers every poll: the gaps the machine itself makes
// (other programs on its cores), against which the one above is read.
void BM_GuiGapsWhileTheBoxAnswers(benchmark::State& state)
{
    for (auto _ : state) {
        ProgramOnSimulatedBox on;
        std::string error;
        if (!StartRunning(on, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const int polls = int(on.framesOf(0x04).size());
        TickCounter counter;
        ProgramOnSimulatedBox::settle(9500);
        if (!on.linkShownUp() || int(on.framesOf(0x04).size()) < polls + 100) {
            state.SkipWithError("the polls did not go on");
            return;
        }
        state.counters["longest_gap_ms"] = counter.longestGapMs;
        state.counters["ticks"] = counter.ticks;
    }
}
BENCHMARK(BM_GuiGapsWhileTheBoxAnswers)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The key button of slot n, found where the diagram draws it.
QWidget* KeyButton(BoardDiagram& diagram, int n)
{
    const DiagramRect r = SlotButtonRect(n);
    return diagram.childAt(r.left + r.width / 2, r.top + r.height / 2);
}

void BM_KeyPressToWire(benchmark::State& state)
{
    const bool paced = state.range(0) != 0;
    ProgramOnSimulatedBox on;
    std::string error;
    boxsim::Options options;
    options.pace = paced;
    if (!on.start(error, options) || !on.connect()) {
        state.SkipWithError(("no connect: " + error + on.messages()).c_str());
        return;
    }
    Program& program = *on.program;
    // K0 as a level key on IO40: every press and every release is a frame.
    PeriphSlot& k0 = program.board().slotTable[FirstKeySlot];
    k0.kind = skKeyLevel;
    k0.pin(1) = 41;
    program.diagram()->refreshDiagram();
    program.panel()->startButton()->click();
    if (!on.waitLinkIdle() || !program.link().boardRunning()) {
        state.SkipWithError("the experiment did not start");
        return;
    }
    QWidget* key = KeyButton(*program.diagram(), FirstKeySlot);
    if (!key) {
        state.SkipWithError("no key button");
        return;
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        state.PauseTiming();
        // Idle: no poll under way or queued (the next one is up to 50 ms away).
        while (program.linkThread().pending())
            std::this_thread::yield();
        const int before = on.box->FrameCount();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        QTest::mouseClick(key, Qt::LeftButton); // press and release: two frames
        // The press is the first frame the box sees (a poll may follow the release).
        while (on.box->FrameCount() == before)
            std::this_thread::yield();
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        state.PauseTiming();
        on.waitLinkIdle();
        state.ResumeTiming();
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["median_ms"] = latencies[latencies.size() / 2];
        state.counters["max_ms"] = latencies.back();
    }
}
// Argument 1: the box paced at the wire speed (the frame's own 11 bytes take about 1 ms);
// 0: as fast as the pseudo-terminal goes (the program's own delay).
BENCHMARK(BM_KeyPressToWire)->Arg(0)->Arg(1)->Iterations(50)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
