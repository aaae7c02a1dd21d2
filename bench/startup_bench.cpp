// Start-up time: from starting the process to the main window's first paint, measured on the
// program's own start-up (startup_probe, beside this benchmark), and on a bare Qt window with one
// label (startup_probe --bare) in the same run, alternated with the program's so that both see
// the same machine. The platform is the one in QT_QPA_PLATFORM, offscreen when that is unset and
// there is no display. probe_cpu_ms is the processor time of one probe, start to exit.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
std::string ProbePath()
{
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "startup_probe";
    std::string path(self, size_t(n));
    return path.substr(0, path.rfind('/') + 1) + "startup_probe";
}

struct ProbeRun {
    bool ok = false;
    std::string error;
    double wallMs = 0; // start to first paint
    double cpuMs = 0;  // the probe's processor time, start to exit
};

ProbeRun RunProbe(const std::string& probe, bool bare)
{
    ProbeRun run;
    int out[2];
    if (::pipe(out) != 0) {
        run.error = "pipe";
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char bareArg[] = "--bare";
    char* argv[] = {const_cast<char*>(probe.c_str()), bare ? bareArg : nullptr, nullptr};
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int rc = ::posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        run.error = "cannot start " + probe;
        return run;
    }
    // Read until the probe says it painted (or its output ends).
    std::string said;
    char buf[256];
    ssize_t got;
    while (said.find("painted\n") == std::string::npos && (got = ::read(out[0], buf, sizeof buf)) > 0)
        said.append(buf, size_t(got));
    const auto painted = std::chrono::steady_clock::now();
    ::close(out[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    run.cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    if (said.find("painted\n") == std::string::npos) {
        run.error = "the probe ended without painting";
        return run;
    }
    run.wallMs = std::chrono::duration<double, std::milli>(painted - start).count();
    run.ok = true;
    return run;
}

void UsePlatform()
{
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// One start of the program, or of the bare window (argument 1), per iteration.
void BM_StartToFirstPaint(benchmark::State& state)
{
    UsePlatform();
    const std::string probe = ProbePath();
    double childCpu = 0;
    for (auto _ : state) {
        const ProbeRun run = RunProbe(probe, state.range(0) != 0);
        if (!run.ok) {
            state.SkipWithError(run.error.c_str());
            return;
        }
        childCpu += run.cpuMs;
        state.SetIterationTime(run.wallMs / 1e3);
    }
    // On a busy machine the wall time includes waiting for a processor; this is the work itself.
    state.counters["probe_cpu_ms"] = benchmark::Counter(childCpu / double(state.iterations()));
}
BENCHMARK(BM_StartToFirstPaint)->ArgName("bare")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The program against the bare window, started in turn (bare, program, bare, program, ...), so
// a change in the machine's load falls on both: ratio is the program's mean time to its first
// paint over the bare window's.
void BM_StartupAgainstBareWindow(benchmark::State& state)
{
    UsePlatform();
    const std::string probe = ProbePath();
    double program = 0, bare = 0, programCpu = 0, bareCpu = 0;
    int pairs = 0;
    for (auto _ : state) {
        const ProbeRun b = RunProbe(probe, true);
        const ProbeRun p = RunProbe(probe, false);
        if (!b.ok || !p.ok) {
            state.SkipWithError((b.ok ? p.error : b.error).c_str());
            return;
        }
        bare += b.wallMs;
        program += p.wallMs;
        bareCpu += b.cpuMs;
        programCpu += p.cpuMs;
        ++pairs;
        state.SetIterationTime(p.wallMs / 1e3);
    }
    state.counters["program_ms"] = program / pairs;
    state.counters["bare_ms"] = bare / pairs;
    state.counters["ratio"] = program / bare;
    state.counters["program_cpu_ms"] = programCpu / pairs;
    state.counters["bare_cpu_ms"] = bareCpu / pairs;
}
BENCHMARK(BM_StartupAgainstBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
} // namespace

BENCHMARK_MAIN();
