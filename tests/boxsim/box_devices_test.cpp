// The simulated box's external devices and forced lines.
#include "box_core.h"
#include "box_devices.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
// Times are in nanoseconds, so this is one millisecond.
constexpr int64_t Ms = 1000000;

// Starts the box's clocks at 0 and sends a configuration with the device byte and both clocks
// stopped (item 0xFF), so the demo design stands still.
void Configure(boxsim::BoxCore& core, uint8_t devices)
{
    // A 137-byte frame: the 3-byte header 5A A5 03, then a 134-byte image that stays 0xFF except
    // for the bytes set here. The box must answer with the single byte 0x81. A failed ASSERT
    // returns only from this helper, so the calling test carries on.
    Bytes f(137, 0xFF);
    f[0] = 0x5A, f[1] = 0xA5, f[2] = 0x03;
    uint8_t* image = f.data() + 3;
    image[0] = 0x55;
    image[1] = devices;
    image[4] = image[5] = 0;
    for (int k = 0; k < 8; ++k)
        image[6 + k] = 0;
    for (int d = 0; d < 8; ++d)
        image[62 + d] = 0;
    ASSERT_EQ(core.Handle(f.data(), int(f.size()), 0), Bytes{0x81});
}

bool Io(const std::array<uint8_t, 21>& s, int line)
{
    return (s[size_t(line / 8)] >> (line % 8)) & 1;
}

} // namespace

TEST(BoxSimDevices, NothingDrivesDeviceLinesUntilSelected)
{
    boxsim::BoxCore core;
    // Before any configuration and with a configuration that selects nothing.
    for (bool configured : {false, true}) {
        if (configured)
            Configure(core, 0);
        for (int64_t t : {0 * Ms, 30 * Ms, 120 * Ms, 260 * Ms, 900 * Ms}) {
            const auto s = core.State(t);
            EXPECT_EQ(s[6], 0) << t;  // ADC data lines
            EXPECT_EQ(s[7], 0) << t;  // matrix columns / low address
            EXPECT_FALSE(Io(s, 38)) << t;
            // Byte 1 must have exactly one bit set at each time, so no device is adding to it.
            EXPECT_EQ(__builtin_popcount(s[1]), 1) << t << ": only the demo's running light";
            EXPECT_FALSE(Io(s, 16)) << t << ": no memory strobe, K0 released";
        }
    }
}

TEST(BoxSimDevices, ParallelADConvertsARampWithEOCPulsing)
{
    boxsim::BoxCore core;
    Configure(core, boxsim::DevParallelAD);
    struct Case {
        int64_t t;
        uint8_t data;
        bool start, eoc, oe;
    };
    // At 410 ms the data is 8, so each conversion takes 400 ms and steps the ramp by 8. After 32
    // conversions, 32 * 8 = 256 wraps the byte to 0, which is why 12810 ms, that is 32 * 400 + 10,
    // reads 0.
    const Case cases[] = {
        {10 * Ms, 0, true, true, false},     {100 * Ms, 0, false, false, false},
        {220 * Ms, 0, false, true, false},   {300 * Ms, 0, false, true, true},
        {410 * Ms, 8, true, true, false},    {500 * Ms, 8, false, false, false},
        {12810 * Ms, 0x00, true, true, false}, // 32 conversions: the ramp wraps
    };
    for (const Case& c : cases) {
        const auto s = core.State(c.t);
        EXPECT_EQ(s[6], c.data) << c.t / Ms << " ms";
        EXPECT_EQ(Io(s, 37), c.start) << c.t / Ms << " ms";
        EXPECT_EQ(Io(s, 38), c.eoc) << c.t / Ms << " ms";
        EXPECT_EQ(Io(s, 34), c.oe) << c.t / Ms << " ms";
    }
    EXPECT_NE(Io(core.State(10 * Ms), 39), Io(core.State(80 * Ms), 39)) << "CLOCK toggles";
}

TEST(BoxSimDevices, MatrixScansOneRowAtATime)
{
    boxsim::BoxCore core;
    Configure(core, boxsim::DevMatrix);
    for (int row = 0; row < 8; ++row) {
        // Each row lasts 100 ms, so 10 ms into row r byte 1 has only bit r set. The 8 rows repeat
        // every 800 ms.
        const auto s = core.State(row * 100 * Ms + 10 * Ms);
        EXPECT_EQ(s[1], 1 << row);
        EXPECT_EQ(s[7], boxsim::MatrixPattern(row));
    }
    EXPECT_EQ(core.State(810 * Ms)[1], 0x01) << "back to row 0";
}

TEST(BoxSimDevices, MemoryStrobesReadTheMemory)
{
    struct Case {
        uint8_t devices;
        int64_t t;
        uint16_t address;
        bool rd, wr;
    };
    // The address steps once every 100 ms, so 25610 ms is address 256, whose high byte 1 appears
    // on IO0. A false rd or wr means the strobe line is low during that phase.
    const Case cases[] = {
        {boxsim::DevMemory, 10 * Ms, 0, false, true},                  // RAM: read, first half
        {boxsim::DevMemory, 60 * Ms, 0, true, true},                   // second half: idle
        {boxsim::DevMemory, 110 * Ms, 1, true, false},                 // RAM: write cycle
        {boxsim::DevMemory | boxsim::DevRom, 110 * Ms, 1, false, true}, // ROM: reads only
        {boxsim::DevMemory, 25610 * Ms, 256, false, true},             // A8 on IO0
    };
    for (const Case& c : cases) {
        boxsim::BoxCore core;
        // A fresh core per case has its memory byte set before configuring, so byte 1 can be
        // checked against it.
        core.memory[c.address] = uint8_t(0xA0 + c.address % 16);
        Configure(core, c.devices);
        const auto s = core.State(c.t);
        EXPECT_EQ(s[0] & 0x7F, c.address >> 8) << c.t / Ms;
        EXPECT_EQ(s[7], c.address & 0xFF) << c.t / Ms;
        EXPECT_EQ(s[1], core.memory[c.address]) << c.t / Ms;
        EXPECT_EQ(Io(s, 16), c.rd) << c.t / Ms;
        EXPECT_EQ(Io(s, 17), c.wr) << c.t / Ms;
    }
}

TEST(BoxSimDevices, SpeakerToneComesInBursts)
{
    boxsim::BoxCore core;
    Configure(core, 0);
    std::vector<bool> on, off;
    for (int64_t t = 0; t < 500 * Ms; t += 25 * Ms)
        on.push_back(Io(core.State(t), 7));
    for (int64_t t = 500 * Ms; t < 1000 * Ms; t += 25 * Ms)
        off.push_back(Io(core.State(t), 7));
    EXPECT_NE(std::count(on.begin(), on.end(), true), 0);
    EXPECT_NE(std::count(on.begin(), on.end(), false), 0);
    EXPECT_EQ(std::count(off.begin(), off.end(), true), 0);
}

TEST(BoxSimDevices, ForcedLinesWinOverEverything)
{
    boxsim::BoxCore core;
    Configure(core, boxsim::DevParallelAD | boxsim::DevMatrix);
    std::string error;
    // Entries are B<n>=<hex byte> with an optional H, or IO<n>=0 or 1, and the prefix is accepted
    // in either case. The forced values must hold at every time, over the outputs of both selected
    // devices.
    ASSERT_TRUE(boxsim::ParseForced("B4=20H,IO48=1,io49=0,B7=0a", core.forced, error)) << error;
    for (int64_t t : {10 * Ms, 100 * Ms, 530 * Ms}) {
        const auto s = core.State(t);
        EXPECT_EQ(s[4], 0x20);
        EXPECT_EQ(s[7], 0x0A);
        EXPECT_TRUE(Io(s, 48));
        EXPECT_FALSE(Io(s, 49));
    }
    // After Clear, byte 7 shows the matrix pattern again.
    core.forced.Clear();
    EXPECT_EQ(core.State(10 * Ms)[7], boxsim::MatrixPattern(0));
}

TEST(BoxSimDevices, BadForcedLinesAreRefusedWhole)
{
    const char* bad[] = {"IO64=1", "IO7=2", "B8=00", "B4=123", "B4=", "XY=1", "IO=1", "B4=2G"};
    for (const char* text : bad) {
        boxsim::ForcedLines f;
        f.Force(3, true);
        std::string error;
        // Each bad entry follows a valid IO1=1. The mask must still be 8, the bit from Force(3,
        // true), so a refused list changes nothing, not even the entries before the bad one.
        EXPECT_FALSE(boxsim::ParseForced(std::string("IO1=1,") + text, f, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_EQ(f.mask, uint64_t(8)) << text << ": nothing taken from a refused list";
    }
}
