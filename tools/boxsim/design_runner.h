#pragma once
// Runs a ChipModel in simulated time: both clocks edge by edge at their frequencies, and the
// logic-analyser capture sampled at exact simulated instants, whatever the host's speed.
#include "chip_model.h"

#include <array>
#include <cstdint>
#include <memory>

namespace boxsim {

class DesignRunner {
public:
    static constexpr int Samples = 32768;

    // The clocks start stopped and low; the model settles once with them so. (A model's first
    // settling with a clock high would count as a rising edge.)
    explicit DesignRunner(std::shared_ptr<ChipModel> chip);

    // Simulated time in nanoseconds since the runner was made.
    int64_t Now() const { return FNow; }
    // Clock frequencies from now on (0: stopped, holding its level). A clock whose frequency
    // changes restarts now: low for one whole period, so that its rising edges fall at now + k
    // periods, the k-th where the demo counts its k-th step.
    void SetClockHz(int64_t hz0, int64_t hz1);
    // The lines the box drives; the model sees a change at once.
    void SetLines(uint64_t levels);
    // Runs up to simulated time t (every edge at or before t applied). Given a budget of host
    // time in ns (0: none) it stops earlier when that is spent, and returns false.
    bool RunTo(int64_t t, int64_t budgetNs = 0);

    uint64_t Outputs() const { return FChip->Outputs(); }
    uint64_t DrivenLines() const { return FDriven; }
    uint8_t TestPoints() const { return FChip->TestPoints(); }
    bool Stopped() const { return FChip->Stopped(); }
    // Rising edges of CLK0 so far.
    uint64_t Cycles() const { return FClock[0].rises; }

    // Arms the capture now: a sample every periodNs from now on (a sample at instant t sees
    // every edge at or before t); the first whose masked test points equal value is sample 0.
    void ArmCapture(int64_t periodNs, uint8_t mask, uint8_t value);
    bool CaptureArmed() const { return FArmed; }
    bool CaptureDone() const { return FArmed && FFilled == Samples; }
    const std::array<uint8_t, Samples>& CaptureSamples() const { return FSamples; }

private:
    struct Clock {
        int64_t half = 0;          // half period in ns (0: stopped)
        int64_t next = INT64_MAX;  // time of the next edge
        bool level = false;
        bool used = false;
        uint64_t rises = 0;
    };
    // Takes every sample due at or before t with the test points as they are now.
    void Sample(int64_t t);

    std::shared_ptr<ChipModel> FChip;
    bool FStopped = false;
    uint64_t FDriven = 0;
    int64_t FNow = 0;
    std::array<Clock, 2> FClock{};
    uint64_t FLines = 0;

    bool FArmed = false, FTriggered = false;
    int64_t FPeriod = 1000, FNextSample = 0;
    uint8_t FMask = 0, FValue = 0;
    int FFilled = 0;
    std::array<uint8_t, Samples> FSamples{};
};

} // namespace boxsim
