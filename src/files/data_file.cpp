#include "files/data_file.h"

#include "files/save_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<bool> backupByCopy{false};
std::atomic<void (*)()> copyStartedHook{nullptr};

QString Quoted(const QString& path) { return "\"" + QDir::toNativeSeparators(path) + "\""; }

QString SystemReason(int error) { return SystemErrorText(error); }

// Makes backup a copy of path that no later save touches: a hard link when the file system has
// them, else a byte copy. Never replaces an existing file. 0, or the errno of the failure.
int MakeBackup(const QString& path, const QString& backup)
{
    const QByteArray from = QFile::encodeName(path);
    const QByteArray to = QFile::encodeName(backup);
    // A link to what a symbolic link names, so the backup keeps the old bytes.
    if (!backupByCopy) {
        if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno == EEXIST)
            return EEXIST;
    }

    // No hard links here (a FAT stick, for one): copy into a temporary beside the backup and give
    // it the backup's name only once every byte is on disk, so a save killed during the copy
    // leaves no half backup under that name (which would pass for a whole earlier file and refuse
    // every later save).
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    QByteArray temporary;
    int out = -1;
    for (int attempt = 0; out < 0 && attempt < 100; ++attempt) {
        temporary = to + "." + QByteArray::number(::getpid()) + "-" + QByteArray::number(attempt) + ".tmp";
        out = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (out < 0 && errno != EEXIST)
            break;
    }
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return e;
    }
    if (auto hook = copyStartedHook.load())
        hook();
    int failure = 0;
    std::vector<char> buffer(65536);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failure = errno;
            break;
        }
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                failure = errno;
                break;
            }
            done += w;
        }
        if (failure)
            break;
    }
    if (!failure && ::fsync(out) != 0)
        failure = errno;
    if (::close(out) != 0 && !failure)
        failure = errno;
    ::close(in);
    // Never over an existing backup. Where the file system cannot refuse that itself, the backup
    // was seen absent just before.
    if (!failure && ::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        failure = errno;
        if (failure == EINVAL || failure == ENOSYS) {
            struct stat st {};
            if (::lstat(to.constData(), &st) == 0)
                failure = EEXIST;
            else
                failure = ::rename(temporary.constData(), to.constData()) == 0 ? 0 : errno;
        }
    }
    if (failure)
        ::unlink(temporary.constData());
    return failure;
}

} // namespace

void SetBackupByCopyForTests(bool on, void (*copyStarted)())
{
    backupByCopy = on;
    copyStartedHook = copyStarted;
}

FileResult ReadDataFile(const QString& path, uint8_t* image, int size)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {false, "Unable to read file " + Quoted(path) + ":\n" + f.errorString()};
    const QByteArray bytes = f.read(size);
    if (f.error() != QFileDevice::NoError)
        return {false, "Unable to read file " + Quoted(path) + ":\n" + f.errorString()};
    std::memcpy(image, bytes.constData(), size_t(bytes.size()));
    return {};
}

QString BackupPathFor(const QString& path)
{
    const QFileInfo info(path);
    QString name = info.fileName();
    const int dot = name.lastIndexOf('.');
    if (dot > 0)
        name.truncate(dot);
    return info.dir().filePath(name + ".BAK");
}

FileResult WriteDataFile(const QString& path, const uint8_t* image, int size)
{
    const QString backup = BackupPathFor(path);
    bool madeBackup = false;
    const QFileInfo target(path);
    if (target.exists() || target.isSymLink()) {
        if (QFileInfo(backup).absoluteFilePath() == target.absoluteFilePath())
            return {false, "Unable to create backup file.\n" + Quoted(path) +
                               " would be its own backup; save under another name."};
        if (QFileInfo::exists(backup) || QFileInfo(backup).isSymLink())
            return {false, "Unable to create backup file.\n" + Quoted(backup) +
                               " exists already; move or delete it first."};
        if (const int e = MakeBackup(path, backup))
            return {false, "Unable to create backup file.\n" + Quoted(backup) + ": " + SystemReason(e)};
        madeBackup = true;
    }
    QString reason;
    if (!SaveWholeFile(path, image, size_t(size), &reason)) {
        // The old file was never touched; the backup made for it goes again, so the next save
        // is not refused for it.
        if (madeBackup)
            QFile::remove(backup);
        return {false, SaveFailureText("Unable to write file " + Quoted(path) + ".", reason) +
                           (madeBackup ? "\nThe file keeps its previous contents." : QString())};
    }
    return {};
}

bool ReadTextFile(const QString& path, QByteArray& text, QString& error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = "Unable to read file " + Quoted(path) + ":\n" + f.errorString();
        return false;
    }
    auto tooLarge = [&](qint64 size) {
        error = Quoted(path) + " is " + QString::number(size) + " bytes (" + QString::number(size / 1048576.0, 'f', 1) +
                " MB): ROM image files over " + QString::number(RomFileSizeLimit / 1048576) +
                " MB are not read.\nNothing was changed.";
        return false;
    };
    if (f.size() > RomFileSizeLimit)
        return tooLarge(f.size());
    // Bounded even where the size is not known beforehand (a file that grows while it is read).
    text = f.read(RomFileSizeLimit + 1);
    if (text.size() > RomFileSizeLimit) {
        text.clear();
        return tooLarge(RomFileSizeLimit + 1);
    }
    if (f.error() != QFileDevice::NoError) {
        error = "Unable to read file " + Quoted(path) + ":\n" + f.errorString();
        return false;
    }
    return true;
}
