// A save interrupted at any moment (the program killed, the power switch of a lab bench) must leave
// on disk either the old file whole or the new file whole, never a mixture or a short file.
// A child process writes the file in a loop, alternating two contents of different sizes; the
// parent kills it at a random moment and reads what is there.
#include "panel/mode_file.h"
#include "shell/desk_file.h"
#include "common/save_file.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Writer {
    const char* name;
    // Two contents of different sizes, and how to write one of them to a path.
    Bytes a, b;
    std::function<bool(const QString&, const Bytes&)> write;
};

Bytes modeImage(int32_t mask)
{
    SlotTable t;
    InitSlots(t);
    t[9].Kind = skLedIO;
    t[9].Pin(1) = uint8_t(mask + 1);
    ModeImage img = BuildModeImage(mask, 1, 3, t);
    return Bytes(img.begin(), img.end());
}

std::vector<Writer> writers()
{
    std::vector<Writer> w;
    w.push_back({"mode file", modeImage(3), modeImage(12), [](const QString& p, const Bytes& d) {
                     ModeImage img{};
                     std::copy(d.begin(), d.end(), img.begin());
                     return WriteModeFile(p, img);
                 }});
    w.push_back({"desktop file", BuildDeskImage(1, 2, "/a.MOD"),
                 BuildDeskImage(3, 4, std::string(200, 'x') + ".MOD"),
                 [](const QString& p, const Bytes& d) { return WriteDeskFile(p, d); }});
    // Large enough that a write takes many system calls' worth of time.
    w.push_back({"large whole file", Bytes(198717, 0x55), Bytes(262144, 0xAA),
                 [](const QString& p, const Bytes& d) { return SaveWholeFile(p, d.data(), d.size()); }});
    return w;
}

Bytes readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray b = f.readAll();
    return Bytes(b.begin(), b.end());
}

int rounds()
{
    const char* env = std::getenv("TOLMERA_KILL_ROUNDS");
    return env ? std::max(1, std::atoi(env)) : 60;
}

} // namespace

TEST(CrashSafeSave, KilledWriterLeavesOldOrNewFileWhole)
{
    std::mt19937 rng(20261215);
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("target");
        ASSERT_TRUE(w.write(path, w.a));
        int sawA = 0, sawB = 0;
        for (int r = 0; r < rounds(); ++r) {
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                for (unsigned i = 0;; ++i)
                    if (!w.write(path, (i & 1) ? w.a : w.b))
                        _exit(3);
            }
            usleep(std::uniform_int_distribution<int>(0, 3000)(rng));
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: a save failed";
            Bytes now = readAll(path);
            if (now == w.a)
                ++sawA;
            else if (now == w.b)
                ++sawB;
            else
                FAIL() << "round " << r << ": the file holds " << now.size()
                       << " bytes that are neither the old nor the new content";
        }
        RecordProperty(std::string(w.name) + " old/new", std::to_string(sawA) + "/" + std::to_string(sawB));
    }
}

TEST(CrashSafeSave, FileSizeLimitGivesAFailureAndKeepsTheOldFile)
{
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("target");
        ASSERT_TRUE(w.write(path, w.a));
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A full disk as a user meets it: the write stops short. SIGXFSZ would kill the program.
            signal(SIGXFSZ, SIG_IGN);
            rlimit lim{rlim_t(w.b.size() / 2), rlim_t(w.b.size() / 2)};
            setrlimit(RLIMIT_FSIZE, &lim);
            _exit(w.write(path, w.b) ? 1 : 0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a write cut short was reported as saved";
        EXPECT_EQ(readAll(path), w.a);
    }
}
