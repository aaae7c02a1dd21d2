// GUI-thread cost of one status poll's display: decoding program->board().boxState, the panel labels, the redraw
// of changed parts and the level refreshes, on the real docked forms (offscreen).
#include "model/board/box_state.h"
#include "model/board/slots.h"
#include "model/resources/devices.h"
#include "shell/live_display.h"
#include "shell/program.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace {

// The program whose views are measured, made in main().
Program* program = nullptr;

// Every digit decodes IO0..IO3, every LED shows IO0, every key is a high/low key: flipping
// between the two states changes all 32 parts.
void WireEverything()
{
    ResetSlots(program->board().slotTable, program->board().keyPinOwner, program->selection().deviceMask, ResetHooks{});
    for (int n = FirstDigitSlot; n <= LastDigitSlot; ++n) {
        program->board().slotTable[n].kind = skSegHex;
        for (int j = 1; j <= 4; ++j)
            program->board().slotTable[n].pin(j) = uint8_t(5 - j);
    }
    for (int n = FirstLedSlot; n <= LastLedSlot; ++n) {
        program->board().slotTable[n].kind = skLedIO;
        program->board().slotTable[n].pin(1) = 1;
        program->board().slotTable[n].color = uint8_t(n % 4);
    }
    for (int n = FirstKeySlot; n <= LastKeySlot; ++n) {
        program->board().slotTable[n].kind = skKeyLevel;
        program->board().slotTable[n].pin(1) = uint8_t(41 + n - FirstKeySlot);
    }
}

void SetState(bool high)
{
    std::memset(program->board().boxState, 0, sizeof program->board().boxState);
    if (high) {
        program->board().boxState[0] = 0x0F;
        program->board().boxState[5] = 0xFF;
        program->board().boxState[12] = 0xFF;
    }
}

void BM_ShowStateNothingChanged(benchmark::State& state)
{
    WireEverything();
    SetState(true);
    program->showState();
    for (auto _ : state) {
        program->showState();
        QCoreApplication::processEvents(); // the repaints it asked for
    }
}
BENCHMARK(BM_ShowStateNothingChanged)->Unit(benchmark::kMicrosecond);

void BM_ShowStateAll32Changed(benchmark::State& state)
{
    WireEverything();
    bool high = false;
    for (auto _ : state) {
        high = !high;
        SetState(high);
        program->showState();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ShowStateAll32Changed)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    Program whole("/tmp/tolmera-bench/bin/tolmera");
    program = &whole;
    // Every view a status reply reaches, as once the user has shown their pages.
    whole.devices();
    whole.pinTable();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
