/*
 * Moves a capture between memory and .LA files. Saving lays the store out as a fixed-size image
 * and appends a decoder block when there are decoders. Loading reads at most the fixed part plus
 * the largest decoder block into a scratch buffer, and LoadLAImage hands that buffer to the store.
 * The remaining functions read and write group and channel names as GBK short strings and assemble
 * the groups for export with names made distinct.
 */
#include "files/la_file.h"

#include "model/analyser/sample_store.h"
#include "files/gbk.h"
#include "files/read_error_text.h"
#include "files/save_file.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <memory>

bool SaveLAFile(const Capture& capture, const QString& path, QString* reason)
{
    // The decoders follow the fixed part, where every reader stops.
    const std::vector<uint8_t> decoders =
        capture.decoders.empty() ? std::vector<uint8_t>() : EncodeDecoderBlock(capture.decoders);
    auto image = std::make_unique<uint8_t[]>(LAFileSize + decoders.size());
    StoreToLAImage(capture, image.get());
    std::copy(decoders.begin(), decoders.end(), image.get() + LAFileSize);
    return SaveWholeFile(path, image.get(), LAFileSize + decoders.size(), reason);
}

bool LoadLAFile(Capture& capture, const QString& path, QString* reason)
{
    QFile f(path);
    // A directory or other non-regular path is refused here with the same open-failure text as a
    // file that cannot be opened.
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) {
        if (reason)
            *reason = OpenFailureText(path);
        return false;
    }
    constexpr qint64 most = LAFileSize + qint64(DecoderBlockMaxSize);
    auto image = std::make_unique<uint8_t[]>(size_t(most));
    qint64 got = 0;
    // read can return fewer bytes than asked for, so the loop runs until the bound is reached, or
    // until read gives 0 at the end or -1 on an error; bytes past the bound stay unread.
    while (got < most) {
        qint64 n = f.read(reinterpret_cast<char*>(image.get()) + got, most - got);
        if (n <= 0)
            break;
        got += n;
    }
    if (f.error() != QFileDevice::NoError) {
        if (reason)
            *reason = QStringLiteral("读文件出错");
        return false;
    }
    return LoadLAImage(capture, image.get(), size_t(got), reason);
}

bool LoadLAImage(Capture& capture, const uint8_t* data, size_t size, QString* reason)
{
    // The size check comes first, so StoreFromLAImage is never handed less than the fixed part.
    if (size < size_t(LAFileSize) || !StoreFromLAImage(capture, data, size)) {
        if (reason)
            *reason = QStringLiteral("文件只有 %1 字节, 波形文件至少有 %2 字节 (文件不完整或不是波形文件)")
                          .arg(size)
                          .arg(LAFileSize);
        return false;
    }
    // A file without a decoder block keeps the decoders in force.
    const size_t tail = std::min(size - size_t(LAFileSize), DecoderBlockMaxSize);
    ParseDecoderBlock(data + LAFileSize, tail, capture.decoders);
    return true;
}

QString LAReadErrorText(const QString& path) { return QStringLiteral("读文件错:  ") + path; }

namespace {
QString StoredGroupName(const Capture& capture, int group)
{
    return ReadShortString(SelectedName(capture, group), LANameBytes);
}
} // namespace

QString GroupName(const Capture& capture, int group)
{
    const QString name = StoredGroupName(capture, group);
    // An empty group 1 name is never prefixed, and group 0 is always shown as stored.
    if (group == 1 && !name.isEmpty() && name == StoredGroupName(capture, 0))
        return QStringLiteral("备份 ") + name;
    return name;
}

QString ChannelName(const Capture& capture, int group, int channel)
{
    return ReadShortString(SelectedLabel(capture, group, channel).name, LANameBytes);
}

void SetChannelName(Capture& capture, int group, int channel, const QString& text)
{
    WriteShortString(capture.groups[group].secondaryLabels[channel].name, LANameBytes, text);
}

std::vector<SampleGroup> ExportedGroups(const Capture& capture)
{
    std::vector<SampleGroup> groups(LATimedGroups);
    for (int g = 0; g < LATimedGroups; ++g) {
        SampleGroup& out = groups[size_t(g)];
        out.name = StoredGroupName(capture, g).toStdString();
        for (int ch = 0; ch < 8; ++ch)
            out.channelNames[ch] = ChannelName(capture, g, ch).toStdString();
        out.samples = capture.samples + size_t(g) * LAPageSize;
        out.periodNs = CapturePeriodNs(capture, g);
    }
    SampleGroup& backup = groups[1];
    // Exports use the stored names with ASCII prefixes, not GroupName's displayed form: main "CLK"
    // and backup "CLK" give the scope name "Backup_CLK".
    if (backup.name == groups[0].name)
        backup.name = "Backup_" + backup.name;
    for (std::string& name : backup.channelNames)
        for (const std::string& main : groups[0].channelNames)
            if (name == main) {
                name = "Backup." + name;
                break;
            }
    return groups;
}
