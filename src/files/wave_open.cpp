#include "files/wave_open.h"

#include "files/gbk.h"
#include "files/read_error_text.h"
#include "files/read_file.h"
#include "files/sigrok_session.h"
#include "files/vcd.h"
#include "model/analyser/sample_store.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

// Larger files are refused rather than read into memory whole.
constexpr qint64 MaxWaveFileBytes = qint64(256) << 20;

} // namespace

bool OpenWaveIntoGroup(Capture& capture, int group, const QString& path, int64_t periodNs, QString& why)
{
    if (group < 0 || group >= LATimedGroups)
        return false;
    const QFileInfo info(path);
    if (info.size() > MaxWaveFileBytes) {
        why = QStringLiteral("文件太大 (超过 256 MB)");
        return false;
    }
    const std::optional<QByteArray> bytes = ReadRegularFile(path, info.size() + 1);
    if (!bytes) {
        why = OpenFailureText(path);
        return false;
    }
    const int32_t count = std::clamp<int32_t>(capture.sampleCount, 0, LAPageSize);
    WaveImport wave;
    ReadError error;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes->constData());
    const bool zip = bytes->size() >= 4 && std::memcmp(data, "PK\x03\x04", 4) == 0;
    const bool ok = zip ? ImportSigrokSession(data, size_t(bytes->size()), periodNs, count, wave, error)
                        : ImportVcd(bytes->toStdString(), periodNs, count, wave, error);
    if (!ok) {
        const QString reason = ReasonText(error.reason);
        why = error.line > 0 ? QStringLiteral("第 %1 行: %2").arg(error.line).arg(reason) : reason;
        return false;
    }
    std::copy(wave.samples.begin(), wave.samples.end(), capture.samples + size_t(group) * LAPageSize);
    // The group now holds the file's samples: timed by the period they were resampled at, not by
    // whatever the rate selector shows later.
    SetOpenedFileSettings(capture, group, periodNs, info.fileName().toStdString());
    LAGroup& g = capture.groups[group];
    for (int k = 0; k < 8; ++k) {
        ChannelLabel& label = UsesPrimary(g) ? g.PrimaryLabels[k] : g.SecondaryLabels[k];
        // A channel the file did not fill carries no name: it is not one of the file's signals.
        WriteShortString(label.Name, LANameBytes, k < wave.found ? QString::fromStdString(wave.names[k]) : QString());
    }
    return true;
}
