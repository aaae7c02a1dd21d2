// The random exerciser in a short fixed-seed form. Longer runs:
//   TOLMERA_EXERCISE_EVENTS=100000 TOLMERA_EXERCISE_SEED=7 TOLMERA_EXERCISE_REPLY_MS=600
//     build-test/bin/exerciser_tests
// TOLMERA_EXERCISE_REPLY_MS shortens the link's reply time-out (and with it the busy notice and
// the drain after a failed try) so that a fault that fails every try costs about two seconds
// instead of nine; the tries and the drain work as always. Keep it well above what the simulated
// box needs under load (a split reply alone takes 60 ms): a healthy reply that misses it takes
// the link down, which is a false failure, not a finding.
#include "exerciser.h"

#include "link/box_link.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "support/program_on_simulated_box.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

int envInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : fallback;
}

// Shortened waits for long runs; the box's own times stay as they are.
LinkTimings shortenedLinkWaits()
{
    LinkTimings t;
    const int reply = envInt("TOLMERA_EXERCISE_REPLY_MS", 0);
    if (reply <= 0)
        return t;
    const unsigned ms = unsigned(std::max(reply, 200));
    t.replyMs = std::min(ms, ReplyTimeoutMs);
    t.busyNoticeMs = std::min(ms / 4, BusyNoticeMs);
    t.drainQuietMs = std::min(ms / 4, DrainQuietMs);
    t.drainLimitMs = std::min(ms, DrainLimitMs);
    std::printf("link waits: reply %u ms, busy notice %u ms, drain quiet %u ms, drain limit %u ms\n",
                t.replyMs, t.busyNoticeMs, t.drainQuietMs, t.drainLimitMs);
    return t;
}

} // namespace

TEST(Exerciser, RandomEventsOnEveryPageNeverCrashOrHang)
{
    ProgramOnSimulatedBox on;
    ASSERT_TRUE(on.tmp.isValid());
    Program& program = on.startProgram(shortenedLinkWaits());
    ASSERT_NE(program.mainWindow(), nullptr);
    const int events = envInt("TOLMERA_EXERCISE_EVENTS", 400);
    const uint32_t seed = uint32_t(envInt("TOLMERA_EXERCISE_SEED", 20261215));
    ExerciseReport r = RunExercise(on, seed, events);
    std::printf("seed %u: %d events, %d dialogs, %d messages, %d file answers, %d faults, %d box restarts\n",
                seed, r.events, r.dialogs, r.messages, r.files, r.faults, r.boxRestarts);
    EXPECT_EQ(r.events, events);
    on.stopProgram();
}
