// Saving where no temporary can be made beside the file: a writable TOLMERA.DSK or mode file in a
// folder the user may not create files in is written in place instead of never being updated.
#include "files/save_file.h"
#include "files/mode_file.h"
#include "support/save_failure.h"
#include "files/desktop_state_file.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteRaw(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// While alive, no temporary can be made beside any file.
struct NoTemporary {
    NoTemporary() { SetNoTemporaryForTests(true); }
    ~NoTemporary() { SetNoTemporaryForTests(false); }
};

struct Writer {
    const char* what;
    const char* fileName;
    std::function<bool(const QString& folder)> save; // writes the file in `folder`
    QByteArray expected;                             // what it writes
};

std::vector<Writer> Writers()
{
    const std::vector<uint8_t> desk = BuildDeskImage(3, 2, "/m/a.MOD");
    SlotTable table{};
    table[25].kind = skKeyRise;
    table[25].pin(1) = 41;
    const ModeImage mode = BuildModeImage(5, 1, 9, table);
    return {
        {"desktop file", "TOLMERA.DSK",
         [](const QString& folder) { return SaveDesktop(folder, 3, 2, QStringLiteral("/m/a.MOD")); },
         QByteArray(reinterpret_cast<const char*>(desk.data()), qsizetype(desk.size()))},
        {"mode file", "a.MOD",
         [mode](const QString& folder) { return WriteModeFile(QDir(folder).filePath("a.MOD"), mode); },
         QByteArray(reinterpret_cast<const char*>(mode.data()), qsizetype(mode.size()))},
    };
}

} // namespace

TEST(InPlaceSave, WithoutATemporaryAnExistingFileIsOverwritten)
{
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.what);
        struct Case {
            const char* what;
            QByteArray old;
        } cases[] = {
            {"longer old file is cut to the new length", QByteArray(5000, 'x')},
            {"shorter old file grows", QByteArray("old")},
            {"empty old file", QByteArray()},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            QTemporaryDir dir;
            const QString file = dir.filePath(w.fileName);
            WriteRaw(file, c.old);
            {
                NoTemporary seam;
                EXPECT_TRUE(w.save(dir.path()));
            }
            EXPECT_EQ(w.expected, ReadAll(file));
            EXPECT_EQ(QStringList{w.fileName}, QDir(dir.path()).entryList(QDir::Files | QDir::Hidden));
        }
    }
}

TEST(InPlaceSave, WhatCannotBeWrittenInPlaceFailsAndKeepsTheOldBytes)
{
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.what);
        QTemporaryDir dir;
        const QString file = dir.filePath(w.fileName);
        NoTemporary seam;

        // No file to overwrite: nothing is created, the save fails.
        EXPECT_FALSE(w.save(dir.path()));
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());

        // A FIFO of that name is not written into (nor waited on).
        const QByteArray bytes = QFile::encodeName(file);
        ASSERT_EQ(0, mkfifo(bytes.constData(), 0600));
        EXPECT_FALSE(w.save(dir.path()));
        ASSERT_EQ(0, unlink(bytes.constData()));

        // A write the file-size limit cuts short puts the overwritten bytes back.
        const QByteArray old(20, 'o');
        WriteRaw(file, old);
        {
            FileSizeLimit limit(25);
            EXPECT_FALSE(w.save(dir.path()));
        }
        EXPECT_EQ(old, ReadAll(file));
    }
}

// The same without the seam: a real folder that the saving user may not create files in. The
// tests run as root, for whom every folder is writable, so a child process takes an ordinary
// user's identity first; an ordinary user runs it as is.
TEST(InPlaceSave, ReadOnlyFolderWithAWritableFile)
{
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.what);
        QTemporaryDir dir;
        const QString file = dir.filePath(w.fileName);
        WriteRaw(file, QByteArray("old contents"));
        ASSERT_EQ(0, chmod(QFile::encodeName(file).constData(), 0666));
        ASSERT_EQ(0, chmod(QFile::encodeName(dir.path()).constData(), 0555));

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(3);
            // The folder really refuses new files for this user.
            const std::string probe = QFile::encodeName(dir.filePath("probe")).toStdString();
            if (creat(probe.c_str(), 0600) >= 0)
                _exit(4);
            _exit(w.save(dir.path()) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        chmod(QFile::encodeName(dir.path()).constData(), 0700);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status)) << "1: save failed, 3: no ordinary user, 4: folder writable";
        EXPECT_EQ(w.expected, ReadAll(file));
    }
}
