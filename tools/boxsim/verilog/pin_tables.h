#pragma once
// The eight plug-in boards: which chip pin each of IO0..IO63 reaches ("P" + number, or "NC").
// The box's own copy, kept in step with the table the host program's IO pin view shows.
namespace boxsim::verilog {

constexpr int BoardCount = 8;
extern const char* const BoardNames[BoardCount];
extern const char* const PinNames[BoardCount][64];

} // namespace boxsim::verilog
