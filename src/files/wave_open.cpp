#include "files/wave_open.h"

#include "files/gbk.h"
#include "files/la_file.h"
#include "files/read_error_text.h"
#include "files/sigrok_session.h"
#include "files/vcd.h"
#include "model/analyser/sample_store.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An open file descriptor that closes itself.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

namespace {

// Opens a regular file no larger than MaxWaveFileBytes and tells a sigrok session (a zip
// archive) from a VCD; false with why.
bool OpenWave(const QString& path, Fd& file, struct stat& st, bool& zip, QString& why)
{
    // Opening a FIFO for reading waits for a writer unless it is non-blocking; the type is then
    // checked on the file that was opened, so nothing can swap it in between.
    file.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = OpenFailureText(path);
        return false;
    }
    if (st.st_size > MaxWaveFileBytes) {
        why = QStringLiteral("文件太大 (超过 256 MB)");
        return false;
    }
    char magic[4] = {};
    zip = ::pread(file.fd, magic, 4, 0) == 4 && std::memcmp(magic, "PK\x03\x04", 4) == 0;
    return true;
}

// The file as a source of bytes, read in pieces.
WaveSource FileSource(int fd, int64_t size)
{
    return {[fd](char* into, size_t n) -> int64_t {
                for (;;) {
                    const ssize_t got = ::read(fd, into, n);
                    if (got < 0 && errno == EINTR)
                        continue;
                    return got;
                }
            },
            size};
}

QString ErrorText(const ReadError& error)
{
    const QString reason = ReasonText(error.reason);
    return error.line > 0 ? QStringLiteral("第 %1 行: %2").arg(error.line).arg(reason) : reason;
}

} // namespace

bool ReadWaveFile(const QString& path, int64_t periodNs, int32_t count, WaveImport& out, QString& why,
                  const WaveReadControl& control, const std::vector<WaveSignal>& chosen)
{
    Fd file;
    struct stat st {};
    bool zip = false;
    if (!OpenWave(path, file, st, zip, why))
        return false;
    count = std::clamp<int32_t>(count, 0, MaxWaveSamples);
    ReadError error;
    bool ok;
    if (zip) {
        // The archive's own reader takes what it needs from the path: its directory, then only
        // the members it inflates.
        ok = ImportSigrokSessionFile(file.fd, periodNs, count, out, error, control, chosen);
    } else {
        WaveSource source = FileSource(file.fd, int64_t(st.st_size));
        ok = ImportVcd(source, periodNs, count, out, error, control, chosen);
    }
    if (!ok)
        why = ErrorText(error);
    return ok;
}

bool SurveyWaveFile(const QString& path, WaveSurvey& out, QString& why, const WaveReadControl& control,
                    WaveReadCounters* counters)
{
    Fd file;
    struct stat st {};
    bool zip = false;
    if (!OpenWave(path, file, st, zip, why))
        return false;
    ReadError error;
    bool ok;
    if (zip) {
        ok = SurveySigrokSessionFile(file.fd, out, error, control, counters);
    } else {
        WaveSource source = FileSource(file.fd, int64_t(st.st_size));
        ok = SurveyVcd(source, out, error, control, counters);
    }
    if (!ok)
        why = ErrorText(error);
    return ok;
}

void PutWaveIntoGroup(Capture& capture, int group, const WaveImport& wave, int64_t periodNs, const QString& path)
{
    if (group < 0 || group >= LATimedGroups)
        return;
    const int32_t count = std::clamp<int32_t>(capture.sampleCount, 0, LAPageSize);
    const size_t n = std::min(wave.samples.size(), size_t(count));
    std::copy_n(wave.samples.begin(), n, capture.samples + size_t(group) * LAPageSize);
    // The group now holds the file's samples: timed by the period they were resampled at, not by
    // whatever the rate selector shows later.
    SetOpenedFileSettings(capture, group, periodNs, QFileInfo(path).fileName().toStdString());
    LAGroup& g = capture.groups[group];
    for (int k = 0; k < 8; ++k) {
        ChannelLabel& label = UsesPrimary(g) ? g.primaryLabels[k] : g.secondaryLabels[k];
        // A channel the file did not fill carries no name: it is not one of the file's signals.
        WriteShortString(label.name, LANameBytes, k < wave.found ? QString::fromStdString(wave.names[k]) : QString());
    }
}

QString WaveOpenFailureText(const QString& path, const QString& why)
{
    return LAReadErrorText(path) + QStringLiteral("\n") + why;
}

bool OpenWaveIntoGroup(Capture& capture, int group, const QString& path, int64_t periodNs, QString& why)
{
    if (group < 0 || group >= LATimedGroups)
        return false;
    WaveImport wave;
    if (!ReadWaveFile(path, periodNs, std::clamp<int32_t>(capture.sampleCount, 0, LAPageSize), wave, why))
        return false;
    PutWaveIntoGroup(capture, group, wave, periodNs, path);
    return true;
}
