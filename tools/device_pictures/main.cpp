// device_pictures: draws the schematic picture of every external device and the "no picture"
// picture, and writes them as JPEG files into the folder given (the build's JPG/ folder).
#include "drawing/fonts.h"
#include "files/save_file.h"
#include "drawing/device_schematics.h"
#include "model/resources/devices.h"
#include "drawing/jpeg_file.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace {
bool Write(const QString& folder, const char* name, const QImage& image)
{
    QByteArray data;
    QString error;
    if (!EncodeJpeg(image, 90, data, error)) {
        std::fprintf(stderr, "device_pictures: %s: %s\n", name, qPrintable(error));
        return false;
    }
    const QString path = folder + QLatin1Char('/') + QString::fromLatin1(name);
    if (!SaveWholeFile(path, reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()))) {
        std::fprintf(stderr, "device_pictures: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    // Drawing needs no display.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Usage: device_pictures FOLDER\n");
        return 2;
    }
    InstallFontSubstitutes();
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "device_pictures: cannot make %s\n", argv[1]);
        return 1;
    }
    bool ok = true;
    for (const DeviceInfo& d : Devices())
        ok = Write(folder, d.picture, DrawSchematic(d)) && ok;
    ok = Write(folder, NoImagePicture, DrawNoImage()) && ok;
    return ok ? 0 : 1;
}
