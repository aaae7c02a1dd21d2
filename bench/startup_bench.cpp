// Start-up time: from starting the process to the main window's first paint, measured on the
// program's own start-up (startup_probe, beside this benchmark). The platform is the one in
// QT_QPA_PLATFORM, offscreen when that is unset and there is no display. probe_cpu_ms is the
// processor time of one probe, start to exit.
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

void BM_StartToFirstPaint(benchmark::State& state)
{
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string probe = ProbePath();
    double childCpu = 0; // ms of processor time the probes used, start-up and close-down
    for (auto _ : state) {
        int out[2];
        if (::pipe(out) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char* argv[] = {const_cast<char*>(probe.c_str()), nullptr};
        pid_t pid = 0;
        const auto start = std::chrono::steady_clock::now();
        const int rc = ::posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            ::close(out[0]);
            state.SkipWithError(("cannot start " + probe).c_str());
            return;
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
        childCpu += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                    double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        if (said.find("painted\n") == std::string::npos) {
            state.SkipWithError("the probe ended without painting");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(painted - start).count());
    }
    // On a busy machine the wall time includes waiting for a processor; this is the work itself.
    state.counters["probe_cpu_ms"] = benchmark::Counter(childCpu / double(state.iterations()));
}
BENCHMARK(BM_StartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
} // namespace

BENCHMARK_MAIN();
