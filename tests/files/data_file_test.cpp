/*
 * Tests reading and writing a 32768-byte image held in a std::vector. ReadDataFile copies a file
 * into the front of the image. BackupPathFor derives the backup name beside a file. WriteDataFile
 * replaces a file and keeps its previous contents as that backup. The helpers make files with a
 * known byte pattern and read them back; Get returns the text <missing> for a file it cannot open,
 * so expectations compare absence the same way as contents. The last test forks a child that
 * SetBackupByCopyForTests stops mid-backup, then checks from the parent what the cut-off left on
 * disk.
 */
#include "files/data_file.h"

#include "support/save_failure.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Byte i is (i*13 + seed) mod 256, so different seeds give different contents of the same length;
// for seed 5 the first bytes are 5, 18 and 31.
QByteArray Pattern(int n, int seed)
{
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 13 + seed) & 0xFF);
    return b;
}

// ASSERT_TRUE in a void helper returns only from Put, not from the calling test, so a failed open
// is reported but the caller goes on.
void Put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray Get(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// Each case first fills the image with 0xEE, so a byte past the file's length that still reads
// 0xEE proves the reader left it alone. The 40000-byte file checks that reading stops at the
// 32768-byte image size.
TEST(DataFile, ReadReplacesOnlyWhatTheFileHolds)
{
    QTemporaryDir dir;
    struct Case {
        int fileSize;
        int changed; // bytes of the image that change, from 0000H
    } cases[] = {{100, 100}, {0, 0}, {32768, 32768}, {40000, 32768}};
    for (const auto& c : cases) {
        // The file name carries the size, so each case gets its own file in the shared folder.
        const QString path = dir.filePath(QStringLiteral("in%1.dat").arg(c.fileSize));
        const QByteArray bytes = Pattern(c.fileSize, 5);
        Put(path, bytes);
        std::vector<uint8_t> image(32768, 0xEE);
        const FileResult r = ReadDataFile(path, image.data(), 32768);
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        // ASSERT_EQ ends the test at the first wrong byte, so one bad case does not print
        // thousands of failures.
        for (int a = 0; a < 32768; ++a)
            ASSERT_EQ(image[size_t(a)], a < c.changed ? uint8_t(bytes[a]) : 0xEE) << c.fileSize << " @" << a;
    }
}

// Two paths fail here: a name that does not exist, and the temporary folder itself, which is a
// folder and not a file. The error must name the path in native separators, and the 0x5A image
// must come back unchanged.
TEST(DataFile, FailedReadSaysSoAndChangesNothing)
{
    QTemporaryDir dir;
    for (const QString& path : {dir.filePath("missing.dat"), dir.path()}) {
        std::vector<uint8_t> image(32768, 0x5A);
        const FileResult r = ReadDataFile(path, image.data(), 32768);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QDir::toNativeSeparators(path))) << r.error.toStdString();
        EXPECT_EQ(image, std::vector<uint8_t>(32768, 0x5A));
    }
}

TEST(DataFile, BackupLiesBesideTheFile)
{
    struct Case {
        const char* path;
        const char* backup;
    } cases[] = {
        {"/d/DATA.DAT", "/d/DATA.BAK"},
        {"/d/data.bin", "/d/data.BAK"},
        {"/d/noext", "/d/noext.BAK"},
        {"/d/a.b.img", "/d/a.b.BAK"},
        {"/d/.hidden", "/d/.hidden.BAK"},
        {"/d.x/DATA", "/d.x/DATA.BAK"},
        {"/d/X.BAK", "/d/X.BAK"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BackupPathFor(c.path).toStdString(), c.backup);
}

// Writing over a file keeps its old contents as the backup, beside it; nothing is ever lost.
TEST(DataFile, WriteKeepsABackupAndNeverLosesOne)
{
    // The new image is 32768 bytes long, unlike the 500- and 300-byte old files, so each content
    // check tells new from old.
    const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> v(32768);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = uint8_t(i ^ 0x5A);
        return v;
    }();
    const QByteArray newBytes(reinterpret_cast<const char*>(image.data()), 32768);
    const QByteArray oldFile = Pattern(500, 1), oldBackup = Pattern(300, 2);

    // When the target is DATA.BAK, the file and its backup are the same path. Over an existing
    // file the write is refused and both views show oldFile; for a new file it succeeds and both
    // views show newBytes.
    struct Case {
        const char* name;
        const char* target;
        bool fileExists, backupExists;
        bool sizeLimit;     // the disk refuses the new file
        bool ok;
        const char* errorNames; // the file the error box names
        // afterwards
        QByteArray file, backup;
    } cases[] = {
        {"new file", "DATA.DAT", false, false, false, true, "", newBytes, "<missing>"},
        {"over a file", "DATA.DAT", true, false, false, true, "", newBytes, oldFile},
        {"backup exists", "DATA.DAT", true, true, false, false, "DATA.BAK", oldFile, oldBackup},
        {"own backup", "DATA.BAK", true, false, false, false, "DATA.BAK", oldFile, oldFile},
        {"new own-backup name", "DATA.BAK", false, false, false, true, "", newBytes, newBytes},
        {"write fails", "DATA.DAT", true, false, true, false, "DATA.DAT", oldFile, "<missing>"},
        {"write fails, new file", "DATA.DAT", false, false, true, false, "DATA.DAT", "<missing>", "<missing>"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString target = dir.filePath(c.target);
        if (c.fileExists)
            Put(target, oldFile);
        if (c.backupExists)
            Put(dir.filePath("DATA.BAK"), oldBackup);
        FileResult r;
        {
            // limit is declared inside this block, so it is destroyed at the block's end, before
            // the files are read back.
            std::unique_ptr<FileSizeLimit> limit;
            if (c.sizeLimit)
                limit = std::make_unique<FileSizeLimit>(1000);
            // the working folder is elsewhere: a backup must not land there
            const QString cwd = QDir::currentPath();
            QTemporaryDir elsewhere;
            // An empty working folder that must stay empty catches any backup or temporary written
            // by a relative name; the old working folder is restored before the checks.
            QDir::setCurrent(elsewhere.path());
            r = WriteDataFile(target, image.data(), 32768);
            EXPECT_TRUE(QDir(elsewhere.path()).isEmpty()) << c.name;
            QDir::setCurrent(cwd);
        }
        EXPECT_EQ(r.ok, c.ok) << c.name << ": " << r.error.toStdString();
        if (!c.ok) {
            // A refused backup must name DATA.BAK in the error, and a failed write must name the
            // target.
            EXPECT_TRUE(r.error.contains(dir.filePath(c.errorNames))) << c.name << ": " << r.error.toStdString();
        }
        EXPECT_EQ(Get(target), c.file) << c.name;
        EXPECT_EQ(Get(dir.filePath("DATA.BAK")), c.backup) << c.name;
        // nothing else is left behind (no temporaries)
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        for (const QString& f : left)
            EXPECT_TRUE(f == "DATA.DAT" || f == "DATA.BAK") << c.name << ": " << f.toStdString();
    }
}

// The first write creates DATA.DAT with no backup, and the second moves the 1s into DATA.BAK and
// writes 2s. The third finds DATA.BAK already present, so it must fail and leave both files as the
// second write left them.
TEST(DataFile, SecondWriteIsRefusedWhileTheBackupExists)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("DATA.DAT");
    std::vector<uint8_t> image(32768, 1);
    ASSERT_TRUE(WriteDataFile(target, image.data(), 32768).ok);
    image.assign(32768, 2);
    ASSERT_TRUE(WriteDataFile(target, image.data(), 32768).ok);
    image.assign(32768, 3);
    const FileResult r = WriteDataFile(target, image.data(), 32768);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.startsWith("Unable to create backup file.")) << r.error.toStdString();
    EXPECT_EQ(Get(target), QByteArray(32768, 2));
    EXPECT_EQ(Get(dir.filePath("DATA.BAK")), QByteArray(32768, 1));
}

// Without hard links the backup is a copy. A save killed while the copy is under way must leave
// either no backup or a whole one: a half backup would pass for the earlier file and refuse every
// later save. The child ends itself at the worst moment, the copy's file made and nothing in it.
TEST(DataFile, CopiedBackupCutOffLeavesNoHalfBackup)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("DATA.DAT");
    const QByteArray old = Pattern(32768, 3);
    Put(target, old);
    // The child does the write, so its _exit from inside the copy hook ends only the child; the
    // parent keeps the folder and inspects it.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The hook exits with status 0. Reaching _exit(1) means WriteDataFile returned without
        // calling the hook, which the parent reports.
        SetBackupByCopyForTests(true, [] { _exit(0); });
        std::vector<uint8_t> image(32768, 7);
        WriteDataFile(target, image.data(), 32768);
        _exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the copy was never started";
    EXPECT_EQ(Get(target), old);
    EXPECT_EQ(Get(dir.filePath("DATA.BAK")), QByteArray("<missing>"));
    // and the next save goes through, keeping the old file as its backup
    std::vector<uint8_t> image(32768, 9);
    // Copying is switched on only for this retry and set back to false afterwards, so later tests
    // in this process do not copy.
    SetBackupByCopyForTests(true);
    const FileResult r = WriteDataFile(target, image.data(), 32768);
    SetBackupByCopyForTests(false);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(Get(dir.filePath("DATA.BAK")), old);
}
