// Transactions and board commands end to end: the real port component against the simulated box
// on a pseudo-terminal.
#include "link/box_link.h"
#include "link/serial_port.h"

#include "model/analyser/sample_store.h"
#include "model/board/box_state.h"
#include "model/board/config_image.h"
#include "model/board/slots.h"
#include "model/board/board_state.h"
#include "model/memory/memory_image.h"
#include "model/resources/selection.h"
#include "model/resources/devices.h"

#include "box_sim.h"

#include "support/eventually.h"
#include "support/link_on_simulated_box.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

long MsSince(Clock::time_point t)
{
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// What the hooks were asked to do. A failure outside a transaction is shown from the serial
// event thread, hence the atomics.
struct HookLog {
    std::atomic<int> identified = 0, stateReceived = 0, linkDown = 0, stopped = 0, steps = 0, hides = 0;
    std::atomic<int> waitingOn = 0, waitingOff = 0;
    std::vector<std::pair<int, std::string>> shows;
};

class BoxLinkTest : public ::testing::Test {
protected:
    BoardState board;
    Capture capture;
    MemoryImage memory;
    Selection selection;
    void SetUp() override
    {
        box.events.identified = [this] { ++log.identified; };
        box.events.stateReceived = [this](const StateSnapshot&) { ++log.stateReceived; };
        box.events.linkDown = [this](bool down) { log.linkDown += down ? 1 : 0; };
        box.events.boardStopped = [this] { ++log.stopped; };
        box.events.showProgress = [this](int n, const std::string& caption) { log.shows.emplace_back(n, caption); };
        box.events.stepProgress = [this] { ++log.steps; };
        box.events.hideProgress = [this] { ++log.hides; };
        box.events.waiting = [this](bool on) { ++(on ? log.waitingOn : log.waitingOff); };
        StartBox({});
    }

    // A box, and the link connected to it: the link there already (a reconnect), else a fresh one.
    void StartBox(boxsim::Options options, uint8_t portNumber = 1)
    {
        std::string error;
        ASSERT_TRUE(box.connect(error, std::move(options), portNumber)) << error;
        ASSERT_FALSE(link().linkError());
        ASSERT_TRUE(link().port().isOpen());
    }

    void TearDown() override { box.disconnect(); }

    BoxLink& link() { return *box.link; }
    uint8_t* ConfigBuffer() { return link().configBuffer().data(); }
    // Page 0 of the samples, where the capture lands.
    std::span<uint8_t, SamplePageBytes> SamplePage() { return std::span(capture.samples).first<SamplePageBytes>(); }
    // The clock items as the panel would pass them.
    void setClocks() { link().setClocks(clk0, clk1); }
    // The configuration image as the panel builds it from the wiring and the clock items.
    void downloadConfig()
    {
        BuildConfigImage(board.slotTable, selection.deviceMask, clk0, clk1, board.configImage);
        link().downloadConfig(board.configImage);
    }

    // Frames received by the box with the given code.
    std::vector<Bytes> FramesOf(uint8_t code)
    {
        std::vector<Bytes> out;
        for (auto& f : sim->Frames())
            if (f.size() >= 3 && f[2] == code)
                out.push_back(f);
        return out;
    }

    LinkOnSimulatedBox box;
    std::unique_ptr<boxsim::BoxSim>& sim = box.sim;
    HookLog log;
    int clk0 = 2, clk1 = 2;
};

TEST_F(BoxLinkTest, StatusReplyInThreePiecesCompletesOnceWhole)
{
    // Stop both clocks, so the demo design holds still: counter 0, light on IO8.
    clk0 = clk1 = -1;
    setClocks();
    sim->SetFaults({{boxsim::Fault::Split}});
    std::memset(board.boxState, 0xAA, sizeof board.boxState);
    const auto start = Clock::now();
    link().pollState(board.boxState);
    EXPECT_LT(MsSince(start), 1000);
    EXPECT_FALSE(link().linkError());
    EXPECT_EQ(log.stateReceived, 1);
    EXPECT_EQ(FramesOf(0x04).size(), 1u);
    EXPECT_EQ(log.waitingOn, 0); // an answering box never shows the wait cursor
    const uint8_t expected[21] = {0x00, 0x01}; // IO8 lit, all else low
    EXPECT_EQ(Bytes(board.boxState, board.boxState + 21), Bytes(expected, expected + 21));
}

TEST_F(BoxLinkTest, OneByteTooManyLatchesTheErrorAndTheSecondTrySucceeds)
{
    clk0 = clk1 = -1;
    setClocks();
    sim->SetFaults({{boxsim::Fault::Extra, 0, 1}});
    const auto start = Clock::now();
    link().pollState(board.boxState);
    const long ms = MsSince(start);
    EXPECT_GE(ms, long(ReplyTimeoutMs) - 5);
    EXPECT_LT(ms, 2 * long(ReplyTimeoutMs));
    EXPECT_EQ(FramesOf(0x04).size(), 2u);
    EXPECT_FALSE(link().linkError());
    EXPECT_FALSE(link().offline());
    EXPECT_EQ(log.linkDown, 0);
    EXPECT_EQ(log.stateReceived, 1);
    EXPECT_EQ(board.boxState[1], 0x01);
    // The time-out showed the wait cursor once, and it went away with the reply.
    EXPECT_EQ(log.waitingOn, 1);
    EXPECT_EQ(log.waitingOff, 1);
}

TEST_F(BoxLinkTest, SilentBoxDuringUploadFailsAfterOneTimeOutAndLeavesTheImage)
{
    // The box memory holds a pattern; the host image holds something else.
    sim->WithCore([](boxsim::BoxCore& core) {
        for (int i = 0; i < boxsim::BoxCore::MemorySize; ++i)
            core.memory[size_t(i)] = uint8_t(i * 13 + 1);
    });
    std::memset(memory.bytes, 0xCC, MemorySize);
    constexpr int Arrived = 5; // blocks 0..4 arrive, block 5 is met with silence
    sim->SetFaults({{boxsim::Fault::Silent, 1 + Arrived}});
    const auto start = Clock::now();
    EXPECT_FALSE(link().memoryUpload(memory.bytes));
    const long ms = MsSince(start);

    // A block is never asked for twice (the box has moved on): one time-out ends the transfer.
    EXPECT_GE(ms, long(ReplyTimeoutMs) - 15);
    EXPECT_LT(ms, long(ReplyTimeoutMs + DrainQuietMs) + 2000);
    EXPECT_TRUE(link().linkError());
    EXPECT_TRUE(link().offline());
    EXPECT_EQ(log.linkDown, 1);
    EXPECT_EQ(log.waitingOn, 1);
    EXPECT_EQ(log.waitingOff, 1);
    // One try of block 5, then nothing more went out (not even the end command).
    EXPECT_EQ(FramesOf(0x0E).size(), size_t(Arrived + 1));
    EXPECT_EQ(FramesOf(0x0D).size(), 0u);
    // The progress bar still ran to its end.
    ASSERT_EQ(log.shows.size(), 1u);
    EXPECT_EQ(log.shows[0], (std::pair<int, std::string>(256, "上传存储器数据...")));
    EXPECT_EQ(log.steps, 256);
    EXPECT_EQ(log.hides, 1);
    // The image shows nothing of an upload that did not arrive whole.
    for (int i = 0; i < MemorySize; ++i)
        ASSERT_EQ(memory.bytes[i], 0xCC) << "address " << i;
}

TEST_F(BoxLinkTest, NegativeAcknowledgementLatchesWithoutRetryAndShowsTheLinkDown)
{
    sim->SetFaults({{boxsim::Fault::Nak}});
    const auto start = Clock::now();
    link().linkStart();
    EXPECT_LT(MsSince(start), 1000);
    EXPECT_TRUE(link().linkError());
    EXPECT_EQ(FramesOf(0x02).size(), 1u);
    // The transaction itself succeeded, but the box refused: the link is down and shown so.
    EXPECT_TRUE(link().offline());
    EXPECT_EQ(log.linkDown, 1);
}

TEST_F(BoxLinkTest, StrayBytesWhileIdleLatchTheErrorAndSilenceTheNextCommand)
{
    sim->SetFaults({{boxsim::Fault::Stray, 0, 1}});
    std::memset(board.boxState, 0x5C, sizeof board.boxState);
    link().pollState(board.boxState);
    const Bytes reply(board.boxState, board.boxState + 21);
    ASSERT_EQ(log.stateReceived, 1);
    ASSERT_TRUE(Eventually([this] { return link().linkError(); }));
    const int frames = sim->FrameCount();
    link().pollState(board.boxState);
    EXPECT_EQ(sim->FrameCount(), frames);
    EXPECT_EQ(log.stateReceived, 1);
    // The stray bytes did not land in the reply area that was copied out.
    EXPECT_EQ(Bytes(board.boxState, board.boxState + 21), reply);
}

TEST_F(BoxLinkTest, HangUpLatchesTheErrorWithoutAHang)
{
    sim->SetFaults({{boxsim::Fault::Hangup, 1}});
    link().linkStart();
    EXPECT_FALSE(link().linkError()) << "the reply came before the line went";
    // The event thread latches the error, then shows the link down through the hook.
    ASSERT_TRUE(Eventually([this] { return log.linkDown == 1; }));
    EXPECT_TRUE(link().linkError());
    EXPECT_TRUE(sim->HungUp());
    const auto start = Clock::now();
    link().identify();
    link().pollState(board.boxState);
    EXPECT_LT(MsSince(start), 100);
    // A reconnect reaches a box again.
    sim.reset();
    StartBox({});
    link().identify();
    EXPECT_FALSE(link().linkError());
}

TEST_F(BoxLinkTest, EveryCommandIsANoOpWhileLatchedAndLinkCommandsWhileOffline)
{
    struct Case {
        const char* name;
        std::function<void()> run;
        bool configBoard; // port gate: runs while offline
    } cases[] = {
        {"identify", [this] { link().identify(); }, false},
        {"link start", [this] { link().linkStart(); }, false},
        {"configuration", [this] { downloadConfig(); }, false},
        {"status", [this] { link().pollState(board.boxState); }, false},
        {"keys", [this] { link().sendKeys(board.keyDrive); }, false},
        {"clocks", [this] { setClocks(); }, false},
        {"capture start", [this] { link().captureStart(0, 0, 0); }, false},
        {"sample begin", [this] { link().sampleBegin(); }, false},
        {"sample end", [this] { link().sampleEnd(); }, false},
        {"sample block", [this] { link().sampleBlock(SamplePage()); }, false},
        {"memory begin", [this] { link().memoryBegin(); }, false},
        {"memory end", [this] { link().memoryEnd(); }, false},
        {"memory block up", [this] { link().memoryBlockUp(memory.bytes); }, false},
        {"memory block down", [this] { link().memoryBlockDown(memory.bytes); }, false},
        {"stop", [this] { link().stop(); }, false},
        {"stop board", [this] { link().stopBoard(); }, false},
        {"memory upload", [this] { link().memoryUpload(memory.bytes); }, false},
        {"memory download", [this] { link().memoryDownload(memory.bytes); }, false},
        {"board select", [this] { link().configSelect(0); }, true},
        {"board address", [this] { link().configAddress(0); }, true},
        {"board read", [this] { link().configRead(); }, true},
        {"board write", [this] { link().configWrite(); }, true},
    };
    for (const auto& c : cases) {
        // Latched: nothing at all goes out.
        link().setLinkError(true);
        link().setOffline(false);
        int before = sim->FrameCount();
        auto start = Clock::now();
        c.run();
        EXPECT_LT(MsSince(start), 200) << c.name;
        EXPECT_EQ(sim->FrameCount(), before) << c.name << " while latched";

        // Offline: only the configuration-board commands go out.
        link().setLinkError(false);
        link().setOffline(true);
        before = sim->FrameCount();
        c.run();
        EXPECT_FALSE(link().linkError()) << c.name;
        if (c.configBoard) {
            EXPECT_TRUE(sim->WaitFrames(before + 1, 1000)) << c.name << " while offline";
        } else {
            EXPECT_EQ(sim->FrameCount(), before) << c.name << " while offline";
        }
    }
    EXPECT_EQ(log.stopped, 2) << "StopBoard releases the button even when nothing is sent";
}

TEST_F(BoxLinkTest, PortNumberAboveFourOpensCom1AndStoresOne)
{
    TearDown();
    StartBox({}, 7);
    EXPECT_EQ(link().portNumber(), 1);
    EXPECT_EQ(link().port().deviceName(), "COM1");
    link().identify();
    EXPECT_FALSE(link().linkError());
    EXPECT_EQ(link().boardModel(), BoardModel::TOLMERA);
}

TEST_F(BoxLinkTest, ConfigurationFrameIsTheHeaderAndTheImageInOrder)
{
    InitSlots(board.slotTable);
    board.slotTable[27].kind = skKeyRise; // K2 on IO45
    board.slotTable[27].pin(1) = 46;
    selection.deviceMask = 0x13;
    clk0 = 4;
    clk1 = 9;
    downloadConfig();
    EXPECT_FALSE(link().linkError());
    auto frames = FramesOf(0x03);
    ASSERT_EQ(frames.size(), 1u);
    // The frame written out by hand, field by field, not by the code that builds it: unused
    // pins and LEDs are 0xFF.
    Bytes want(137, 0xFF);
    want[0] = 0x5A, want[1] = 0xA5, want[2] = 0x03;
    const Bytes head = {0x55, 0x03, 4, 9}; // marker, the first four device bits, the clock items
    std::copy(head.begin(), head.end(), want.begin() + 3);
    want[3 + 4] = 0x20, want[3 + 5] = 0x00;   // IO40..55 used by keys: IO45
    for (int k = 0; k < 8; ++k)
        want[size_t(3 + 6 + k)] = k == 2 ? 1 : 0; // key kinds: K2 rising edge, the rest none
    want[3 + 14 + 4 * 2] = 45;                 // K2's line
    for (int n = 0; n < 8; ++n)
        want[size_t(3 + 62 + n)] = 1;          // the digits as hexadecimal, not wired
    EXPECT_EQ(frames[0].size(), 137u);
    EXPECT_EQ(frames[0], want);
    EXPECT_EQ(Bytes(board.configImage, board.configImage + ConfigImageSize), Bytes(want.begin() + 3, want.end()));
    EXPECT_EQ(frames[0][4], 0x03);
    EXPECT_EQ(frames[0][5], 4);
    EXPECT_EQ(frames[0][6], 9);
    selection.deviceMask = 0;
    InitSlots(board.slotTable);
}

TEST_F(BoxLinkTest, MemoryDownloadSends256FramesOfTheImageInOrder)
{
    for (int i = 0; i < MemorySize; ++i)
        memory.bytes[i] = uint8_t((i >> 7) ^ (i * 5));
    EXPECT_TRUE(link().memoryDownload(memory.bytes));
    EXPECT_FALSE(link().linkError());
    auto frames = sim->Frames();
    ASSERT_EQ(frames.size(), 258u);
    EXPECT_EQ(frames.front(), (Bytes{0x5A, 0xA5, 0x0C}));
    EXPECT_EQ(frames.back(), (Bytes{0x5A, 0xA5, 0x0D}));
    for (int k = 0; k < 256; ++k) {
        const Bytes& f = frames[size_t(k + 1)];
        ASSERT_EQ(f.size(), 131u) << k;
        Bytes want = {0x5A, 0xA5, 0x0F};
        want.insert(want.end(), memory.bytes + 128 * k, memory.bytes + 128 * k + 128);
        ASSERT_EQ(f, want) << "block " << k;
    }
    ASSERT_EQ(log.shows.size(), 1u);
    EXPECT_EQ(log.shows[0].second, "下传存储器数据...");
    EXPECT_EQ(log.steps, 256);
    // And back up again into a cleared image.
    const Bytes sent(memory.bytes, memory.bytes + MemorySize);
    std::memset(memory.bytes, 0, MemorySize);
    EXPECT_TRUE(link().memoryUpload(memory.bytes));
    EXPECT_EQ(Bytes(memory.bytes, memory.bytes + MemorySize), sent);
}

TEST_F(BoxLinkTest, ConfigurationBoardAddressAndBlocks)
{
    link().configSelect(0);
    link().configAddress(0x00012345);
    EXPECT_FALSE(link().linkError());
    EXPECT_EQ(link().configIndex(), 0x12345);
    auto frames = sim->Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], (Bytes{0x5A, 0xA5, 0x31, 0x00}));
    EXPECT_EQ(frames[1], (Bytes{0x5A, 0xA5, 0x32, 0x00, 0x01, 0x23, 0x45}));

    // The exchange of the configuration-board button: 8 blocks out, 8 blocks back.
    for (int i = 0; i <= 60000; ++i)
        ConfigBuffer()[i] = uint8_t((i + 16) % 256);
    link().configAddress(0);
    for (int k = 0; k < 8; ++k)
        link().configWrite();
    EXPECT_EQ(link().configIndex(), 512);
    const Bytes sent(ConfigBuffer(), ConfigBuffer() + 512);
    std::memset(ConfigBuffer(), 0, 512);
    link().configAddress(0);
    for (int k = 0; k < 8; ++k)
        link().configRead();
    EXPECT_FALSE(link().linkError());
    EXPECT_EQ(Bytes(ConfigBuffer(), ConfigBuffer() + 512), sent);
    auto writes = FramesOf(0x34);
    ASSERT_EQ(writes.size(), 8u);
    EXPECT_EQ(writes[1].size(), 67u);
    EXPECT_EQ(Bytes(writes[1].begin() + 3, writes[1].end()), Bytes(sent.begin() + 64, sent.begin() + 128));
}

TEST_F(BoxLinkTest, IdentifyRecordsModelAndCodeAndRefreshesTheViews)
{
    struct Case {
        boxsim::Model model;
        uint8_t code;
        BoardModel expected;
    } cases[] = {
        {boxsim::Model::TOLMERA, 0x07, BoardModel::TOLMERA},
        {boxsim::Model::VESKARO, 0x42, BoardModel::VESKARO},
        {boxsim::Model('3'), 0x00, BoardModel::Unknown},
    };
    for (const auto& c : cases) {
        TearDown();
        boxsim::Options o;
        o.model = c.model;
        o.boardCode = c.code;
        StartBox(o);
        log.identified = 0;
        link().linkStart();
        link().identify();
        EXPECT_FALSE(link().linkError());
        EXPECT_EQ(link().boardModel(), c.expected);
        EXPECT_EQ(link().boardCode(), c.code);
        EXPECT_EQ(log.identified, 1);
    }
}

TEST_F(BoxLinkTest, CaptureStoresSamplesFromTheTriggerPoint)
{
    clk0 = 0; // 50 MHz: at 20 ns a sample the test-point counter (CLK0/1000) steps every 1000 samples
    setClocks();
    std::memset(capture.samples, 0xEE, LAPageSize);
    link().captureStart(8, 0x0F, 0x05);
    EXPECT_FALSE(link().linkError());
    ASSERT_TRUE(Eventually([this] {
        link().pollState(board.boxState);
        return board.boxState[11] != 0;
    }));
    link().setSampleIndex(0);
    link().sampleBegin();
    for (int i = 0; i < 256; ++i)
        link().sampleBlock(SamplePage());
    link().sampleEnd();
    EXPECT_FALSE(link().linkError());
    EXPECT_EQ(link().sampleIndex(), LAPageSize);
    EXPECT_EQ(capture.samples[0] & 0x0F, 0x05);
    // A 4-bit counter on TP0..TP3: each value held for 1000 samples (the first run may be cut),
    // then +1; TP4 is its carry.
    int run = 1;
    for (int i = 1; i < LAPageSize; ++i) {
        ASSERT_EQ(bool(capture.samples[i] & 0x10), (capture.samples[i] & 0x0F) == 15) << "sample " << i;
        if ((capture.samples[i] & 0x0F) == (capture.samples[i - 1] & 0x0F)) {
            ++run;
            continue;
        }
        ASSERT_EQ((capture.samples[i - 1] + 1) & 0x0F, capture.samples[i] & 0x0F) << "sample " << i;
        if (i != run) {
            ASSERT_EQ(run, 1000) << "sample " << i;
        }
        run = 1;
    }
}

// ---- block transfers, late replies and failures outside a transaction -------------------------

// Box-side and host-side contents that differ block by block, so a block stored one place off
// shows.
uint8_t BoxByte(int i, int blockSize)
{
    return uint8_t((i / blockSize) * 3 + (i % blockSize));
}
uint8_t HostByte(int i, int blockSize)
{
    return uint8_t(0xC0 ^ ((i / blockSize) * 5 + 2 * (i % blockSize)));
}

struct BlockCase {
    const char* name;
    boxsim::Fault fault;
    uint8_t code; // the block command
    int nth;      // the block (from 1) whose first try fails
};

std::ostream& operator<<(std::ostream& os, const BlockCase& c)
{
    return os << c.name;
}

class BlockTransfer : public BoxLinkTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(BlockTransfer, SecondTryOfABlockFailsTheTransfer)
{
    const BlockCase& c = GetParam();
    const int blockSize = (c.code == 0x33 || c.code == 0x34) ? 64 : 128;
    sim->WithCore([](boxsim::BoxCore& core) {
        for (int i = 0; i < boxsim::BoxCore::MemorySize; ++i)
            core.memory[size_t(i)] = BoxByte(i, 128);
        for (int i = 0; i < 512; ++i)
            core.configBoard[size_t(i)] = BoxByte(i, 64);
        for (int i = 0; i < boxsim::BoxCore::CaptureSamples; ++i)
            core.capture.samples[size_t(i)] = BoxByte(i, 128);
    });
    for (int i = 0; i < MemorySize; ++i)
        memory.bytes[i] = HostByte(i, 128);
    for (int i = 0; i < 512; ++i)
        ConfigBuffer()[i] = HostByte(i, 64);
    for (int i = 0; i < LAPageSize; ++i)
        capture.samples[i] = HostByte(i, 128);
    sim->SetFaults({boxsim::OnNth(c.fault, c.code, c.nth)});

    bool whole = true; // the transfer as its caller sees it
    switch (c.code) {
    case 0x0E: whole = link().memoryUpload(memory.bytes); break;
    case 0x0F: whole = link().memoryDownload(memory.bytes); break;
    case 0x33:
    case 0x34:
        link().configAddress(0);
        for (int k = 0; k < 8; ++k)
            whole = (c.code == 0x33 ? link().configRead() : link().configWrite()) && whole;
        break;
    case 0x0B:
        link().setSampleIndex(0);
        whole = link().sampleBegin();
        for (int k = 0; k < 256; ++k)
            whole = link().sampleBlock(SamplePage()) && whole;
        whole = link().sampleEnd() && whole;
        break;
    }
    EXPECT_FALSE(whole);

    // The user sees the failure: latched, offline, the link shown down once.
    EXPECT_TRUE(link().linkError());
    EXPECT_TRUE(link().offline());
    EXPECT_EQ(log.linkDown, 1);
    // The failed block was not asked for again, and nothing followed it.
    EXPECT_EQ(FramesOf(c.code).size(), size_t(c.nth));
    const int failedAt = (c.nth - 1) * blockSize;
    std::vector<uint8_t> boxMemory, boxBoard;
    sim->WithCore([&](boxsim::BoxCore& core) {
        boxMemory.assign(core.memory.begin(), core.memory.end());
        boxBoard.assign(core.configBoard.begin(), core.configBoard.begin() + 512);
    });
    switch (c.code) {
    case 0x0E: // the host image keeps all it had: the upload did not arrive whole
        for (int i = 0; i < MemorySize; ++i)
            ASSERT_EQ(memory.bytes[i], HostByte(i, 128)) << "address " << i;
        break;
    case 0x0F: // the box holds the blocks sent up to the failed one, and its own after it
        for (int i = 0; i < MemorySize; ++i)
            ASSERT_EQ(boxMemory[size_t(i)], i < failedAt + 128 ? HostByte(i, 128) : BoxByte(i, 128))
                << "box address " << i;
        break;
    case 0x33:
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(ConfigBuffer()[i], i < failedAt ? BoxByte(i, 64) : HostByte(i, 64)) << "byte " << i;
        break;
    case 0x34:
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(boxBoard[size_t(i)], i < failedAt + 64 ? HostByte(i, 64) : BoxByte(i, 64))
                << "box byte " << i;
        break;
    case 0x0B:
        for (int i = 0; i < LAPageSize; ++i)
            ASSERT_EQ(capture.samples[i], i < failedAt ? BoxByte(i, 128) : HostByte(i, 128)) << "sample " << i;
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    LateOrLongReplies, BlockTransfer,
    ::testing::Values(BlockCase{"upload_late_3rd", boxsim::Fault::Late, 0x0E, 3},
                      BlockCase{"upload_extra_byte_5th", boxsim::Fault::Extra, 0x0E, 5},
                      BlockCase{"download_late_2nd", boxsim::Fault::Late, 0x0F, 2},
                      BlockCase{"download_extra_byte_4th", boxsim::Fault::Extra, 0x0F, 4},
                      BlockCase{"board_read_extra_byte_2nd", boxsim::Fault::Extra, 0x33, 2},
                      BlockCase{"board_write_late_3rd", boxsim::Fault::Late, 0x34, 3},
                      BlockCase{"samples_late_2nd", boxsim::Fault::Late, 0x0B, 2}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

TEST_F(BoxLinkTest, AReplyAfterTheTimeOutIsDroppedBeforeTheNextTry)
{
    // The first identify is answered just after the time-out; the second try must get its own
    // reply, not that one (the box would then answer the second try while nothing is awaited).
    sim->SetFaults({boxsim::OnNth(boxsim::Fault::Late, 0x01, 1)});
    link().identify();
    EXPECT_FALSE(link().linkError());
    EXPECT_EQ(FramesOf(0x01).size(), 2u);
    EXPECT_EQ(link().boardModel(), BoardModel::TOLMERA);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(link().linkError()) << "a reply arrived while nothing was awaited";
    EXPECT_EQ(log.linkDown, 0);
    link().linkStart();
    EXPECT_FALSE(link().linkError());
}

TEST_F(BoxLinkTest, AFailureOutsideATransactionTakesTheLinkDownOnce)
{
    struct Case {
        const char* name;
        std::function<void()> cause;
    } cases[] = {
        {"stray bytes while idle", [this] { sim->SetFaults({{boxsim::Fault::Stray, 0, 1}}); link().pollState(board.boxState); }},
        {"box hangs up after a reply", [this] { sim->SetFaults({{boxsim::Fault::Hangup, 1}}); setClocks(); }},
        {"box goes away while idle", [this] { sim->Stop(); }},
        {"refused acknowledgement", [this] { sim->SetFaults({{boxsim::Fault::Nak}}); link().linkStart(); }},
        // Line errors and breaks come from the driver's counters, which a pty lacks: raise the
        // handlers from another thread as the event thread would.
        {"line error", [this] { std::thread([this] { link().portError(ceFrame); }).join(); }},
        {"break", [this] { std::thread([this] { link().portBreak(); }).join(); }},
    };
    for (const auto& c : cases) {
        TearDown();
        StartBox({});
        log.linkDown = 0;
        log.stopped = 0;
        c.cause();
        EXPECT_TRUE(Eventually([this] { return log.linkDown > 0; })) << c.name;
        EXPECT_TRUE(link().linkError()) << c.name;
        EXPECT_TRUE(link().offline()) << c.name;
        // Once: later bytes or commands do not show it again.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        link().pollState(board.boxState);
        link().linkStart();
        EXPECT_EQ(log.linkDown, 1) << c.name;
    }
}

TEST_F(BoxLinkTest, ReconnectingWaitsForATransactionOnAnotherThread)
{
    sim->SetFaults({{boxsim::Fault::Split}}); // each reply takes about 60 ms
    std::thread capture([this] { link().pollState(board.boxState); });
    ASSERT_TRUE(sim->WaitFrames(1, 1000));
    const auto start = Clock::now();
    link().open(); // the GUI thread reconnects meanwhile
    capture.join();
    EXPECT_LT(MsSince(start), 1000);
    EXPECT_EQ(log.stateReceived, 1);
    EXPECT_EQ(FramesOf(0x04).size(), 1u) << "the reply was cut off and needed another try";
    EXPECT_FALSE(link().linkError());
    link().identify();
    EXPECT_FALSE(link().linkError());
    EXPECT_EQ(log.identified, 1);
}

TEST_F(BoxLinkTest, ABoxThatGoesAwayDuringATransactionFailsItAtOnce)
{
    // The status request gets no reply, and the box closes the line 100 ms later.
    sim->SetFaults({{boxsim::Fault::Silent, 0, 1}, {boxsim::Fault::Hangup, 1}});
    const auto start = Clock::now();
    link().pollState(board.boxState);
    EXPECT_LT(MsSince(start), 1000) << "waited out the time-outs of a device that is gone";
    EXPECT_TRUE(link().linkError());
    EXPECT_TRUE(link().offline());
    EXPECT_EQ(log.linkDown, 1);
    EXPECT_EQ(log.stateReceived, 0);
    EXPECT_EQ(FramesOf(0x04).size(), 1u);
    // A reconnect to a box that is there works as before.
    sim.reset();
    StartBox({});
    link().pollState(board.boxState);
    EXPECT_FALSE(link().linkError());
    EXPECT_EQ(log.stateReceived, 1);
}

TEST(LinkOpenFailure, NamesTheDeviceAndTheSystemsReason)
{
    struct Case {
        const char* device;
        int error;
        const char* hint; // what the text must also say
    } cases[] = {
        {"/dev/ttyUSB0", EACCES, "dialout"},
        {"/dev/ttyS3", ENOENT, ""},
        {"/dev/ttyS0", EBUSY, ""},
        {"COM0", ENOENT, ""},
    };
    for (const auto& c : cases) {
        const std::string text = OpenFailureText(c.device, c.error);
        EXPECT_EQ(text.rfind(std::string(c.device) + ": " + std::strerror(c.error), 0), 0u) << text;
        EXPECT_NE(text.find(c.hint), std::string::npos) << text;
        if (!*c.hint) {
            EXPECT_EQ(text.find("dialout"), std::string::npos) << text;
        }
    }
}

TEST_F(BoxLinkTest, AFailedOpenIsExplainedAndAGoodOneClearsIt)
{
    EXPECT_EQ(link().openFailure(), "");
    setenv("TOLMERA_COM2", "/nonexistent/tolmera-port", 1);
    link().setPortNumber(2);
    link().setOffline(false);
    link().open();
    EXPECT_TRUE(link().linkError());
    EXPECT_EQ(log.linkDown, 1);
    EXPECT_EQ(link().openFailure(), "/nonexistent/tolmera-port: " + std::string(std::strerror(ENOENT)));
    unsetenv("TOLMERA_COM2");
    link().setPortNumber(1);
    link().setOffline(false);
    link().open();
    EXPECT_FALSE(link().linkError());
    EXPECT_EQ(link().openFailure(), "");
}

} // namespace
