#pragma once
// The simulated box on a pseudo-terminal: a serving thread that frames the host's requests by
// the fixed length of each code, answers through BoxCore, and can misbehave on request.
#include "box_core.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace boxsim {

enum class Fault {
    Silent, // no reply
    Late,   // the reply comes LateReplyMs after the request
    Split,  // the reply in three pieces with SplitPauseMs between them
    Extra,  // one byte more than the reply length
    Nak,    // 0x80 instead of 0x81
    Stray,  // two stray bytes StrayDelayMs after the reply, while the host awaits nothing
    Hangup, // the box closes the line right after its reply
};
constexpr int LateReplyMs = 3000;
constexpr int SplitPauseMs = 30;
constexpr int StrayDelayMs = 50;
constexpr int HangupDelayMs = 100;
// At most this long more, until the host has read the reply.
constexpr int HangupReadLimitMs = 5000;
constexpr uint8_t StrayByte = 0xEE;

// A fault acts on the commands after the first `after` ones, for `count` commands (-1: all).
// For Hangup, `after` is the command whose reply is the last (0 counts as 1). With a command
// `code`, only frames of that code are counted and affected (the 3rd 0x0E block: after 2,
// count 1, code 0x0E); every other frame is served normally.
constexpr int AnyCommand = -1;
struct FaultRule {
    Fault kind;
    int after = 0;
    int count = -1;
    int code = AnyCommand;
};
// The fault on the nth (from 1) frame of one command code only.
FaultRule OnNth(Fault kind, uint8_t code, int nth);

// "NAME[@CODE][:AFTER[:COUNT]][,...]" with the names silent, late, split, extra, nak, stray,
// hangup and CODE a command code in hexadecimal ("0E", "0x0E").
bool ParseFaults(const std::string& text, std::vector<FaultRule>& out, std::string& error);
const char* FaultHelpText();
// A command code in hexadecimal, with or without 0x: "0E", "0x0e", "33".
bool ParseCommandCode(const std::string& text, int& code);

// 115200 baud, 8N1: ten bit times per byte.
constexpr int64_t WireByteNs = 86806;

struct Options {
    Model model = Model::TOLMERA;
    uint8_t boardCode = 0;
    std::vector<FaultRule> faults;
    bool pace = false;
    std::vector<uint8_t> capture; // served as every capture (32768 samples), see --capture
    ForcedLines forced; // lines held at fixed levels from the start
    // The user's design in the chip instead of the demo (see --design); nullptr: the demo.
    std::shared_ptr<ChipModel> design;
    // Where the notes go, each once, when the design cannot keep up with real time and when it
    // has stopped itself (nullptr: nowhere).
    std::function<void(const std::string&)> designNote;
    // How many of the latest frames the box keeps for Frames(): a box left running for days
    // must not grow with every poll.
    size_t keptFrames = 8192;
    // Called once when the design has stopped itself, in place of that note (nullptr: the box
    // goes on answering with the levels the design left).
    std::function<void()> designStopped;
};

// Host time one advance of a design may take before simulated time falls behind, so that a
// design too slow for real time still answers the host promptly.
constexpr int64_t DesignBudgetNs = 20'000'000;
// How often the box advances a design while the host is quiet.
constexpr int DesignTickMs = 2;

// The samples of --capture FILE: a raw file of 32768 bytes, or page 0 of a waveform file (its
// fixed 198,717 bytes, with or without the decoder settings the program writes after them).
// False with a reason otherwise.
bool ReadCaptureFile(const std::string& path, std::vector<uint8_t>& samples, std::string& error);

class BoxSim {
public:
    explicit BoxSim(Options options = {});
    ~BoxSim();
    BoxSim(const BoxSim&) = delete;
    BoxSim& operator=(const BoxSim&) = delete;

    // Opens a pseudo-terminal pair in raw mode and starts serving. false with a reason on failure.
    bool Start(std::string& error);
    // Ends serving and closes the line (the host sees the device vanish).
    void Stop();
    // Path of the host's end (/dev/pts/N).
    const std::string& SlavePath() const { return FSlavePath; }

    // Replaces the fault list; counting starts again from the next command.
    void SetFaults(std::vector<FaultRule> faults);
    // The latest complete frames of a known code (at most Options::keptFrames), in order.
    std::vector<std::vector<uint8_t>> Frames() const;
    // Every complete frame received so far, including those no longer kept.
    int FrameCount() const;
    // Waits until at least n frames have been received; false on time-out.
    bool WaitFrames(int n, int timeoutMs) const;
    bool HungUp() const { return FHungUp; }
    // Runs f on the box's state under its lock (memory, configuration board, keys, ...).
    void WithCore(const std::function<void(BoxCore&)>& f);

    // Logic analyser, for tests: serve these 32768 samples as the next captures (empty: the test
    // points again); keep an armed capture from completing; complete it now.
    void ServeSamples(std::vector<uint8_t> samples);
    void HoldCapture(bool hold);
    void CompleteCapture();

private:
    void Serve();
    // Keeps a design's simulated time following the host's, and notes when it cannot.
    void RunDesign();
    void HandleFrame(const std::vector<uint8_t>& frame, int64_t receivedNs);
    void Send(const std::vector<uint8_t>& bytes, int64_t earliestNs = 0);
    bool Pause(int64_t ns); // false when stopping
    // Counts the frame against the fault list (FLock held); the faults that act on it.
    struct Hits {
        bool silent = false, late = false, split = false, extra = false, nak = false, stray = false,
             hangup = false;
    };
    Hits CountFrame(uint8_t code);
    void HangUp();

    Options FOptions;
    BoxCore FCore;
    std::string FSlavePath;
    int FMaster = -1;
    int FSlaveHeld = -1; // keeps the line up while the host has its end closed
    int FWake = -1;
    std::thread FThread;
    std::thread FDesignThread;
    std::atomic<bool> FStopping{false};
    std::atomic<bool> FHungUp{false};

    mutable std::mutex FLock;
    mutable std::condition_variable FChanged;
    std::deque<std::vector<uint8_t>> FFrames;
    int FFrameCount = 0;
    // Frames since the fault list was set, all and per command code.
    int FFaultFrames = 0;
    std::array<int, 256> FFaultCodeFrames{};
    int64_t FTxFree = 0; // pacing: when the box's transmit wire is free again
};

} // namespace boxsim
