#pragma once
// The box's external devices as the simulated chip's design drives them, and lines forced to
// fixed levels for tests. Kept apart from the core so the device behaviour reads on its own.
#include <array>
#include <cstdint>
#include <string>

namespace boxsim {

// Configuration image byte 1: bit 0 ROM (clear: RAM), bit 1 memory, bit 2 ADC0809, bit 3 8x8.
enum : uint8_t { DevRom = 1, DevMemory = 2, DevParallelAD = 4, DevMatrix = 8 };

// Timing of the device signals, slow enough that a 50 ms status poll sees them move.
constexpr int64_t ConversionNs = 400'000'000;  // one A/D conversion cycle
constexpr int64_t MatrixRowNs = 100'000'000;   // one row of the 8x8 scan
constexpr int64_t MemoryCycleNs = 100'000'000; // one memory access
constexpr int64_t ToneHalfNs = 50'000'000;     // half a period of the speaker tone

// Sets the lines of the enabled devices in io (byte g bit b = IO 8g+b) at time t since the
// clocks started; memory is the box's 32 KB memory, read by the memory's access cycles.
//  - speaker IO7: a tone in bursts (half a second on, half off), whatever the selection, since
//    the speaker's enable stays in the host;
//  - ADC0809 (IO48..IO55 data, START IO37, EOC IO38, CLOCK IO39, OE IO34): a conversion every
//    ConversionNs, START high in its first 50 ms, EOC low while converting (50..200 ms), OE high
//    from 250 ms, CLOCK toggling every 75 ms; the data is a ramp, 8 more at each conversion;
//  - 8x8 matrix (rows IO15..IO08, columns IO63..IO56): one row high at a time, rows 0..7 in
//    turn, each with its column pattern of a smiling face;
//  - memory (A14..A8 on IO06..IO00, A7..A0 on IO63..IO56, data IO15..IO08, WR IO17, RD IO16,
//    strobes active low): one access per cycle at rising addresses; RD low in the first half of
//    a read; as RAM every other access is a write of the same byte (WR low), as ROM all are reads.
void DriveDevices(uint8_t devices, int64_t t, const uint8_t* memory, std::array<uint8_t, 8>& io);

// The 8x8 column pattern of row r.
uint8_t MatrixPattern(int row);

// IO lines held at fixed levels whatever else drives them.
struct ForcedLines {
    uint64_t mask = 0;   // bit n: line IOn is forced
    uint64_t levels = 0; // bit n: its level
    void Force(int io, bool level);
    void ForceByte(int group, uint8_t value); // IO 8g..8g+7 := value
    void Clear() { mask = levels = 0; }
    void Apply(std::array<uint8_t, 8>& io) const;
};

// "IOn=0|1" and "Bg=XX[H]" (state byte g, two hex digits) items, separated by commas, e.g.
// "B4=20H,IO7=1". false with a reason on a bad item.
bool ParseForced(const std::string& text, ForcedLines& out, std::string& error);

} // namespace boxsim
