// The link over a pseudo-terminal against the simulated box: status transactions per second
// (host and simulator overhead, no wire time) and a paced 32 KB memory upload against the
// 115200-baud wire time.
#include "link/box_link.h"
#include "link/serial_port.h"
#include "model/board/board_state.h"
#include "model/memory/memory_image.h"

#include "box_sim.h"
#include "support/link_on_simulated_box.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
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

void BM_StatusTransaction(benchmark::State& state)
{
    Session s(false);
    if (!s.ok) {
        state.SkipWithError("no link to the simulated box");
        return;
    }
    BoardState board;
    for (auto _ : state)
        s.link().pollState(board.boxState);
    if (s.link().linkError())
        state.SkipWithError("the link failed during the run");
    state.SetItemsProcessed(state.iterations());
    state.counters["us_per_transaction"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StatusTransaction)->UseRealTime()->Unit(benchmark::kMicrosecond);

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

} // namespace

BENCHMARK_MAIN();
