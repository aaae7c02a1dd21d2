#include "files/save_file.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<bool> noTemporary{false};

// 0, or the errno of the failure (a write that stops with no error counts as a full disk).
int writeAllAt(int fd, const uint8_t* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;
        done += size_t(n);
    }
    return 0;
}

// Overwrites an existing regular file. Bytes beyond the old end are only added, and the old
// length only cut, once the new bytes are all written, so a write that fails part-way can put
// back what it covered. 0, or the errno of the failure.
int saveInPlace(const QString& path, const uint8_t* data, size_t size)
{
    // Non-blocking open and a type check: never write into a FIFO or a device of that name.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return e;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    }
    const off_t oldSize = st.st_size;
    std::vector<uint8_t> old(size_t(std::min<off_t>(oldSize, off_t(size))));
    size_t got = 0;
    while (got < old.size()) {
        const ssize_t n = ::pread(fd, old.data() + got, old.size() - got, off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int e = n < 0 ? errno : EIO;
            ::close(fd);
            return e;
        }
        got += size_t(n);
    }

    int failure = writeAllAt(fd, data, size);
    if (!failure && ::ftruncate(fd, off_t(size)) != 0)
        failure = errno;
    if (!failure && ::fsync(fd) != 0)
        failure = errno;
    if (failure) {
        writeAllAt(fd, old.data(), old.size());
        if (::ftruncate(fd, oldSize) != 0) {
            // Nothing more can be done; the caller reports the failed save.
        }
    }
    if (::close(fd) != 0 && !failure)
        failure = errno;
    return failure;
}

} // namespace

void SetNoTemporaryForTests(bool on) { noTemporary = on; }

QString SystemErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString SaveFailureText(const QString& firstLine, const QString& reason)
{
    return reason.isEmpty() ? firstLine : firstLine + QLatin1Char('\n') + reason;
}

bool SaveWholeFile(const QString& path, const uint8_t* data, size_t size, QString* reason)
{
    auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    // Unbuffered: a buffered write that the disk cuts short is not reported, and the short
    // temporary would then replace the good file.
    QSaveFile f(path);
    if (noTemporary || !f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const QString openReason = noTemporary ? QString() : f.errorString();
        const int e = saveInPlace(path, data, size);
        if (!e)
            return true;
        // No file there to overwrite: why the new file could not be made is the reason that
        // counts (a folder the user may not write), not that the file was missing.
        return fail(e == ENOENT && !openReason.isEmpty() ? openReason : SystemErrorText(e));
    }
    // A write cut short comes back without an error; only the next one meets it and tells why.
    const qint64 n = qint64(size);
    qint64 done = 0;
    while (done < n) {
        const qint64 w = f.write(reinterpret_cast<const char*>(data) + done, n - done);
        if (w <= 0)
            break;
        done += w;
    }
    if (done != n || f.size() != n) {
        const QString why = f.error() != QFileDevice::NoError ? f.errorString() : SystemErrorText(ENOSPC);
        f.cancelWriting();
        return fail(why);
    }
    if (!f.commit())
        return fail(f.errorString());
    return true;
}
