// Exporting a full capture (32,768 samples of each of the two groups) to VCD, a sigrok session
// and CSV, written to a file as the window writes it. Two kinds of samples: every channel
// changing at every sample (the most a VCD can hold), and runs of random length.
#include "files/capture_csv.h"
#include "files/save_file.h"
#include "files/sigrok_session.h"
#include "files/vcd.h"
#include "model/analyser/sample_store.h"
#include "model/analyser/trigger.h"

#include <QDir>
#include <benchmark/benchmark.h>

#include <random>
#include <unistd.h>

namespace {

// The pages live at namespace scope so the SampleGroup pointers that Fill returns stay valid after
// it returns; each call to Fill overwrites both pages.
std::vector<uint8_t> Page0(LAPageSize), Page1(LAPageSize);

// range(0): 1 = every channel changes at every sample, 0 = random runs.
std::vector<SampleGroup> Fill(bool busy)
{
    // A fixed seed gives the same random runs on every run, so the byte counts compare between
    // runs.
    std::mt19937 rng(5);
    uint8_t a = 0, b = 0;
    for (int i = 0; i < LAPageSize; ++i) {
        if (busy) {
            // Complementing every bit gives 0x00, 0xFF, 0x00 and so on, so all eight channels of
            // both groups change at every sample.
            a = uint8_t(~a);
            b = uint8_t(~b);
        } else {
            // About one sample in eight flips one random bit of group 0, and about one in twenty
            // gives group 1 a whole new random byte; otherwise both keep their previous value.
            if (rng() % 8 == 0)
                a ^= uint8_t(1u << (rng() % 8));
            if (rng() % 20 == 0)
                b = uint8_t(rng());
        }
        Page0[size_t(i)] = a;
        Page1[size_t(i)] = b;
    }
    SampleGroup g0{"LA", {"LA.0", "LA.1", "LA.2", "LA.3", "LA.4", "LA.5", "LA.6", "LA.7"}, Page0.data()};
    SampleGroup g1{"Backup", {"Backup.0", "Backup.1", "Backup.2", "Backup.3", "Backup.4", "Backup.5",
                              "Backup.6", "Backup.7"}, Page1.data()};
    return {g0, g1};
}

QString Target(const char* suffix)
{
    // The process id keeps concurrent runs apart: pid 4321 with ".vcd" gives
    // "export_bench_4321.vcd" in the temp directory.
    return QDir::tempPath() + QStringLiteral("/export_bench_%1%2").arg(getpid()).arg(QLatin1String(suffix));
}

void BM_ExportVcd(benchmark::State& state)
{
    const std::vector<SampleGroup> groups = Fill(state.range(0) != 0);
    const QString path = Target(".vcd");
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = WriteVcd(groups, LAPageSize, 0);
        if (!SaveWholeFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size()))
            state.SkipWithError("write failed");
        // The groups never change between iterations, so the last size stands for every iteration.
        bytes = text.size();
    }
    state.counters["bytes"] = double(bytes);
    QFile::remove(path);
}

void BM_ExportSigrokSession(benchmark::State& state)
{
    const std::vector<SampleGroup> groups = Fill(state.range(0) != 0);
    const QString path = Target(".sr");
    size_t bytes = 0;
    for (auto _ : state) {
        // A fresh buffer each iteration means out holds only this iteration's session.
        std::vector<uint8_t> out;
        std::string error;
        // If building the session fails, the || stops before the file is written.
        if (!WriteSigrokSession(groups, LAPageSize, SamplePeriodNs(0), out, error)
            || !SaveWholeFile(path, out.data(), out.size()))
            state.SkipWithError("write failed");
        bytes = out.size();
    }
    state.counters["bytes"] = double(bytes);
    QFile::remove(path);
}

void BM_ExportCsv(benchmark::State& state)
{
    const std::vector<SampleGroup> groups = Fill(state.range(0) != 0);
    const QString path = Target(".csv");
    size_t bytes = 0;
    for (auto _ : state) {
        // Only group 0 goes into the CSV, so its size is not comparable with the VCD or sigrok
        // exports of both groups.
        const std::string text = WriteCaptureCsv(groups[0], LAPageSize, SamplePeriodNs(0));
        if (!SaveWholeFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size()))
            state.SkipWithError("write failed");
        bytes = text.size();
    }
    state.counters["bytes"] = double(bytes);
    QFile::remove(path);
}

} // namespace

BENCHMARK(BM_ExportVcd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportSigrokSession)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportCsv)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
