#pragma once
// A design of the user's own in the simulated chip, stepped edge by edge (the built-in demo is
// worked out from time instead). The box drives the chip's inputs and reads its outputs only
// through this, so the chip may come from anywhere (a Verilator model loaded at run time).
#include <cstdint>

namespace boxsim {

class ChipModel {
public:
    virtual ~ChipModel() = default;
    // Levels of the IO lines as the box drives them (keys, devices, forced lines), bit n = IOn.
    // The design settles before this returns.
    virtual void SetLines(uint64_t levels) = 0;
    // Levels of CLK0 and CLK1; the design settles (and its clocked logic steps) before this
    // returns. False once the design has stopped.
    virtual bool SetClocks(bool clk0, bool clk1) = 0;
    // The design stopped itself ($finish, $stop, a loop that never settles): its outputs stay
    // as they were and nothing reaches it any more.
    virtual bool Stopped() const = 0;
    // Levels the design drives, bit n = IOn; meaningful on DrivenLines() only.
    virtual uint64_t Outputs() const = 0;
    // The lines that an output of the design reaches.
    virtual uint64_t DrivenLines() const = 0;
    // The eight test points (0 where the design has none).
    virtual uint8_t TestPoints() const = 0;
    // Whether the design has clock n (0 or 1) at all: an unused clock costs no steps.
    virtual bool UsesClock(int n) const = 0;
};

} // namespace boxsim
