// A save interrupted at any moment (the program killed, the power switch of a lab bench) must leave
// on disk either the old file whole or the new file whole, never a mixture or a short file; a
// full disk or a folder the user may not write must give a failure the user sees and keep the old
// file. Every kind of file the program writes is driven through the program's own writer: the
// mode and desktop files through their writers, the rest through the window action a user takes
// (the waveform window's save and exports, the memory window's data file and exports), with the
// file dialog and the overwrite question answered by a fixed script.
#include "files/la_file.h"
#include "ui/analyser/waveform_view.h"
#include "link/box_link.h"
#include "model/analyser/sample_store.h"
#include "widgets/prompts.h"
#include "files/save_file.h"
#include "ui/memory/byte_edit_dialog.h"
#include "ui/memory/fill_move_dialog.h"
#include "ui/memory/memory_editor.h"
#include "files/data_file.h"
#include "model/memory/memory_image.h"
#include "files/mode_file.h"
#include "support/save_failure.h"
#include "files/desktop_state_file.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <utility>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Every file dialog answers `path`, every overwrite question Yes; messages are kept.
class FixedAnswers : public Prompts {
public:
    FixedAnswers() { setPrompts(this); }
    ~FixedAnswers() override { setPrompts(nullptr); }
    QString path;
    QStringList shown;
    void message(MsgKind, const QString& text) override { shown << text; }
    bool confirm(const QString&) override { return true; }
    QString openFile(QWidget*, const QString&, const QString&, const QString&) override { return path; }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&, bool) override { return path; }
    int execModal(QDialog&) override { return 0; }
};

// The windows whose actions write files.
struct Windows {
    FixedAnswers answers;
    BoxLink link; // never connected
    Capture capture;
    std::unique_ptr<WaveformView> la;
    MemoryImage memoryImage;
    MemoryDocument memoryDocument{memoryImage};
    std::unique_ptr<QWidget> memoryHost;
    MemoryEditor* memory = nullptr;

    Windows()
    {
        InitLAGroups(capture);
        la = std::make_unique<WaveformView>(link, capture);
        la->resize(700, 500);
        la->show();
        memoryHost = std::make_unique<QWidget>();
        memory = new MemoryEditor(memoryDocument, memoryHost.get());
        (new QVBoxLayout(memoryHost.get()))->addWidget(memory);
        memoryHost->resize(700, 500);
        memoryHost->show();
        QApplication::processEvents();
    }
    ~Windows()
    {
        memoryHost.reset();
    }
};

// What a save did: whether it reported success, and what it showed the user (for a writer called
// directly, the reason it gave).
struct Outcome {
    bool ok = false;
    QString shown;
};

struct Kind {
    const char* name;
    const char* fileName;
    // Sets the program's state to content 0 or 1 (two contents of different bytes).
    std::function<void(Windows&, int)> setContent;
    std::function<Outcome(Windows&, const QString&)> save;
    bool backup = false;      // keeps the old file as name.BAK
    bool showsFailure = true; // a window action, which must show a failed save
};

// Test names and messages show the kind by its name.
void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

Outcome viaAction(Windows& w, QAction* action, const QString& path)
{
    w.answers.path = path;
    w.answers.shown.clear();
    action->trigger();
    return {w.answers.shown.isEmpty(), w.answers.shown.join('\n')};
}

Bytes modeImage(int32_t mask)
{
    SlotTable t;
    InitSlots(t);
    t[9].kind = skLedIO;
    t[9].pin(1) = uint8_t(mask + 1);
    ModeImage img = BuildModeImage(mask, 1, 3, t);
    return Bytes(img.begin(), img.end());
}

// Plain byte contents for the writers that take their bytes as an argument.
struct ByteContents {
    Bytes a, b;
    int which = 0;
    const Bytes& now() const { return which ? b : a; }
};

// Page 0 of the store, different for the two contents (and a different sample count, so the VCD
// differs in length too; short counts keep a VCD save quick under the sanitizers); the picture is
// drawn again from it.
void setSamples(Windows& w, int which)
{
    for (int i = 0; i < LAPageSize; ++i)
        w.capture.samples[i] = uint8_t(which ? i * 37 / 11 : (i / 3) ^ 0x5A);
    w.capture.sampleCount = which ? 6000 : 4000;
    w.la->redrawPicture();
}

void setMemory(Windows& w, int which)
{
    for (int a = 0; a < MemorySize; ++a)
        w.memoryImage[a] = uint8_t(which ? a * 5 + 1 : a ^ (a >> 8));
}

std::vector<Kind> kinds()
{
    std::vector<Kind> k;
    auto mode = std::make_shared<ByteContents>(ByteContents{modeImage(3), modeImage(12)});
    k.push_back({"ModeFile", "a.MOD", [mode](Windows&, int which) { mode->which = which; },
                 [mode](Windows&, const QString& p) {
                     ModeImage img{};
                     std::copy(mode->now().begin(), mode->now().end(), img.begin());
                     QString reason;
                     const bool ok = WriteModeFile(p, img, &reason);
                     return Outcome{ok, reason};
                 },
                 false, false});
    auto desk = std::make_shared<ByteContents>(
        ByteContents{BuildDeskImage(1, 2, "/a.MOD"), BuildDeskImage(3, 4, std::string(200, 'x') + ".MOD")});
    k.push_back({"DesktopFile", "TOLMERA.DSK", [desk](Windows&, int which) { desk->which = which; },
                 [desk](Windows&, const QString& p) {
                     QString reason;
                     const bool ok = WriteDeskFile(p, desk->now(), &reason);
                     return Outcome{ok, reason};
                 },
                 false, false});
    // Large enough that a write takes many system calls' worth of time.
    auto large = std::make_shared<ByteContents>(ByteContents{Bytes(198717, 0x55), Bytes(262144, 0xAA)});
    k.push_back({"LargeWholeFile", "large", [large](Windows&, int which) { large->which = which; },
                 [large](Windows&, const QString& p) {
                     QString reason;
                     const bool ok = SaveWholeFile(p, large->now().data(), large->now().size(), &reason);
                     return Outcome{ok, reason};
                 },
                 false, false});
    k.push_back({"LAFile", "w.LA", setSamples,
                 [](Windows& w, const QString& p) { return viaAction(w, w.la->findChild<QAction*>(QStringLiteral("saveFileAction")), p); }});
    k.push_back({"VcdExport", "wave.vcd", setSamples,
                 [](Windows& w, const QString& p) { return viaAction(w, w.la->findChild<QAction*>(QStringLiteral("exportVcdAction")), p); }});
    k.push_back({"PngExport", "pic.png", setSamples,
                 [](Windows& w, const QString& p) { return viaAction(w, w.la->findChild<QAction*>(QStringLiteral("exportPngAction")), p); }});
    k.push_back({"DataFile", "DATA.DAT", setMemory,
                 [](Windows& w, const QString& p) { return viaAction(w, w.memory->action(MemoryEditor::Command::WriteFile), p); }, true});
    // Where the file system has no hard links (a FAT stick) the backup is a copy.
    k.push_back({"DataFileCopiedBackup", "DATA.DAT", setMemory,
                 [](Windows& w, const QString& p) {
                     SetBackupByCopyForTests(true);
                     Outcome o = viaAction(w, w.memory->action(MemoryEditor::Command::WriteFile), p);
                     SetBackupByCopyForTests(false);
                     return o;
                 },
                 true});
    // The name's extension chooses the format.
    const std::pair<const char*, const char*> exports[] = {
        {"IntelHexExport", "rom.hex"}, {"MifExport", "rom.mif"}, {"CoeExport", "rom.coe"}, {"ReadmemhExport", "rom.mem"}};
    for (const auto& [name, file] : exports)
        k.push_back({name, file, setMemory,
                     [](Windows& w, const QString& p) { return viaAction(w, w.memory->action(MemoryEditor::Command::Export), p); }});
    return k;
}

int openFiles() { return int(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size()); }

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
    return env ? std::max(1, std::atoi(env)) : 12;
}

class CrashSafeSave : public ::testing::TestWithParam<Kind> {
protected:
    Windows windows;
    const Kind& kind = GetParam();

    // Saves content `which` to `path`; false when the save reported a failure.
    bool saveContent(int which, const QString& path)
    {
        kind.setContent(windows, which);
        const Outcome o = kind.save(windows, path);
        EXPECT_TRUE(o.ok) << o.shown.toStdString();
        return o.ok;
    }

    // The bytes each content gives, saved once into folders of their own; how long one save took.
    void expectedContents(const QTemporaryDir& dir, Bytes (&want)[2], qint64& saveNs)
    {
        QElapsedTimer t;
        for (int which = 0; which < 2; ++which) {
            const QString folder = dir.filePath(QStringLiteral("expected%1").arg(which));
            ASSERT_TRUE(QDir().mkpath(folder));
            t.start();
            ASSERT_TRUE(saveContent(which, folder + "/" + kind.fileName));
            saveNs = std::max(saveNs, t.nsecsElapsed());
            want[which] = readAll(folder + "/" + kind.fileName);
        }
        ASSERT_FALSE(want[0].empty());
        ASSERT_NE(want[0], want[1]) << "the two contents must differ";
    }

    // A failed save as the user meets it: reported, shown with the file's name by a window, the
    // system's reason (errno `error`) on a line after the first, and the file as it was.
    void expectFailureSeen(const Outcome& o, const QString& path, int error)
    {
        EXPECT_FALSE(o.ok) << "the failed save was reported as a success";
        const QString reason = SystemErrorText(error);
        if (kind.showsFailure) {
            EXPECT_FALSE(o.shown.isEmpty()) << "the failed save was not shown";
            // The data file's message may name the backup it could not make.
            EXPECT_TRUE(o.shown.contains(path) || (kind.backup && o.shown.contains(BackupPathFor(path))))
                << "the message does not name the file: " << o.shown.toStdString();
            EXPECT_TRUE(o.shown.section('\n', 1).contains(reason))
                << "the message does not say why (" << reason.toStdString() << ") on a line of its own: "
                << o.shown.toStdString();
        } else {
            EXPECT_EQ(reason, o.shown) << "the writer gave another reason";
        }
    }
};

TEST_P(CrashSafeSave, KilledSaveLeavesOldOrNewFileWhole)
{
    std::mt19937 rng(20261215);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Bytes want[2];
    qint64 saveNs = 0;
    expectedContents(dir, want, saveNs);
    if (HasFatalFailure())
        return;
    const QString path = dir.filePath(kind.fileName);
    const QString backup = BackupPathFor(path);
    ASSERT_TRUE(saveContent(0, path));
    // Kill moments spread over about two saves, however long one save takes here.
    const int spanUs = int(std::max<qint64>(3000, saveNs * 2 / 1000));
    int saw[2] = {0, 0};
    // Both outcomes must be seen: a few more rounds while one is still missing.
    const bool wantBoth = rounds() >= 4;
    int r = 0;
    for (; r < rounds() || (wantBoth && (saw[0] == 0 || saw[1] == 0) && r < 3 * rounds()); ++r) {
        // The child says when its first save is through, so every kill lands in the steady loop
        // however slowly a forked child starts on a loaded machine.
        int started[2];
        ASSERT_EQ(pipe(started), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(started[0]);
            for (unsigned i = 0;; ++i) {
                // The backup rule refuses a save while a backup exists: the user removes it.
                if (kind.backup)
                    QFile::remove(backup);
                kind.setContent(windows, (i & 1) ? 0 : 1);
                if (!kind.save(windows, path).ok) {
                    const int error = errno;
                    std::fprintf(stderr, "save %u in the child failed; errno %d (%s); %d files open\n", i, error,
                                 std::strerror(error), openFiles());
                    _exit(3);
                }
                if (i == 0) {
                    (void)!::write(started[1], "s", 1);
                    ::close(started[1]);
                }
            }
        }
        ::close(started[1]);
        char mark = 0;
        const bool wentOn = ::read(started[0], &mark, 1) == 1;
        ::close(started[0]);
        if (wentOn)
            usleep(useconds_t(std::uniform_int_distribution<int>(0, spanUs)(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << r << ": the writer stopped by itself (exit status "
                                         << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << "): a save failed";
        const Bytes now = readAll(path);
        if (now == want[0])
            ++saw[0];
        else if (now == want[1])
            ++saw[1];
        else
            FAIL() << "round " << r << ": the file holds " << now.size()
                   << " bytes that are neither the old nor the new content";
        if (kind.backup && QFileInfo::exists(backup)) {
            const Bytes kept = readAll(backup);
            ASSERT_TRUE(kept == want[0] || kept == want[1])
                << "round " << r << ": the backup holds " << kept.size() << " bytes that are no earlier file";
        }
        // The killed save's temporary stays beside the file. Every child draws the same temporary
        // names (forked from one parent, it shares the parent's random state), so left there they
        // would soon use up a later child's tries at a name, which no restarted program meets.
        for (const QString& f : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            if (f != kind.fileName && f != QFileInfo(backup).fileName())
                QFile::remove(dir.filePath(f));
    }
    std::printf("%s: %d rounds, %d old / %d new, kills spread over %d us\n", kind.name, r, saw[0],
                saw[1], spanUs);
    // Kills that all found one outcome would not show that the other is whole too.
    if (wantBoth) {
        EXPECT_GT(saw[0], 0) << "no kill left the old file";
        EXPECT_GT(saw[1], 0) << "no kill left the new file";
    }
}

TEST_P(CrashSafeSave, FullDiskGivesAFailureAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Bytes want[2];
    qint64 saveNs = 0;
    expectedContents(dir, want, saveNs);
    if (HasFatalFailure())
        return;
    const QString path = dir.filePath(kind.fileName);
    ASSERT_TRUE(saveContent(0, path));
    kind.setContent(windows, 1);
    Outcome o;
    {
        // A full disk as a user meets it: the write stops short.
        FileSizeLimit limit(rlim_t(want[1].size() / 2));
        o = kind.save(windows, path);
    }
    expectFailureSeen(o, path, EFBIG);
    EXPECT_EQ(readAll(path), want[0]);
    // The backup made for a save that failed goes again, so the next save is not refused.
    if (kind.backup) {
        EXPECT_FALSE(QFileInfo::exists(BackupPathFor(path)));
    }
}

TEST_P(CrashSafeSave, ReadOnlyFolderGivesAFailureAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString folder = dir.filePath("ro");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/" + kind.fileName;
    const QString fresh = folder + "/new-" + kind.fileName;
    ASSERT_TRUE(saveContent(0, path));
    const Bytes old = readAll(path);
    // A folder and a file the user may read but not write (a teacher's folder, say).
    ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0555), 0);
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0444), 0);
    Outcome over, added;
    {
        AsOrdinaryUser user;
        {
            QFile probe(folder + "/probe");
            if (probe.open(QIODevice::WriteOnly)) {
                probe.remove();
                GTEST_SKIP() << "a folder cannot be made read-only here";
            }
        }
        kind.setContent(windows, 1);
        over = kind.save(windows, path);
        added = kind.save(windows, fresh);
    }
    chmod(QFile::encodeName(folder).constData(), 0755);
    expectFailureSeen(over, path, EACCES);
    expectFailureSeen(added, fresh, EACCES);
    EXPECT_EQ(readAll(path), old);
    EXPECT_FALSE(QFileInfo::exists(fresh));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1) << "something was left in the folder";
}

INSTANTIATE_TEST_SUITE_P(EveryKind, CrashSafeSave, ::testing::ValuesIn(kinds()),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

} // namespace
