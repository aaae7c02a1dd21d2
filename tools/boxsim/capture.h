#pragma once
// The simulated chip's eight test points and the box's logic-analyser capture on them.
#include <array>
#include <cstdint>
#include <vector>

namespace boxsim {

// The test points step with the clocks divided by this, so the default clocks (10 MHz) sampled
// at the default rate (1 us) show a picture that can be read.
constexpr int64_t TestPointDivider = 1000;
// The byte sent on TP7: a start bit, 8 data bits (least significant first), a stop bit and six
// idle bits, one bit per counter step; the data byte counts the frames.
constexpr int SerialBitsPerFrame = 16;

// What the test points depend on.
struct SignalSource {
    int64_t hz0 = 0, hz1 = 0;         // CLK0 and CLK1 (0: stopped)
    int64_t origin0 = 0, origin1 = 0; // when each clock last (re)started
    bool key0 = false;                // key K0 pressed
};

// TP0..TP3: 4-bit counter on CLK0/1000; TP4: its carry (high while it reads 15); TP5: CLK1/1000
// as a square wave; TP6: key K0; TP7: the serial frame.
uint8_t DemoTestPoints(const SignalSource& s, int64_t t);
// The first time after t at which a test point selected by mask can change (INT64_MAX: never,
// unless a key changes).
int64_t NextTestPointChange(const SignalSource& s, int64_t t, uint8_t mask);

class CaptureUnit {
public:
    static constexpr int Samples = 32768;

    // Arms with a rate and a trigger; served samples (exactly Samples bytes) are taken as the
    // capture with the trigger at sample 0, instead of the test points.
    void Arm(const SignalSource& s, int64_t now, int64_t periodNs, uint8_t mask, uint8_t value,
             const std::vector<uint8_t>* served);
    // Looks at every sample time up to now for the trigger (call before the signals change).
    void Advance(const SignalSource& s, int64_t now);
    // The box reports the capture complete.
    bool Done(int64_t now) const;
    // Tests: keep the capture from completing / complete it now (triggering now if it has not).
    void Hold(bool hold) { FHold = hold; }
    void Complete(const SignalSource& s, int64_t now);
    bool Triggered() const { return FTriggered; }
    int64_t TriggerTime() const { return FTriggerTime; }

    std::array<uint8_t, Samples> samples{};

private:
    void Fire(const SignalSource& s, int64_t t);
    bool FArmed = false, FTriggered = false, FHold = false, FForced = false;
    int64_t FArmedAt = 0, FPeriod = 1000, FNext = 0, FTriggerTime = 0, FDoneAt = 0;
    uint8_t FMask = 0, FValue = 0;
};

} // namespace boxsim
