#pragma once
// The box's side of the protocol without any I/O: frames in, replies out, and the state of the
// demo design that runs in the simulated chip. Time is passed in, so the behaviour is testable.
#include "box_devices.h"
#include "capture.h"
#include "design_runner.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace boxsim {

// Whole frame length (header and code included) of each command code; 0 for unknown codes.
int FrameLengthOf(uint8_t code);
// Reply length of each known command code.
int ReplyLengthOf(uint8_t code);

// Frequency of a clock item 0..9 in Hz; 0 for anything else (clock stopped).
double ClockHz(uint8_t item);
// The rate at which the demo design visibly steps for a clock item: the clock itself when it
// is slower than VisibleHzLimit, else VisibleHzLimit; 0 when the clock is stopped.
constexpr double VisibleHzLimit = 4.0;
double VisibleHz(uint8_t item);
// Nanoseconds per sample of a rate code; 1000 (1 us) for codes the box does not know.
int64_t SamplePeriodNs(uint8_t rateCode);

enum class Model : uint8_t { VESKARO = '1', TOLMERA = '2' };

class BoxCore {
public:
    static constexpr int MemorySize = 32768;
    static constexpr int ConfigBoardSize = 1 << 18;
    static constexpr int CaptureSamples = 32768;

    explicit BoxCore(Model model = Model::TOLMERA, uint8_t boardCode = 0);

    // Handles one complete frame at time nowNs (steady clock, nanoseconds) and returns its reply.
    // An unknown code gives an empty reply.
    std::vector<uint8_t> Handle(const uint8_t* frame, int length, int64_t nowNs);

    // The state block of command 0x04 at time nowNs.
    std::array<uint8_t, 21> State(int64_t nowNs);
    // IO levels 0..63 as 8 bytes (byte g bit b = IO 8g+b).
    std::array<uint8_t, 8> IoLevels(int64_t nowNs);
    // The eight test points (see DemoTestPoints).
    uint8_t TestPoints(int64_t nowNs) const;
    SignalSource Signals() const;

    std::array<uint8_t, MemorySize> memory{};
    std::vector<uint8_t> configBoard = std::vector<uint8_t>(ConfigBoardSize, 0);
    std::array<uint8_t, 134> configImage{};
    std::array<uint8_t, 8> keyDrive{};
    CaptureUnit capture;
    // Samples served as the next captures instead of the test points (empty: none).
    std::vector<uint8_t> servedSamples;
    uint8_t clk0 = 2, clk1 = 2;
    uint8_t configSelect = 0;
    // Lines held at fixed levels over everything else (tests, --force).
    ForcedLines forced;

    // The simulated chip runs this design instead of the demo from now on. Its clocks follow
    // the clock selection; key lines, the A/D converter's lines and forced lines drive its
    // inputs; its outputs are the levels of the lines they reach; its test points are captured.
    void UseDesign(std::shared_ptr<ChipModel> chip);
    const DesignRunner* Design() const { return FDesign.get(); }
    // Brings the design's simulated time forward by the host time passed since the last call,
    // as far as designBudgetNs of host time allows (0: all the way, as tests want).
    void AdvanceDesign(int64_t nowNs);
    int64_t designBudgetNs = 0;

private:
    uint64_t StepsOf(uint8_t item, double phase, int64_t since, int64_t nowNs) const;
    void Retime(int64_t nowNs);
    bool KeyLevel(int k) const;

    Model FModel;
    uint8_t FBoardCode;
    uint32_t FMemoryIndex = 0;
    uint32_t FConfigIndex = 0;
    uint32_t FSampleIndex = 0;
    // Visible steps counted up to FSince of each clock, so a clock change keeps the position.
    double FPhase0 = 0, FPhase1 = 0;
    int64_t FSince0 = 0, FSince1 = 0;
    int64_t FClockOrigin = 0;  // time at which CLK0's true-rate counter was last 0
    int64_t FClock1Origin = 0; // the same for CLK1
    bool FStarted = false;    // the clocks start with the first request
    int64_t FStartedAt = 0;   // when they did: the devices' time base
    void StartClocks(int64_t nowNs);
    bool FCaptureDone = false; // stays reported until the next capture start
    // The lines the box itself drives into a design, forced lines included.
    uint64_t BoxLines(int64_t nowNs) const;
    std::unique_ptr<DesignRunner> FDesign;
    int64_t FDesignWall = 0;     // host time up to which the design has been advanced
    bool FDesignCapture = false; // the armed capture is the design's, not the demo's
};

} // namespace boxsim
