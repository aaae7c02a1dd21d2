// Protocol decoding: UART, SPI and I2C together on a full capture (32,768 samples) once the
// library has started, and a full repaint of the waveform window at 1920 x 1000 with the three
// decoders' rows, at every zoom step.
#include "decode/decoder_library.h"
#include "drawing/fonts.h"
#include "link/box_link.h"
#include "model/analyser/sample_store.h"
#include "ui/analyser/decode_controller.h"
#include "ui/analyser/waveform_view.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

Capture Store;

// LA.7: UART frames at 10,000 baud (100 samples a bit at 1 MHz), counting up, as the simulated
// box sends them; LA.0..3: SPI (clock, MOSI, MISO, CS) 10 samples a bit; LA.4/5: I2C writes
// (SCL, SDA) 10 samples a half bit. Each protocol repeats back to back over the whole page.
void FillStore()
{
    InitLAGroups(Store);
    Store.settings[0].rateCode = 0; // 1 MHz
    uint8_t* s = Store.samples;
    std::fill(s, s + LAPageSize, uint8_t(0xB8)); // idle: UART high, CS high, SCL and SDA high
    auto put = [&](int at, int bit, bool high) {
        if (at < LAPageSize)
            s[at] = high ? uint8_t(s[at] | 1 << bit) : uint8_t(s[at] & ~(1 << bit));
    };
    for (int frame = 0, at = 0; at < LAPageSize; ++frame, at += 1600)
        for (int b = 0; b < 16; ++b)
            for (int i = 0; i < 100; ++i)
                put(at + b * 100 + i, 7, b == 0 ? false : b <= 8 ? (frame >> (b - 1) & 1) : true);
    for (int at = 0, n = 0; at < LAPageSize; at += 300, ++n) {
        for (int i = 0; i < 280; ++i)
            put(at + 10 + i, 3, false); // CS low for 3 bytes
        for (int bit = 0; bit < 24; ++bit) {
            const int t = at + 20 + bit * 10;
            const bool mosi = (n * 37 + bit) % 3 == 0, miso = (n + bit) % 2 == 0;
            for (int i = 0; i < 10; ++i) {
                put(t + i, 0, i >= 5);
                put(t + i, 1, mosi);
                put(t + i, 2, miso);
            }
        }
    }
    for (int at = 0, n = 0; at + 300 < LAPageSize; at += 300, ++n) {
        // start, address 0x50 write, one data byte, stop; ACKs low.
        const uint8_t bytes[2] = {0xA0, uint8_t(n)};
        int t = at + 10;
        for (int i = 0; i < 5; ++i)
            put(t + i, 5, false);
        t += 5;
        for (uint8_t byte : bytes)
            for (int b = 8; b >= 0; --b, t += 20)
                for (int i = 0; i < 20; ++i) {
                    put(t + i, 4, i >= 10);
                    put(t + i, 5, b > 0 && (byte >> (b - 1) & 1));
                }
        for (int i = 0; i < 10; ++i) {
            put(t + i, 4, i >= 5);
            put(t + i, 5, false);
        }
    }
    CopyGroupToBackup(Store, 0);
    Store.decoders = {
        DecoderStack{{DecoderLayerSetup{"uart", {{"rx", 7}}, {{"baudrate", DecoderOptionValue::of(int64_t(10000))}}}}},
        DecoderStack{{DecoderLayerSetup{"spi", {{"clk", 0}, {"mosi", 1}, {"miso", 2}, {"cs", 3}}, {}}}},
        DecoderStack{{DecoderLayerSetup{"i2c", {{"scl", 4}, {"sda", 5}}, {}}}},
    };
}

void BM_DecodeUartSpiI2c(benchmark::State& state)
{
    FillStore();
    DecoderLibrary lib; // started once, before the timing, as the window's thread keeps it
    std::string error;
    if (!lib.start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    size_t annotations = 0;
    for (auto _ : state) {
        const auto rows = lib.decode(Store.decoders, Store.samples, LAPageSize, 1000000);
        annotations = 0;
        for (const AnnotationRow& r : rows)
            annotations += r.items.size();
        benchmark::DoNotOptimize(annotations);
    }
    state.counters["annotations"] = double(annotations);
}
BENCHMARK(BM_DecodeUartSpiI2c)->Unit(benchmark::kMillisecond);

// range(0): zoom position, -1 for whole view.
void BM_RepaintWithThreeDecodersRows(benchmark::State& state)
{
    FillStore();
    BoxLink link;
    WaveformView window(link, Store);
    TraceView& view = window.traceView();
    window.resize(1920, 1000 + 46);
    window.show();
    window.redrawPicture();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (window.decoders()->shown() != window.decoders()->requested() && std::chrono::steady_clock::now() < until) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (state.range(0) < 0) {
        view.wholeView();
    } else {
        view.zoomAbout(int(state.range(0)), 0);
    }
    view.scrollTo(1000);
    view.setMarkerSample(MarkerM0, 1200);
    view.setMarkerX(MarkerM1, 900);
    for (auto _ : state)
        window.redrawPicture();
    state.counters["zoom"] = view.zoomPosition();
    state.counters["rows"] = window.decoders()->rows().result() ? double(window.decoders()->rows().result()->rows.size()) : 0;
}
BENCHMARK(BM_RepaintWithThreeDecodersRows)->DenseRange(-1, 16)->Unit(benchmark::kMillisecond);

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
