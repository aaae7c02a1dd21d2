#include "files/save_file.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<bool> noTemporary{false};

bool writeAllAt(int fd, const uint8_t* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Overwrites an existing regular file. Bytes beyond the old end are only added, and the old
// length only cut, once the new bytes are all written, so a write that fails part-way can put
// back what it covered.
bool saveInPlace(const QString& path, const uint8_t* data, size_t size)
{
    // Non-blocking open and a type check: never write into a FIFO or a device of that name.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    const off_t oldSize = st.st_size;
    std::vector<uint8_t> old(size_t(std::min<off_t>(oldSize, off_t(size))));
    size_t got = 0;
    while (got < old.size()) {
        const ssize_t n = ::pread(fd, old.data() + got, old.size() - got, off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        got += size_t(n);
    }

    bool ok = writeAllAt(fd, data, size) && ::ftruncate(fd, off_t(size)) == 0 && ::fsync(fd) == 0;
    if (!ok) {
        writeAllAt(fd, old.data(), old.size());
        if (::ftruncate(fd, oldSize) != 0) {
            // Nothing more can be done; the caller reports the failed save.
        }
    }
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

} // namespace

void SetNoTemporaryForTests(bool on) { noTemporary = on; }

bool SaveWholeFile(const QString& path, const uint8_t* data, size_t size)
{
    // Unbuffered: a buffered write that the disk cuts short is not reported, and the short
    // temporary would then replace the good file.
    QSaveFile f(path);
    if (noTemporary || !f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return saveInPlace(path, data, size);
    qint64 n = qint64(size);
    if (f.write(reinterpret_cast<const char*>(data), n) != n || f.size() != n) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}
