/*
 * Runs the box simulation behind a pseudo-terminal. A serving thread reads what the host writes,
 * cuts it into frames by header and per-code length, has BoxCore answer each under FLock, and
 * writes the reply back, optionally paced to the wire's byte time and altered by configured
 * faults. A second thread, started only when a design is given, advances the design under the same
 * lock every DesignTickMs and reports when it stops or falls behind real time. FChanged wakes
 * waiters on new frames and on stopping, and the eventfd wakes Serve's poll. Stop joins both
 * threads before closing the terminal ends.
 */
#include "box_sim.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace boxsim {

namespace {

// Steady-clock time, unaffected by changes to the wall clock; all pacing and core times use it.
int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A frame left unfinished this long is dropped, so the next header starts a fresh frame.
constexpr int PartialFrameTimeoutMs = 100;
// How long before its due time the last piece of a paced reply stops sleeping and starts yielding.
constexpr int64_t FinalSpinNs = 150000;

struct NamedFault {
    const char* name;
    Fault kind;
    const char* help;
};
// Names accepted by --fault, matched exactly and case-sensitively, each with the help line
// FaultHelpText prints.
constexpr NamedFault FaultNames[] = {
    {"silent", Fault::Silent, "no reply at all"},
    {"late", Fault::Late, "the reply 3000 ms after the request (host time-out is 2888 ms)"},
    {"split", Fault::Split, "the reply in three pieces, 30 ms apart"},
    {"extra", Fault::Extra, "one byte more than the reply length, in the same write"},
    {"nak", Fault::Nak, "0x80 instead of the acknowledgement 0x81"},
    {"stray", Fault::Stray, "two bytes 0xEE 50 ms after the reply, while nothing is awaited"},
    {"hangup", Fault::Hangup, "close the line 100 ms after the reply to command AFTER (default 1)"},
};

// Raw mode at 115200 baud; if the attributes cannot be read, the terminal is left as it is.
void MakeRaw(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        cfsetispeed(&t, B115200);
        cfsetospeed(&t, B115200);
        tcsetattr(fd, TCSANOW, &t);
    }
}

} // namespace

// Appends one rule per comma-separated NAME[@CODE][:AFTER[:COUNT]] item, e.g. "late@0E:2:1" gives
// kind Late, code 0x0E, after 2, count 1; rules parsed before a bad item stay in out.
bool ParseFaults(const std::string& text, std::vector<FaultRule>& out, std::string& error)
{
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        if (item.empty())
            continue;
        std::vector<std::string> parts;
        std::stringstream fields(item);
        std::string f;
        while (std::getline(fields, f, ':'))
            parts.push_back(f);
        // Fields not given keep FaultRule's defaults; the kind is replaced once the name matches.
        FaultRule rule{Fault::Silent};
        // NAME@CODE: only that command's frames count.
        std::string name = parts[0];
        if (const size_t at = name.find('@'); at != std::string::npos) {
            if (!ParseCommandCode(name.substr(at + 1), rule.code)) {
                error = "bad command code in fault '" + item + "'";
                return false;
            }
            name.erase(at);
        }
        bool known = false;
        for (const auto& n : FaultNames)
            if (name == n.name) {
                rule.kind = n.kind;
                known = true;
            }
        // More than three colon fields is refused like an unknown name.
        if (!known || parts.size() > 3) {
            error = "unknown fault '" + item + "'";
            return false;
        }
        // Any stoi failure on AFTER or COUNT becomes an error message instead of an exception.
        try {
            if (parts.size() > 1)
                rule.after = std::stoi(parts[1]);
            if (parts.size() > 2)
                rule.count = std::stoi(parts[2]);
        } catch (...) {
            error = "bad number in fault '" + item + "'";
            return false;
        }
        if (rule.after < 0) {
            error = "bad number in fault '" + item + "'";
            return false;
        }
        out.push_back(rule);
    }
    return true;
}

const char* FaultHelpText()
{
    // Built once on first use; being static, the string keeps the returned pointer valid for the
    // rest of the program.
    static const std::string text = [] {
        std::string t = "Faults (--fault NAME[@CODE][:AFTER[:COUNT]][,...]): each acts on the commands after\n"
                        "the first AFTER ones (default 0), for COUNT commands (default: all later ones).\n"
                        "With @CODE (hexadecimal, e.g. @0E or @0x0E) only the frames of that command code\n"
                        "count and are affected: late@0E:2:1 is a late reply to the 3rd memory block,\n"
                        "extra@33:1:1 one byte too many on the 2nd configuration-board read.\n";
        for (const auto& n : FaultNames)
            t += "  " + std::string(n.name) + std::string(8 - std::strlen(n.name), ' ') + n.help + "\n";
        return t;
    }();
    return text.c_str();
}

// Hands the served samples and forced lines to the core before any thread runs; with a design, the
// core also gets the host-time budget for each advance.
BoxSim::BoxSim(Options options) : FOptions(std::move(options)), FCore(FOptions.model, FOptions.boardCode)
{
    FCore.servedSamples = FOptions.capture;
    FCore.forced = FOptions.forced;
    if (FOptions.design) {
        FCore.UseDesign(FOptions.design);
        FCore.designBudgetNs = DesignBudgetNs;
    }
}

bool ReadCaptureFile(const std::string& path, std::vector<uint8_t>& samples, std::string& error)
{
    // Two shapes are accepted, told apart by size alone: Raw bytes of samples, or a waveform file
    // of WaveFile bytes, optionally followed by a decoder block, whose samples start at WavePage0.
    constexpr long Raw = CaptureUnit::Samples, WaveFile = 198717, WavePage0 = 2108;
    // What may follow a waveform file's fixed part: the program's decoder block, which starts
    // with this marker and is at most 64 KiB.
    static const char DecoderMarker[8] = {'T', 'L', 'M', 'D', 'E', 'C', 'O', 'D'};
    constexpr long MaxTail = 64 * 1024;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // One byte more than the largest accepted file, so a longer file reads as that size plus one
    // and fails every size test.
    std::vector<uint8_t> all(size_t(WaveFile + MaxTail) + 1);
    const size_t n = std::fread(all.data(), 1, all.size(), f);
    std::fclose(f);
    // A tail counts as decoders only if it is at most MaxTail bytes and starts with the marker;
    // e.g. a 198720-byte file has a three-byte tail, shorter than the marker, and is refused.
    const bool decoders = long(n) > WaveFile && long(n) <= WaveFile + MaxTail &&
                          long(n) - WaveFile >= long(sizeof DecoderMarker) &&
                          std::memcmp(all.data() + WaveFile, DecoderMarker, sizeof DecoderMarker) == 0;
    if (long(n) == Raw) {
        samples.assign(all.begin(), all.begin() + Raw);
    } else if (long(n) == WaveFile || decoders) {
        samples.assign(all.begin() + WavePage0, all.begin() + WavePage0 + Raw);
    } else {
        error = path + " is neither 32768 samples nor a waveform file (198717 bytes, then the decoders if any)";
        return false;
    }
    return true;
}

BoxSim::~BoxSim()
{
    Stop();
}

bool BoxSim::Start(std::string& error)
{
    // The master end is the box's side; O_NOCTTY keeps the terminal from becoming the process's
    // controlling terminal.
    FMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FMaster < 0 || grantpt(FMaster) != 0 || unlockpt(FMaster) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    char name[128];
    if (ptsname_r(FMaster, name, sizeof name) != 0) {
        error = std::string("ptsname: ") + std::strerror(errno);
        return false;
    }
    FSlavePath = name;
    // The simulator holds a slave descriptor itself, which lets HandleFrame ask how much the host
    // has left unread before a hang-up.
    FSlaveHeld = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FSlaveHeld < 0) {
        error = "cannot open " + FSlavePath + ": " + std::strerror(errno);
        return false;
    }
    // Raw on both ends before any traffic, or 0x03 and 0x0D would be taken as control bytes.
    MakeRaw(FMaster);
    MakeRaw(FSlaveHeld);
    // Stop writes to this eventfd to wake Serve's poll; being non-blocking, the write never waits.
    FWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FWake < 0) {
        error = std::string("eventfd: ") + std::strerror(errno);
        return false;
    }
    // Threads start only once every descriptor exists; an early error return leaves the ends open
    // until Stop closes them through HangUp.
    FThread = std::thread([this] { Serve(); });
    if (FOptions.design)
        FDesignThread = std::thread([this] { RunDesign(); });
    return true;
}

void BoxSim::Stop()
{
    // FStopping is set under FLock, so a waiter in Pause or WaitFrames cannot miss it between
    // checking and sleeping; the eventfd write then wakes a poll that may have no time-out.
    if (FThread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FStopping = true;
        }
        FChanged.notify_all();
        uint64_t one = 1;
        [[maybe_unused]] ssize_t w = ::write(FWake, &one, sizeof one);
        FThread.join();
    }
    // The design thread waits only on FChanged, so a notify is enough to end it.
    if (FDesignThread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FStopping = true;
        }
        FChanged.notify_all();
        FDesignThread.join();
    }
    // The descriptors close only after both threads have ended.
    HangUp();
    if (FWake >= 0) {
        ::close(FWake);
        FWake = -1;
    }
}

void BoxSim::HangUp()
{
    if (FSlaveHeld >= 0) {
        ::close(FSlaveHeld);
        FSlaveHeld = -1;
    }
    if (FMaster >= 0) {
        ::close(FMaster);
        FMaster = -1;
    }
}

void BoxSim::SetFaults(std::vector<FaultRule> faults)
{
    std::lock_guard<std::mutex> lock(FLock);
    FOptions.faults = std::move(faults);
    // Clears the frame counts kept for fault matching, overall and per code, so the new rules
    // count from zero.
    FFaultFrames = 0;
    FFaultCodeFrames.fill(0);
}

std::vector<std::vector<uint8_t>> BoxSim::Frames() const
{
    std::lock_guard<std::mutex> lock(FLock);
    // Copies of the latest frames HandleFrame kept, oldest first.
    return {FFrames.begin(), FFrames.end()};
}

int BoxSim::FrameCount() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FFrameCount;
}

bool BoxSim::WaitFrames(int n, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(FLock);
    // True once FFrameCount reaches n, false on time-out; the condition is checked again on every
    // notify from HandleFrame.
    return FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return FFrameCount >= n; });
}

// f runs with FLock held, so it must not call another BoxSim method that locks, since std::mutex
// is not recursive.
void BoxSim::WithCore(const std::function<void(BoxCore&)>& f)
{
    std::lock_guard<std::mutex> lock(FLock);
    f(FCore);
}

void BoxSim::ServeSamples(std::vector<uint8_t> samples)
{
    std::lock_guard<std::mutex> lock(FLock);
    FCore.servedSamples = std::move(samples);
}

void BoxSim::HoldCapture(bool hold)
{
    std::lock_guard<std::mutex> lock(FLock);
    FCore.capture.Hold(hold);
}

void BoxSim::CompleteCapture()
{
    std::lock_guard<std::mutex> lock(FLock);
    FCore.capture.Complete(FCore.Signals(), NowNs());
}

// True after waiting the full ns; false at once when stopping, which every caller takes as the end
// of the current reply.
bool BoxSim::Pause(int64_t ns)
{
    std::unique_lock<std::mutex> lock(FLock);
    return !FChanged.wait_for(lock, std::chrono::nanoseconds(ns), [this] { return FStopping.load(); });
}

// Writes bytes to the master end; when paced, they are spread over WireByteNs per byte, starting
// no earlier than earliestNs or the end of the previous send.
void BoxSim::Send(const std::vector<uint8_t>& bytes, int64_t earliestNs)
{
    size_t done = 0;
    const bool pace = FOptions.pace;
    int64_t start = 0;
    if (pace) {
        // The wire schedule is kept in absolute times, so a late wake-up does not add up.
        start = std::max({earliestNs, FTxFree, NowNs() - WireByteNs});
        FTxFree = start + int64_t(bytes.size()) * WireByteNs;
    }
    while (done < bytes.size() && !FStopping) {
        size_t chunk = bytes.size() - done;
        if (pace) {
            // Hand each piece over when its last byte would have left the wire.
            chunk = std::min<size_t>(chunk, 16);
            // A piece goes out when its last byte would have crossed the wire, e.g. the first
            // 16-byte piece at start + 16W.
            const int64_t due = start + int64_t(done + chunk) * WireByteNs;
            const bool last = done + chunk == bytes.size();
            // A wake-up comes late by tens of microseconds; on the last piece that lateness would
            // add to every transaction, so the final stretch is waited out by yielding.
            const int64_t wait = due - NowNs() - (last ? FinalSpinNs : 0);
            if (wait > 0 && !Pause(wait))
                return;
            while (last && NowNs() < due && !FStopping)
                std::this_thread::yield();
        }
        // A short write continues from done; EINTR retries, and any other error drops the rest of
        // the reply.
        ssize_t n = ::write(FMaster, bytes.data() + done, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        done += size_t(n);
    }
}

// The frame is recorded and answered, and its faults decided, under FLock; the reply is shaped and
// sent after the lock is released, so pacing and fault delays never hold up waiters or the design
// thread.
void BoxSim::HandleFrame(const std::vector<uint8_t>& frame, int64_t receivedNs)
{
    // Paced, the reply starts when the request's last byte has crossed the wire (receivedNs).
    std::vector<uint8_t> reply;
    Hits hits;
    {
        std::lock_guard<std::mutex> lock(FLock);
        FFrames.push_back(frame);
        ++FFrameCount;
        // At least one frame is kept even when keptFrames is 0.
        while (FFrames.size() > std::max<size_t>(FOptions.keptFrames, 1))
            FFrames.pop_front();
        reply = FCore.Handle(frame.data(), static_cast<int>(frame.size()), NowNs());
        // Byte 2, the command code, decides which code-specific rules count this frame.
        hits = CountFrame(frame[2]);
    }
    const auto [silent, late, split, extra, nak, stray, hangup] = hits;
    FChanged.notify_all();
    // silent empties the reply first, so nak and extra then have nothing to change; nak only
    // alters a one-byte 0x81 acknowledgement.
    if (silent)
        reply.clear();
    if (nak && reply.size() == 1 && reply[0] == 0x81)
        reply[0] = 0x80;
    if (extra && !reply.empty())
        reply.push_back(0x00);
    // The late delay comes before everything sent after it, split pieces and stray bytes included.
    if (late && !Pause(int64_t(LateReplyMs) * 1000000))
        return;
    if (split && reply.size() >= 3) {
        // Only replies of three or more bytes are split; e.g. 10 bytes go as 3, 3 and 4, and only
        // the first piece is tied to receivedNs.
        const size_t a = reply.size() / 3, b = 2 * reply.size() / 3;
        Send({reply.begin(), reply.begin() + long(a)}, receivedNs);
        if (!Pause(int64_t(SplitPauseMs) * 1000000))
            return;
        Send({reply.begin() + long(a), reply.begin() + long(b)});
        if (!Pause(int64_t(SplitPauseMs) * 1000000))
            return;
        Send({reply.begin() + long(b), reply.end()});
    } else if (!reply.empty()) {
        Send(reply, receivedNs);
    }
    if (stray) {
        if (!Pause(int64_t(StrayDelayMs) * 1000000))
            return;
        Send({StrayByte, StrayByte});
    }
    if (hangup) {
        // Give the host time to take the reply: a hang-up discards what it has not read yet. A
        // loaded machine may keep the host's reader away longer than that, so the line goes only
        // once the reply has left the host's input queue (or after HangupReadLimitMs).
        if (!Pause(int64_t(HangupDelayMs) * 1000000))
            return;
        // Checks once a millisecond, at most HangupReadLimitMs times, until the host has read
        // everything queued; a closed descriptor or failing ioctl ends the wait at once.
        for (int waited = 0; waited < HangupReadLimitMs; ++waited) {
            int unread = 0;
            if (FSlaveHeld < 0 || ::ioctl(FSlaveHeld, FIONREAD, &unread) != 0 || unread == 0)
                break;
            if (!Pause(1000000))
                return;
        }
        // FHungUp makes Serve's loop end instead of polling the closed descriptors.
        FHungUp = true;
        HangUp();
    }
}

void BoxSim::RunDesign()
{
    // Judged over windows of a few seconds, so one slow moment (a capture's upload, a loaded
    // machine) does not count as a slow design.
    constexpr int64_t Window = 3'000'000'000;
    int64_t windowWall = 0, windowSim = 0;
    bool said = false, saidStopped = false;
    // FLock is held except while waiting, so the design only advances between frames, never while
    // the core handles one.
    std::unique_lock<std::mutex> lock(FLock);
    while (!FStopping) {
        const int64_t now = NowNs();
        FCore.AdvanceDesign(now);
        // Reported once; designStopped, when set, is used instead of the general note.
        if (FCore.Design()->Stopped() && !saidStopped) {
            saidStopped = true;
            if (FOptions.designStopped)
                FOptions.designStopped();
            else if (FOptions.designNote)
                FOptions.designNote("the design has stopped (its message above); the box goes on answering "
                                    "with the levels it left");
        }
        const int64_t sim = FCore.Design()->Now();
        // The first pass only sets the window's start.
        if (windowWall == 0) {
            windowWall = now;
            windowSim = sim;
        } else if (now - windowWall >= Window) {
            // Simulated ns per host ns over the window; e.g. 1.5 s of design time in 3 s gives
            // 0.5, reported as 2.0 s per second.
            const double ratio = double(sim - windowSim) / double(now - windowWall);
            // Reported at most once per run, and only below 0.9.
            if (ratio < 0.9 && !said && FOptions.designNote) {
                said = true;
                char text[160];
                std::snprintf(text, sizeof text,
                              "the design runs slower than real time: 1 s of its time takes %.1f s here "
                              "(%.2f of real time)",
                              1.0 / std::max(ratio, 1e-6), ratio);
                FOptions.designNote(text);
            }
            windowWall = now;
            windowSim = sim;
        }
        // Waits DesignTickMs between advances; Stop's notify ends the wait early.
        FChanged.wait_for(lock, std::chrono::milliseconds(DesignTickMs), [this] { return FStopping.load(); });
    }
}

void BoxSim::Serve()
{
    // Paced, the wire schedule is only as good as our wake-ups: ask for a better place in the
    // queue when the system allows it (it is fine when it does not).
    if (FOptions.pace)
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10);
    std::vector<uint8_t> in;
    int64_t rxWireEnd = 0; // pacing: when the last byte read has fully crossed the wire
    while (!FStopping && !FHungUp) {
        pollfd fds[2]{{FMaster, POLLIN, 0}, {FWake, POLLIN, 0}};
        // With no pending bytes poll waits without limit; with a partial frame it times out after
        // PartialFrameTimeoutMs, and r == 0 then discards that frame.
        const int r = ::poll(fds, 2, in.empty() ? -1 : PartialFrameTimeoutMs);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents || FStopping)
            break;
        if (r == 0) {
            in.clear(); // an unfinished frame: no reply
            continue;
        }
        if (fds[0].revents & POLLIN) {
            uint8_t buf[4096];
            const ssize_t n = ::read(FMaster, buf, sizeof buf);
            if (n > 0) {
                in.insert(in.end(), buf, buf + n);
                if (FOptions.pace)
                    rxWireEnd = std::max(rxWireEnd, NowNs()) + n * WireByteNs;
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // No host on the line (we hold an end ourselves, so this is rare): do not spin.
            if (!Pause(int64_t(20) * 1000000))
                break;
            continue;
        }
        // Frames by the fixed length of their code, synchronised on 0x5A 0xA5.
        for (;;) {
            size_t start = 0;
            // Skips to the first 0x5A 0xA5 pair; a lone trailing 0x5A is kept as a possible header
            // start, anything else without a header is dropped, e.g. [01 5A] keeps [5A] while [01
            // 02] becomes empty.
            while (start + 1 < in.size() && !(in[start] == 0x5A && in[start + 1] == 0xA5))
                ++start;
            if (start + 1 >= in.size() && !(in.size() == start + 1 && in[start] == 0x5A))
                start = in.size();
            in.erase(in.begin(), in.begin() + long(start));
            if (in.size() < 3)
                break;
            const int len = FrameLengthOf(in[2]);
            if (len == 0) {
                // Drops only the first header byte, so the search starts again from the next byte.
                in.erase(in.begin()); // unknown code: no reply, look for the next header
                continue;
            }
            // Waits for the rest of the frame.
            if (in.size() < size_t(len))
                break;
            std::vector<uint8_t> frame(in.begin(), in.begin() + len);
            in.erase(in.begin(), in.begin() + len);
            // Handled in the serving thread, so the next frame is read only after this reply,
            // fault delays included, has been sent.
            HandleFrame(frame, rxWireEnd);
            if (FStopping || FHungUp)
                break;
        }
    }
}

} // namespace boxsim
