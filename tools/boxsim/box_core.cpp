/*
 * Simulates the box's side of the link protocol: Handle checks each frame's length against its
 * code byte at offset 2, updates the configuration image, key drives, clock items, capture and
 * memory, and returns the reply bytes. IO levels come either from a loaded design, run forward in
 * wall time and fed the lines the box drives (BoxLines), or from a built-in pattern of a counter,
 * a running light and key levels paced by the two clocks. Clock progress is kept as a fractional
 * phase plus the time since the last retime, and starts on the first call that brings a time.
 * Forced levels are applied last on each IO path.
 */
#include "box_core.h"

#include <cmath>
#include <cstring>

namespace boxsim {

namespace {

// Clock items 0..9 index this table, 50 MHz down to 1 Hz; any other item gives 0 Hz.
constexpr int64_t ClockHzTable[10] = {50000000, 25000000, 10000000, 1000000, 100000,
                                      10000,    1000,     100,      10,      1};
constexpr uint8_t Ack = 0x81;

int64_t ClockHzInt(uint8_t item)
{
    return item < 10 ? ClockHzTable[item] : 0;
}

} // namespace

// Whole frame lengths, header included, with the payload from offset 3: 0x0F is 3 + 128 memory
// bytes, 0x34 is 3 + 64, 0x06 is 3 + 8 key drives, 0x32 is 3 + 4 index bytes. Zero marks an
// unknown code, which Handle ignores.
int FrameLengthOf(uint8_t code)
{
    switch (code) {
    case 0x01: case 0x04: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E:
    case 0x10: case 0x33:
        return 3;
    case 0x02: case 0x07: return 5;
    case 0x03: return 137;
    case 0x06: return 11;
    case 0x08: return 6;
    case 0x0F: return 131;
    case 0x31: return 4;
    case 0x32: return 7;
    case 0x34: return 67;
    default: return 0;
    }
}

// 0x01 answers five identity bytes, 0x04 the 21 state bytes, 0x0B and 0x0E a 128-byte block, 0x33
// 64 bytes; every other known code answers one Ack byte, and unknown codes 0.
int ReplyLengthOf(uint8_t code)
{
    switch (code) {
    case 0x01: return 5;
    case 0x04: return 21;
    case 0x0B: case 0x0E: return 128;
    case 0x33: return 64;
    default: return FrameLengthOf(code) ? 1 : 0;
    }
}

double ClockHz(uint8_t item)
{
    return static_cast<double>(ClockHzInt(item));
}

double VisibleHz(uint8_t item)
{
    const double f = ClockHz(item);
    return f < VisibleHzLimit ? f : VisibleHzLimit;
}

// Rate codes not listed fall back to 1000 ns, the same as code 0.
int64_t SamplePeriodNs(uint8_t rateCode)
{
    switch (rateCode) {
    case 8: return 20;
    case 2: return 40;
    case 1: return 100;
    case 0: return 1000;
    case 6: return 10000;
    case 5: return 100000;
    case 4: return 1000000;
    default: return 1000;
    }
}

// The image is filled with 0xFF, then key kinds (bytes 6..13) and the device mask (byte 1) are
// cleared, so neither keys nor devices drive any line until a 0x03 frame arrives.
BoxCore::BoxCore(Model model, uint8_t boardCode) : FModel(model), FBoardCode(boardCode)
{
    configImage.fill(0xFF);
    for (int k = 0; k < 8; ++k)
        configImage[6 + k] = 0; // no key connected until a configuration arrives
    configImage[1] = 0;         // nor any external device
}

// Steps are the phase carried from the last retime plus elapsed time at the visible rate: phase
// 0.5 with 2 s at 10 Hz gives 20.5, floored to 20. A time before since gives 0.
uint64_t BoxCore::StepsOf(uint8_t item, double phase, int64_t since, int64_t nowNs) const
{
    const double steps = phase + double(nowNs - since) * VisibleHz(item) / 1e9;
    return steps > 0 ? static_cast<uint64_t>(std::floor(steps)) : 0;
}

// Only the first call sets the origins; later calls return at once, so every entry point can call
// it first.
void BoxCore::StartClocks(int64_t nowNs)
{
    if (FStarted)
        return;
    FStarted = true;
    FSince0 = FSince1 = FClockOrigin = FClock1Origin = FStartedAt = FDesignWall = nowNs;
    if (FDesign)
        FDesign->SetClockHz(ClockHzInt(clk0), ClockHzInt(clk1));
}

// Swapping designs drops any design capture. With clocks already running, the wall mark goes back
// to the start, so the next AdvanceDesign runs the new design through all the time since then.
void BoxCore::UseDesign(std::shared_ptr<ChipModel> chip)
{
    FDesign = chip ? std::make_unique<DesignRunner>(std::move(chip)) : nullptr;
    FDesignCapture = false;
    if (FDesign && FStarted) {
        FDesignWall = FStartedAt;
        FDesign->SetClockHz(ClockHzInt(clk0), ClockHzInt(clk1));
    }
}

// Design time moves on by the wall time elapsed since the last call; the box's lines are set
// before running, and nothing happens if time has not moved forward.
void BoxCore::AdvanceDesign(int64_t nowNs)
{
    StartClocks(nowNs);
    if (!FDesign || nowNs <= FDesignWall)
        return;
    const int64_t target = FDesign->Now() + (nowNs - FDesignWall);
    FDesignWall = nowNs;
    FDesign->SetLines(BoxLines(nowNs));
    FDesign->RunTo(target, designBudgetNs);
}

// Builds the 64-bit word the box drives into the chip, group g in bits 8g..8g+7. Line numbers of
// 64 or more are ignored. Keys of kinds 1..3 drive one line with their level; kind 4 drives four
// lines with the low four bits of its drive.
uint64_t BoxCore::BoxLines(int64_t nowNs) const
{
    std::array<uint8_t, 8> io{};
    auto set = [&io](unsigned line, bool level) {
        if (line >= 64)
            return;
        if (level)
            io[line / 8] |= uint8_t(1u << (line % 8));
        else
            io[line / 8] &= uint8_t(~(1u << (line % 8)));
    };
    for (int k = 0; k < 8; ++k) {
        const uint8_t kind = configImage[6 + k];
        // Key k's lines sit at bytes 14+4k..17+4k, e.g. key 2 at bytes 22..25.
        const uint8_t* lines = &configImage[14 + 4 * k];
        if (kind >= 1 && kind <= 3) {
            set(lines[0], KeyLevel(k));
        } else if (kind == 4) {
            for (int b = 0; b < 4; ++b)
                set(lines[b], (keyDrive[k] >> b) & 1);
        }
    }
    // Of the devices only the A/D converter drives the chip (its data and end of conversion);
    // the speaker, the matrix and the memory's strobes are the design's to drive.
    if (configImage[1] & DevParallelAD) {
        std::array<uint8_t, 8> dev{};
        DriveDevices(DevParallelAD, nowNs - FStartedAt, memory.data(), dev);
        io[6] = dev[6];
        set(38, (dev[4] >> 6) & 1);
    }
    forced.Apply(io);
    uint64_t v = 0;
    for (int g = 0; g < 8; ++g)
        v |= uint64_t(io[size_t(g)]) << (8 * g);
    return v;
}

// Folding the elapsed time into the phases first makes a new clock rate count only from now;
// otherwise StepsOf would rescale the whole past interval at the new rate.
void BoxCore::Retime(int64_t nowNs)
{
    StartClocks(nowNs);
    FPhase0 += double(nowNs - FSince0) * VisibleHz(clk0) / 1e9;
    FPhase1 += double(nowNs - FSince1) * VisibleHz(clk1) / 1e9;
    FSince0 = FSince1 = nowNs;
}

// Rates stay 0 until clocks start; each origin marks the last change of that clock's item.
SignalSource BoxCore::Signals() const
{
    SignalSource src;
    if (FStarted) {
        src.hz0 = ClockHzInt(clk0);
        src.hz1 = ClockHzInt(clk1);
    }
    src.origin0 = FClockOrigin;
    src.origin1 = FClock1Origin;
    src.key0 = keyDrive[0] != 0;
    return src;
}

uint8_t BoxCore::TestPoints(int64_t nowNs) const
{
    if (FDesign)
        return FDesign->TestPoints();
    return DemoTestPoints(Signals(), nowNs);
}

bool BoxCore::KeyLevel(int k) const
{
    const uint8_t drive = keyDrive[k];
    switch (configImage[6 + k]) {
    case 1: return drive != 0;  // rising edge: high while pressed
    case 2: return drive == 0;  // falling edge: normally high, low while pressed
    case 3: return drive != 0;  // high/low
    case 4: return true;        // counter: always shown raised
    default: return false;
    }
}

// With a design, each line it drives shows its output and every other line the box's level.
// Without one the built-in pattern is drawn, then key wiring, devices and forced levels in that
// order, each later step overriding earlier bits on the same lines.
std::array<uint8_t, 8> BoxCore::IoLevels(int64_t nowNs)
{
    StartClocks(nowNs);
    std::array<uint8_t, 8> io{};
    if (FDesign) {
        AdvanceDesign(nowNs);
        const uint64_t driven = FDesign->DrivenLines();
        const uint64_t v = (FDesign->Outputs() & driven) | (BoxLines(nowNs) & ~driven);
        for (int g = 0; g < 8; ++g)
            io[size_t(g)] = uint8_t(v >> (8 * g));
        forced.Apply(io);
        return io;
    }
    auto set = [&io](unsigned line, bool level) {
        if (line >= 64)
            return;
        if (level)
            io[line / 8] |= uint8_t(1u << (line % 8));
        else
            io[line / 8] &= uint8_t(~(1u << (line % 8)));
    };
    const uint64_t count = StepsOf(clk0, FPhase0, FSince0, nowNs);
    const uint64_t light = StepsOf(clk1, FPhase1, FSince1, nowNs);
    for (unsigned b = 0; b < 4; ++b)
        set(b, (count >> b) & 1);            // IO0..IO3: 4-bit counter
    set(8 + unsigned(light % 8), true);       // IO8..IO15: running light
    for (int k = 0; k < 4; ++k)
        set(16 + unsigned(k), KeyLevel(k));   // IO16..IO19: levels of K0..K3
    set(30, count & 1);                       // CLK0 and CLK1 pins at the visible rate
    set(31, light & 1);
    // Key lines as the configuration image wires them.
    for (int k = 0; k < 8; ++k) {
        // Keys are wired after the pattern, so a key on IO0..IO31 overrides the pattern's bit
        // there.
        const uint8_t kind = configImage[6 + k];
        const uint8_t* lines = &configImage[14 + 4 * k];
        if (kind >= 1 && kind <= 3) {
            set(lines[0], KeyLevel(k));
        } else if (kind == 4) {
            for (int b = 0; b < 4; ++b)
                set(lines[b], (keyDrive[k] >> b) & 1);
        }
    }
    // Only the low four bits of the device mask select devices.
    DriveDevices(configImage[1] & 0x0F, nowNs - FStartedAt, memory.data(), io);
    forced.Apply(io);
    return io;
}

std::array<uint8_t, 21> BoxCore::State(int64_t nowNs)
{
    std::array<uint8_t, 21> s{};
    const auto io = IoLevels(nowNs);
    std::memcpy(s.data(), io.data(), 8);
    s[10] = TestPoints(nowNs);
    capture.Advance(Signals(), nowNs);
    if (capture.Done(nowNs))
        FCaptureDone = true;
    if (FDesignCapture && FDesign->CaptureDone())
        FCaptureDone = true;
    s[11] = FCaptureDone ? 1 : 0;
    for (int k = 0; k < 8; ++k) {
        if (KeyLevel(k))
            s[12] |= uint8_t(1u << k);
        s[13 + k] = configImage[6 + k] >= 1 && configImage[6 + k] <= 4 ? (keyDrive[k] & 0x0F) : 0;
    }
    return s;
}

// A frame with an unknown code or the wrong length gets an empty reply. Clocks are started and the
// design advanced before any frame takes effect.
std::vector<uint8_t> BoxCore::Handle(const uint8_t* frame, int length, int64_t nowNs)
{
    const uint8_t code = frame[2];
    const int need = FrameLengthOf(code);
    if (need == 0 || length != need)
        return {};
    const uint8_t* p = frame + 3;
    StartClocks(nowNs);
    AdvanceDesign(nowNs);
    // The armed capture sees the signals as they were up to now, before this frame changes them.
    capture.Advance(Signals(), nowNs);
    switch (code) {
    case 0x01: return {0x01, uint8_t(FModel), 0x00, 0x00, FBoardCode};
    case 0x02: return {Ack};
    case 0x03:
        Retime(nowNs);
        std::memcpy(configImage.data(), p, configImage.size());
        // Origins restart only when the item changes, so resending the same configuration keeps
        // the clocks' phase.
        if (clk0 != configImage[2])
            FClockOrigin = nowNs;
        if (clk1 != configImage[3])
            FClock1Origin = nowNs;
        clk0 = configImage[2];
        clk1 = configImage[3];
        if (FDesign) {
            FDesign->SetClockHz(ClockHzInt(clk0), ClockHzInt(clk1));
            FDesign->SetLines(BoxLines(nowNs));
        }
        return {Ack};
    case 0x04: {
        auto s = State(nowNs);
        return {s.begin(), s.end()};
    }
    case 0x06:
        std::memcpy(keyDrive.data(), p, 8);
        if (FDesign)
            FDesign->SetLines(BoxLines(nowNs));
        return {Ack};
    case 0x07:
        Retime(nowNs);
        if (clk0 != p[0])
            FClockOrigin = nowNs;
        if (clk1 != p[1])
            FClock1Origin = nowNs;
        clk0 = p[0];
        clk1 = p[1];
        if (FDesign)
            FDesign->SetClockHz(ClockHzInt(clk0), ClockHzInt(clk1));
        return {Ack};
    case 0x08:
        FCaptureDone = false;
        // The design captures only when one is loaded and no served samples exist; otherwise the
        // capture module arms, reading the served samples when there are any.
        FDesignCapture = FDesign && servedSamples.empty();
        if (FDesignCapture) {
            FDesign->ArmCapture(SamplePeriodNs(p[0]), p[1], p[2]);
            return {Ack};
        }
        capture.Arm(Signals(), nowNs, SamplePeriodNs(p[0]), p[1], p[2],
                    servedSamples.empty() ? nullptr : &servedSamples);
        return {Ack};
    case 0x09: FSampleIndex = 0; return {Ack};
    case 0x0A: return {Ack};
    case 0x0B: {
        // Blocks of 128 samples are read in turn, with the index kept modulo CaptureSamples.
        const uint32_t at = FSampleIndex % CaptureSamples;
        FSampleIndex = (at + 128) % CaptureSamples;
        const uint8_t* samples = FDesignCapture ? FDesign->CaptureSamples().data() : capture.samples.data();
        return {samples + at, samples + at + 128};
    }
    case 0x0C: FMemoryIndex = 0; return {Ack};
    case 0x0D: return {Ack};
    case 0x0E: {
        // Memory reads and writes share one index, advanced 128 at a time modulo MemorySize.
        const uint32_t at = FMemoryIndex % MemorySize;
        FMemoryIndex = (at + 128) % MemorySize;
        return {memory.begin() + at, memory.begin() + at + 128};
    }
    case 0x0F: {
        const uint32_t at = FMemoryIndex % MemorySize;
        std::memcpy(memory.data() + at, p, 128);
        FMemoryIndex = (at + 128) % MemorySize;
        return {Ack};
    }
    case 0x10: return {Ack};
    case 0x31: configSelect = p[0]; return {Ack};
    case 0x32:
        // Big-endian 32-bit index: payload 00 00 01 00 gives 256.
        FConfigIndex = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
        return {Ack};
    case 0x33: {
        std::vector<uint8_t> r(64);
        // Reads and writes wrap modulo ConfigBoardSize, while the index itself advances by 64
        // without wrapping.
        for (int i = 0; i < 64; ++i)
            r[size_t(i)] = configBoard[(FConfigIndex + uint32_t(i)) % ConfigBoardSize];
        FConfigIndex += 64;
        return r;
    }
    case 0x34:
        for (int i = 0; i < 64; ++i)
            configBoard[(FConfigIndex + uint32_t(i)) % ConfigBoardSize] = p[i];
        FConfigIndex += 64;
        return {Ack};
    default: return {};
    }
}

} // namespace boxsim
