// The link's receive side: reply bytes in any split, any length and any timing against each kind
// of awaited reply, through the real port component, receive handler and transaction on a pty.
// The waits are shortened so that broken replies cost milliseconds, not seconds; nearly all of an
// input's time is this waiting, so the waits and the pauses are as short as keeps each kind of
// timing apart (see setUp). Several fuzzing processes can run side by side: each opens its own pty.
//
// Input: byte 0 picks the command; then pieces, each a control byte (bits 0..5 the length,
// bits 6..7 the pause before it: none, 0.1 ms, 1.5 ms, 3.5 ms) and that many reply bytes.
#include "model/board/board_state.h"
#include "link/box_link.h"
#include "link/serial_port.h"
#include "model/memory/memory_image.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

int Master = -1;
// One link for the whole run, built with shortened waits.
std::unique_ptr<BoxLink> Link;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void setUp()
{
    Master = posix_openpt(O_RDWR | O_NOCTTY);
    check(Master >= 0 && grantpt(Master) == 0 && unlockpt(Master) == 0);
    termios t{};
    tcgetattr(Master, &t);
    cfmakeraw(&t);
    tcsetattr(Master, TCSANOW, &t);
    fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
    setenv("TOLMERA_COM1", ptsname(Master), 1);
    // A pause of 0.1 ms stays inside every wait; 1.5 ms outlasts the quiet time that ends a
    // drain but not a reply wait; 3.5 ms outlasts a reply wait and a whole drain, so the piece
    // after it is late.
    LinkTimings timings;
    timings.replyMs = 2;
    timings.busyNoticeMs = 1;
    timings.drainQuietMs = 1;
    timings.drainLimitMs = 3;
    Link = std::make_unique<BoxLink>(LinkEvents{}, timings);
    Link->setPortNumber(1);
    Link->setOffline(false);
    Link->open();
    check(!Link->linkError() && Link->port().isOpen());
}

// Throws away whatever the host sent or the box still holds.
void drainMaster()
{
    uint8_t buf[512];
    while (read(Master, buf, sizeof buf) > 0) {
    }
}

struct Piece {
    int pauseUs;
    std::vector<uint8_t> bytes;
};

std::vector<Piece> parse(const uint8_t* data, size_t size)
{
    static const int pauses[] = {0, 100, 1500, 3500};
    std::vector<Piece> out;
    size_t i = 0;
    while (i < size && out.size() < 16) {
        const uint8_t ctl = data[i++];
        const size_t n = std::min<size_t>(ctl & 0x3F, size - i);
        out.push_back({pauses[ctl >> 6], std::vector<uint8_t>(data + i, data + i + n)});
        i += n;
    }
    return out;
}

uint8_t Scratch[MemorySize];
// The status block a poll fills.
BoardState Board;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = (setUp(), true);
    (void)ready;
    if (size == 0)
        return 0;
    // Each input starts on a connected link, as after a successful connect, and in the order the
    // program connects: marked up first, then the latch cleared. The other way round, a late byte
    // of the previous input latched in between would be shown down and then marked up again here,
    // a latch hidden by the harness itself.
    Link->setOffline(false);
    Link->reset();
    drainMaster();
    const uint8_t command = data[0] % 5;
    const std::vector<Piece> pieces = parse(data + 1, size - 1);
    std::vector<uint8_t> sent;
    for (const Piece& p : pieces)
        sent.insert(sent.end(), p.bytes.begin(), p.bytes.end());

    // Whether a request reached the box: bytes a late piece of the previous input latched may
    // close the link before this command sends anything, and then there is no reply to judge.
    std::atomic<bool> requested{false};
    std::thread box([&] {
        // The box answers once the request is on the line.
        pollfd pfd{Master, POLLIN, 0};
        requested = poll(&pfd, 1, 20) == 1;
        for (const Piece& p : pieces) {
            if (p.pauseUs)
                std::this_thread::sleep_for(std::chrono::microseconds(p.pauseUs));
            if (!p.bytes.empty() && write(Master, p.bytes.data(), p.bytes.size()) < 0)
                break;
        }
    });
    std::array<uint8_t, BoxStateSize> stateBefore{};
    std::memcpy(stateBefore.data(), Board.boxState, BoxStateSize);
    bool whole = false;
    switch (command) {
    case 0:
        Link->pollState(Board.boxState); // 21 bytes, retried
        whole = Link->replyArrived();
        break;
    case 1:
        Link->identify(); // 5 bytes, retried
        whole = Link->replyArrived();
        break;
    case 2:
        Link->linkStart(); // acknowledgement
        whole = Link->replyArrived();
        break;
    case 3:
        Link->setMemoryIndex(0);
        whole = Link->memoryBlockUp(Scratch); // 128 bytes, one try
        break;
    case 4:
        Link->setConfigIndex(0);
        whole = Link->configRead(); // 64 bytes, one try
        break;
    }
    box.join();
    // What the link said, and whether a reply to this input's request can be judged.
    const bool linkWhole = whole;
    whole = whole && requested;
    // Let the host take everything the box sent before the next input starts, so that one
    // input's late bytes are not read as the next one's reply.
    for (int i = 0; i < 50; ++i) {
        int pending = 0;
        if (ioctl(Master, TIOCOUTQ, &pending) != 0 || pending == 0)
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    drainMaster();

    // A latched error is always shown: the link is marked down. Stray bytes after the exchange
    // are latched by the serial event thread, which shows the latch just after setting it; on a
    // loaded machine it may be kept off the processor in between for tens of milliseconds, so
    // wait for it as long as a second or two. The wait ends as soon as the latch is shown.
    int waited = 0;
    for (; waited < 4000 && Link->linkError() && !Link->offline(); ++waited)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    if (waited > 100)
        std::fprintf(stderr, "note: a latch was shown only after %d ms\n", waited / 2);
    if (Link->linkError())
        check(Link->offline());
    // Data from a status reply is 21 bytes the box really sent, in order.
    // (The previous input's bytes count too: on a loaded machine its last piece may still be
    // on its way when this input starts.)
    static std::vector<uint8_t> previous;
    if (command == 0 && whole) {
        std::vector<uint8_t> both(previous);
        both.insert(both.end(), sent.begin(), sent.end());
        auto it = std::search(both.begin(), both.end(), Board.boxState, Board.boxState + BoxStateSize);
        if (it == both.end()) {
            std::fprintf(stderr, "status taken from bytes the box did not send in that order:");
            for (int i = 0; i < BoxStateSize; ++i)
                std::fprintf(stderr, " %02x", Board.boxState[i]);
            std::fprintf(stderr, "\nsent:");
            for (uint8_t b : both)
                std::fprintf(stderr, " %02x", b);
            std::fprintf(stderr, "\n");
        }
        check(it != both.end());
    }
    previous = sent;
    if (command == 0 && !linkWhole)
        check(std::memcmp(stateBefore.data(), Board.boxState, BoxStateSize) == 0);
    return 0;
}
