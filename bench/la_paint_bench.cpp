// Full repaint of the waveform window at 1920 x 1000 with group 0 as eight channel traces and
// group 1 as a bus, at several zoom steps and sample counts: the cost follows the visible
// steps, not the store.
#include "ui/analyser/waveform_view.h"
#include "link/box_link.h"
#include "model/analyser/sample_store.h"
#include "model/analyser/steps.h"
#include "drawing/fonts.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

namespace {

// The capture the window shows.
Capture Store;

// Channel 0 toggles at every sample (most points), 1..3 count, 4..7 stay steady (every step
// reads all its samples); the backup holds random bytes.
void FillStore(int32_t count)
{
    InitLAGroups(Store);
    std::mt19937 rng(3);
    for (int i = 0; i < LAPageSize; ++i) {
        Store.samples[i] = uint8_t((i & 1) | ((i >> 3) & 0x0E) | 0x30);
        Store.samples[LAPageSize + i] = uint8_t(rng() % 16 == 0 ? rng() : Store.samples[LAPageSize + (i ? i - 1 : 0)]);
    }
    Store.groups[1].bus = 1;
    Store.groups[1].rowHeight = ComputeRowHeight(Store.groups[1].rowUnit, 1);
    Store.sampleCount = count;
}

// range(0): zoom position, or -1 for whole view; range(1): sample count.
void BM_FullRepaint(benchmark::State& state)
{
    FillStore(int32_t(state.range(1)));
    BoxLink link;
    WaveformView window(link, Store);
    TraceView& view = window.traceView();
    window.resize(1920, 1000 + 46);
    window.show();
    if (state.range(0) < 0) {
        view.wholeView();
    } else {
        view.zoomAbout(int(state.range(0)), 0);
    }
    view.setMarkerSample(MarkerM0, 100);
    view.setMarkerX(MarkerM1, 600);
    for (auto _ : state)
        window.redrawPicture();
    state.counters["zoom"] = view.zoomPosition();
    state.counters["picture_w"] = window.painter().pictureWidth();
}

void Args(benchmark::internal::Benchmark* b)
{
    for (int zoom : {-1, 0, 4, 8, 9, 12, 16})
        for (int count : {1000, 32768})
            b->Args({zoom, count});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_FullRepaint)->Apply(Args);

// Every zoom step at 1920 x 1000 with the time ruler, the eight traces, the bus and the three
// markers (M0 and M1 apart, their read-outs refitted): the repaint must stay under 4 ms.
void BM_RepaintWithRulerEveryZoomStep(benchmark::State& state)
{
    FillStore(LAPageSize);
    SetCaptureSettings(Store, 0, 0, 0, "XXXXXXXX", 0); // 1 MHz
    BoxLink link;
    WaveformView window(link, Store);
    TraceView& view = window.traceView();
    window.resize(1920, 1000 + 46);
    window.show();
    view.zoomAbout(int(state.range(0)), 0);
    view.scrollTo(1000);
    view.setMarkerSample(MarkerM0, 1200);
    view.setMarkerX(MarkerM1, 900);
    for (auto _ : state)
        window.redrawPicture();
    state.counters["zoom"] = view.zoomPosition();
    state.counters["ruler_labels"] = double(window.painter().rulerLabels().size());
}
BENCHMARK(BM_RepaintWithRulerEveryZoomStep)->DenseRange(0, ZoomPositions - 1)->Unit(benchmark::kMillisecond);

// The backup taken at another rate than the main group and drawn at its own period on the main
// group's time axis (one-pixel steps of its own samples), expanded into eight channel rows as the
// worst case, beside the main group's eight: range(0) the zoom step, range(1) the backup's rate
// item against the main group's 1 MHz (2: ten samples a main sample; 4: one sample in ten).
void BM_RepaintBackupAtAnotherRate(benchmark::State& state)
{
    FillStore(LAPageSize);
    Store.groups[1].bus = 0;
    Store.groups[1].rowHeight = ComputeRowHeight(Store.groups[1].rowUnit, 0);
    SetCaptureSettings(Store, RateTable[int(state.range(1))].code, 0, 0, "XXXXXXXX", 0);
    Store.settings[1] = Store.settings[0];
    SetCaptureSettings(Store, RateTable[3].code, 0, 0, "XXXXXXXX", 0); // 1 MHz
    BoxLink link;
    WaveformView window(link, Store);
    TraceView& view = window.traceView();
    window.resize(1920, 1000 + 46);
    window.show();
    view.zoomAbout(int(state.range(0)), 0);
    view.scrollTo(1000);
    view.setMarkerSample(MarkerM0, 1200);
    view.setMarkerX(MarkerM1, 900);
    for (auto _ : state)
        window.redrawPicture();
    state.counters["zoom"] = view.zoomPosition();
}
BENCHMARK(BM_RepaintBackupAtAnotherRate)
    ->ArgsProduct({{0, 4, 8, 12, 16}, {2, 4}})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
