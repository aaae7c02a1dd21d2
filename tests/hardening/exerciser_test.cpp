// The random exerciser in a short fixed-seed form. Longer runs:
//   TOLMERA_EXERCISE_EVENTS=100000 TOLMERA_EXERCISE_SEED=7 build-test/bin/exerciser_tests
#include "exerciser.h"

#include "link/UCommF.h"
#include "shell/TolmMain.h"
#include "shell/startup.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

int envInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : fallback;
}

} // namespace

TEST(Exerciser, RandomEventsOnEveryPageNeverCrashOrHang)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(QDir(tmp.path()).mkpath("bin"));
    Offline = true;
    PortOpened = false;
    LinkError = false;
    StartUp((tmp.path() + "/bin/tolmera").toStdString());
    ASSERT_NE(TolmForm, nullptr);
    const int events = envInt("TOLMERA_EXERCISE_EVENTS", 400);
    const uint32_t seed = uint32_t(envInt("TOLMERA_EXERCISE_SEED", 20261215));
    ExerciseReport r = RunExercise(seed, events, tmp.path().toStdString());
    std::printf("seed %u: %d events, %d dialogs, %d messages, %d file answers, %d faults, %d box restarts\n",
                seed, r.events, r.dialogs, r.messages, r.files, r.faults, r.boxRestarts);
    EXPECT_EQ(r.events, events);
    if (TolmForm) {
        TolmForm->close();
        ShutDown();
    }
}
