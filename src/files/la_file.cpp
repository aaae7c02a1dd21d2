#include "files/la_file.h"

#include "model/analyser/sample_store.h"
#include "files/gbk.h"
#include "files/save_file.h"

#include <QFile>
#include <memory>

bool SaveLAFile(const Capture& capture, const QString& path, QString* reason)
{
    auto image = std::make_unique<uint8_t[]>(LAFileSize);
    StoreToLAImage(capture, image.get());
    return SaveWholeFile(path, image.get(), LAFileSize, reason);
}

bool LoadLAFile(Capture& capture, const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    auto image = std::make_unique<uint8_t[]>(LAFileSize);
    qint64 got = 0;
    while (got < LAFileSize) {
        qint64 n = f.read(reinterpret_cast<char*>(image.get()) + got, LAFileSize - got);
        if (n <= 0)
            break;
        got += n;
    }
    if (got < LAFileSize)
        return false;
    return StoreFromLAImage(capture, image.get(), size_t(got));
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
