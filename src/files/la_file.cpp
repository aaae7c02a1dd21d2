#include "files/la_file.h"

#include "model/analyser/sample_store.h"
#include "files/gbk.h"
#include "files/save_file.h"

#include <QFile>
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

bool LoadLAFile(Capture& capture, const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 most = LAFileSize + qint64(DecoderBlockMaxSize);
    auto image = std::make_unique<uint8_t[]>(size_t(most));
    qint64 got = 0;
    while (got < most) {
        qint64 n = f.read(reinterpret_cast<char*>(image.get()) + got, most - got);
        if (n <= 0)
            break;
        got += n;
    }
    if (got < LAFileSize || !StoreFromLAImage(capture, image.get(), size_t(got)))
        return false;
    // A file without a decoder block keeps the decoders in force.
    ParseDecoderBlock(image.get() + LAFileSize, size_t(got - LAFileSize), capture.decoders);
    return true;
}

QString LAReadErrorText(const QString& path) { return QStringLiteral("读文件错:  ") + path; }

QString GroupName(const Capture& capture, int group)
{
    return ReadShortString(SelectedName(capture, group), LANameBytes);
}

QString ChannelName(const Capture& capture, int group, int channel)
{
    return ReadShortString(SelectedLabel(capture, group, channel).Name, LANameBytes);
}

void SetChannelName(Capture& capture, int group, int channel, const QString& text)
{
    WriteShortString(capture.groups[group].SecondaryLabels[channel].Name, LANameBytes, text);
}
