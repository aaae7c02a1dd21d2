#include "common/save_file.h"

#include <QSaveFile>

bool SaveWholeFile(const QString& path, const uint8_t* data, size_t size)
{
    // Unbuffered: a buffered write that the disk cuts short is not reported, and the short
    // temporary would then replace the good file.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    qint64 n = qint64(size);
    if (f.write(reinterpret_cast<const char*>(data), n) != n || f.size() != n) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}
