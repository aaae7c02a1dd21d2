/*
 * Reads and writes the desktop file. BuildDeskImage and ParseDeskImage convert between the fields
 * and the bytes on disk, and DeskModeName and ModeNameFromDesk convert the mode name to and from
 * its stored bytes. LoadDesktop and SaveDesktop chain these with the file read and write. On load
 * the port and board are set before the mode is loaded and the pin view is refreshed. A file that
 * cannot be read or parsed sets nothing and runs only noDesktop.
 */
#include "files/desktop_state_file.h"

#include "files/gbk.h"
#include "base/le_bytes.h"
#include "files/read_file.h"
#include "files/save_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

std::vector<uint8_t> BuildDeskImage(uint8_t portNumber, uint8_t boardIndex, const std::string& modeName)
{
    // The header is 33 bytes and the name follows it with no terminator: a 5-byte name makes a
    // 38-byte image with 38 in the length field.
    std::vector<uint8_t> img(DeskHeaderSize + modeName.size());
    std::memcpy(img.data(), DeskFileMagic, DeskMagicLength);
    img[22] = 0x1A;
    PutInt32LE(&img[DeskOffLength], int32_t(img.size()));
    img[DeskOffPort] = portNumber;
    img[DeskOffBoard] = boardIndex;
    PutInt32LE(&img[DeskOffNameLength], int32_t(modeName.size()));
    std::memcpy(img.data() + DeskHeaderSize, modeName.data(), modeName.size());
    return img;
}

std::optional<DeskFields> ParseDeskImage(const uint8_t* data, size_t size)
{
    // Only the port, board and name-length fields and the name itself are read; the magic, the
    // 0x1A byte and the length field are not compared.
    size = std::min<size_t>(size, DeskFileReadLimit);
    if (size < size_t(DeskHeaderSize))
        return std::nullopt;
    DeskFields f;
    f.PortNumber = data[DeskOffPort] > 4 ? 1 : data[DeskOffPort];
    f.BoardIndex = data[DeskOffBoard] > 7 ? 0 : data[DeskOffBoard];
    int32_t n = GetInt32LE(data + DeskOffNameLength);
    // A name that the file does not hold in full is damaged: better no mode than a cut-off path.
    if (n >= 1 && n <= DeskMaxNameBytes && size_t(DeskHeaderSize + n) <= size)
        f.ModeName.assign(reinterpret_cast<const char*>(data + DeskHeaderSize), size_t(n));
    return f;
}

QString DeskFilePath(const QString& programFolder)
{
    return QDir(programFolder).filePath(QString::fromLatin1(DeskFileName));
}

std::optional<DeskFields> ReadDeskFile(const QString& path)
{
    std::optional<QByteArray> bytes = ReadRegularFile(path, DeskFileReadLimit);
    if (!bytes)
        return std::nullopt;
    return ParseDeskImage(reinterpret_cast<const uint8_t*>(bytes->constData()), size_t(bytes->size()));
}

bool WriteDeskFile(const QString& path, const std::vector<uint8_t>& image, QString* reason)
{
    return SaveWholeFile(path, image.data(), image.size(), reason);
}

std::string DeskModeName(const QString& name)
{
    const QByteArray gbk = ToGbk(name);
    // The GBK encoder substitutes characters it cannot hold, so a name that does not decode back
    // to itself is stored as UTF-8 instead.
    if (FromGbk(gbk) == name)
        return gbk.toStdString();
    return name.toUtf8().toStdString();
}

namespace {
// The text when the bytes are a faithful encoding of it, else nothing.
std::optional<QString> cleanReading(const QByteArray& bytes, bool gbk)
{
    const QString text = gbk ? FromGbk(bytes) : QString::fromUtf8(bytes);
    const QByteArray back = gbk ? ToGbk(text) : text.toUtf8();
    if (back != bytes)
        return std::nullopt;
    return text;
}
} // namespace

QString ModeNameFromDesk(const std::string& stored)
{
    const QByteArray bytes = QByteArray::fromStdString(stored);
    const std::optional<QString> gbk = cleanReading(bytes, true);
    const std::optional<QString> utf8 = cleanReading(bytes, false);
    // The code page 936 reading is tried first, so when both readings name existing files, the
    // code page 936 one wins.
    for (const std::optional<QString>& reading : {gbk, utf8})
        if (reading && QFileInfo::exists(*reading))
            return *reading;
    // Neither names a file: well-formed UTF-8 is almost never code page 936 text by accident.
    if (utf8)
        return *utf8;
    // Neither reading round-trips exactly here; the code page 936 decoding is returned anyway.
    return FromGbk(bytes);
}

void LoadDesktop(const QString& programFolder, uint8_t& portNumber, uint8_t& boardIndex,
                 const DesktopActions& actions)
{
    std::optional<DeskFields> f = ReadDeskFile(DeskFilePath(programFolder));
    if (!f) {
        if (actions.noDesktop)
            actions.noDesktop();
        return;
    }
    portNumber = f->PortNumber;
    boardIndex = f->BoardIndex;
    if (actions.loadMode)
        actions.loadMode(ModeNameFromDesk(f->ModeName));
    if (actions.refreshPinView)
        actions.refreshPinView();
}

bool SaveDesktop(const QString& programFolder, uint8_t portNumber, uint8_t boardIndex,
                 const QString& modeFileName, QString* reason)
{
    return WriteDeskFile(DeskFilePath(programFolder),
                         BuildDeskImage(portNumber, boardIndex, DeskModeName(modeFileName)), reason);
}
