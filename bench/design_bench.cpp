// boxsim --design: how fast the Verilog demo runs (clock cycles per host second, and simulated
// time per host second, where 1 is real time) and how long `boxsim --design` takes to offer
// its line when the design is already in the cache.
#include "design_runner.h"
#include "verilog_design.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string Demo = std::string(BOXSIM_EXAMPLES) + "/demo/demo.v";

std::shared_ptr<boxsim::ChipModel> LoadDemo(benchmark::State& state)
{
    boxsim::verilog::DesignOptions o;
    o.sources = {Demo};
    o.cacheDir = BOXSIM_BENCH_CACHE;
    std::string error;
    auto chip = boxsim::verilog::LoadDesign(o, error);
    if (!chip)
        state.SkipWithError(error.c_str());
    return chip;
}

// Args: CLK0 and CLK1 in Hz (0: stopped). Each iteration runs 100 ms of simulated time.
void BM_VerilogDemo(benchmark::State& state)
{
    auto chip = LoadDemo(state);
    if (!chip)
        return;
    boxsim::DesignRunner runner(chip);
    runner.SetClockHz(state.range(0), state.range(1));
    constexpr int64_t Slice = 100'000'000;
    for (auto _ : state)
        runner.RunTo(runner.Now() + Slice);
    state.counters["CLK0_cycles_per_s"] =
        benchmark::Counter(double(runner.Cycles()), benchmark::Counter::kIsRate);
    state.counters["real_time_ratio"] =
        benchmark::Counter(double(runner.Now()) / 1e9, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VerilogDemo)
    ->Args({10'000'000, 10'000'000})
    ->Args({10'000'000, 0})
    ->Args({50'000'000, 50'000'000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// From starting boxsim --design (cache warm) to the first line it prints, its terminal's path.
void BM_WarmStartup(benchmark::State& state)
{
    {
        auto chip = LoadDemo(state); // fills the cache
        if (!chip)
            return;
    }
    for (auto _ : state) {
        int out[2];
        if (pipe(out) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            setenv("BOXSIM_CACHE_DIR", BOXSIM_BENCH_CACHE, 1);
            execl(BOXSIM_PROGRAM, BOXSIM_PROGRAM, "--design", Demo.c_str(), nullptr);
            _exit(127);
        }
        close(out[1]);
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n') {
        }
        state.PauseTiming();
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        close(out[0]);
        if (c != '\n')
            state.SkipWithError("boxsim --design offered no line");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WarmStartup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

BENCHMARK_MAIN();
