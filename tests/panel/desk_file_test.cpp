/*
 * Tests the desktop file that stores a serial port, a board index and a mode file name.
 * BuildDeskImage and ParseDeskImage are tested as pure byte conversions, then SaveDesktop and
 * LoadDesktop against a real temporary folder. The image is a 33-byte header followed by the name
 * bytes, with integers stored little-endian. The header holds a 22-byte signature, 0x1A, the total
 * size, a port byte, a board byte and the name length. LoadDesktop reports its outcome only
 * through the three callbacks a Recorder supplies, so the tests check the restored values and the
 * order of those calls.
 */
#include "shell/desk_file.h"

#include "common/gbk.h"
#include "save_failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Each byte is widened to unsigned before shifting so the top byte can reach bit 31 without signed
// overflow; FF FF FF FF reads back as -1.
int32_t Int32At(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Writes the low byte first through an unsigned cast, so a negative length such as -1 lands in the
// image as FF FF FF FF.
void PutInt32(uint8_t* p, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(uint32_t(v) >> (8 * i));
}

// A missing or unreadable file yields an empty array, which the tests then see as size 0.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// On failure the ASSERT returns only from this helper; the calling test goes on without the file.
void WriteRaw(const QString& path, const std::vector<uint8_t>& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

// Records what LoadDesktop asked of the program, in order.
struct Recorder {
    std::vector<std::string> calls;
    QString modeName;
    // The callbacks are given in the order no desktop, load mode, refresh pin view, and they
    // capture this, so the Recorder must outlive the returned actions.
    DesktopActions actions()
    {
        return {[this] { calls.push_back("noDesktop"); },
                [this](const QString& n) {
                    calls.push_back("loadMode");
                    modeName = n;
                },
                [this] { calls.push_back("refreshPinView"); }};
    }
};

} // namespace

TEST(DeskFile, ImageLayout)
{
    std::string name = "C:/m/a.MOD";
    std::vector<uint8_t> img = BuildDeskImage(4, 3, name);
    // The 10-byte name gives 33 + 10 = 43 bytes, and the size field at offset 23 holds that same
    // 43.
    ASSERT_EQ(33 + name.size(), img.size());
    EXPECT_EQ(0, std::memcmp(img.data(), "Trel VESKARO Desk File", 22));
    EXPECT_EQ(0x1A, img[22]);
    EXPECT_EQ(int32_t(33 + name.size()), Int32At(&img[23]));
    EXPECT_EQ(4, img[27]);
    EXPECT_EQ(3, img[28]);
    EXPECT_EQ(int32_t(name.size()), Int32At(&img[29]));
    EXPECT_EQ(name, std::string(img.begin() + 33, img.end()));

    std::vector<uint8_t> empty = BuildDeskImage(1, 0, "");
    EXPECT_EQ(33u, empty.size());
    EXPECT_EQ(33, Int32At(&empty[23]));
    EXPECT_EQ(0, Int32At(&empty[29]));
}

// Bytes before offset 27 stay zero, signature included, and every case is still expected to parse.
// In the expectations a port of 0 to 4 is kept and a larger one becomes 1, a board of 0 to 7 is
// kept and a larger one becomes 0. A name is kept only when its stored length is 0 to 255 and that
// many bytes follow the header.
TEST(DeskFile, FallBacksForDamagedFields)
{
    struct Case {
        const char* what;
        uint8_t port, board;
        int32_t n;     // stored name length
        size_t bytes;  // name bytes actually present
        uint8_t wantPort, wantBoard;
        size_t wantName; // bytes of name restored
    } cases[] = {
        {"plain", 2, 5, 6, 6, 2, 5, 6},
        {"port 4", 4, 0, 0, 0, 4, 0, 0},
        {"port 5", 5, 0, 0, 0, 1, 0, 0},
        {"port 255", 255, 0, 0, 0, 1, 0, 0},
        {"port 0 kept", 0, 0, 0, 0, 0, 0, 0},
        {"board 7", 1, 7, 0, 0, 1, 7, 0},
        {"board 8", 1, 8, 0, 0, 1, 0, 0},
        {"board 255", 1, 255, 0, 0, 1, 0, 0},
        {"name 255", 1, 0, 255, 255, 1, 0, 255},
        {"name 256", 1, 0, 256, 256, 1, 0, 0},
        {"name 1", 1, 0, 1, 1, 1, 0, 1},
        {"name -1", 1, 0, -1, 4, 1, 0, 0},
        {"name huge", 1, 0, 0x7FFFFFFF, 4, 1, 0, 0},
        {"name cut short", 1, 0, 20, 10, 1, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> img(33 + c.bytes);
        img[27] = c.port;
        img[28] = c.board;
        PutInt32(&img[29], c.n);
        for (size_t i = 0; i < c.bytes; ++i)
            img[33 + i] = uint8_t('a' + i % 26);
        std::optional<DeskFields> f = ParseDeskImage(img.data(), img.size());
        ASSERT_TRUE(f) << c.what;
        EXPECT_EQ(c.wantPort, f->PortNumber) << c.what;
        EXPECT_EQ(c.wantBoard, f->BoardIndex) << c.what;
        EXPECT_EQ(c.wantName, f->ModeName.size()) << c.what;
        if (c.wantName) {
            // The restored name must be exactly the bytes that follow the header.
            EXPECT_EQ(0, std::memcmp(f->ModeName.data(), img.data() + 33, c.wantName)) << c.what;
        }
    }
}

TEST(DeskFile, ShorterThanTheHeaderIsNoDesktop)
{
    std::vector<uint8_t> full = BuildDeskImage(3, 2, "x.MOD");
    // These prefixes are cut from a valid image, so only their length can make them fail.
    for (size_t size : {size_t(0), size_t(27), size_t(32)}) {
        std::vector<uint8_t> prefix(full.begin(), full.begin() + size);
        EXPECT_FALSE(ParseDeskImage(prefix.data(), prefix.size())) << size;
    }
    // 33 bytes hold every fixed field; the name is then missing.
    std::vector<uint8_t> header(full.begin(), full.begin() + 33);
    std::optional<DeskFields> f = ParseDeskImage(header.data(), header.size());
    ASSERT_TRUE(f);
    EXPECT_EQ(3, f->PortNumber);
    EXPECT_EQ(2, f->BoardIndex);
    EXPECT_TRUE(f->ModeName.empty());
}

class DesktopFolder : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString dsk() const { return dir.filePath("TOLMERA.DSK"); }
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
};

TEST_F(DesktopFolder, SaveThenLoadRestoresPortBoardAndGbkName)
{
    QString name = QStringLiteral("/home/学生/存储器.MOD");
    // The name is stored in GBK, so the file length follows its GBK byte count, not its character
    // count.
    ASSERT_TRUE(SaveDesktop(dir.path(), 4, 6, name));
    QByteArray disk = ReadAll(dsk());
    QByteArray gbk = ToGbk(name);
    ASSERT_EQ(33 + gbk.size(), disk.size());
    EXPECT_EQ(4, uint8_t(disk[27]));
    EXPECT_EQ(6, uint8_t(disk[28]));
    EXPECT_EQ(gbk, disk.mid(33));
    EXPECT_TRUE(disk.contains(QByteArray("\xB4\xE6\xB4\xA2\xC6\xF7")));

    // These start values differ from the saved ones so the test can see LoadDesktop overwrite them
    // through the references.
    uint8_t port = 1, board = 0;
    Recorder r;
    LoadDesktop(dir.path(), port, board, r.actions());
    EXPECT_EQ(4, port);
    EXPECT_EQ(6, board);
    EXPECT_EQ(name, r.modeName);
    EXPECT_EQ((std::vector<std::string>{"loadMode", "refreshPinView"}), r.calls);
}

TEST_F(DesktopFolder, NoModeIsStoredAsEmptyNameAndLoadsTheEmptyMode)
{
    ASSERT_TRUE(SaveDesktop(dir.path(), 1, 0, QString()));
    EXPECT_EQ(33, ReadAll(dsk()).size());
    // The start values 9, 9 and "unset" show that an empty-name file still writes 1, 0 and an
    // empty name.
    uint8_t port = 9, board = 9;
    Recorder r;
    r.modeName = "unset";
    LoadDesktop(dir.path(), port, board, r.actions());
    EXPECT_EQ(1, port);
    EXPECT_EQ(0, board);
    EXPECT_EQ(QString(), r.modeName);
    EXPECT_EQ((std::vector<std::string>{"loadMode", "refreshPinView"}), r.calls);
}

TEST_F(DesktopFolder, LongNameIsWrittenButNotRestored)
{
    struct Case {
        int bytes;
        bool restored;
    } cases[] = {{255, true}, {256, false}, {300, false}};
    for (const Case& c : cases) {
        // Pure ASCII, so the byte count equals the character count: a slash plus 255 letters is a
        // 256-byte name.
        QString name = "/" + QString(c.bytes - 1, 'n');
        ASSERT_TRUE(SaveDesktop(dir.path(), 2, 1, name));
        EXPECT_EQ(33 + c.bytes, ReadAll(dsk()).size());
        uint8_t port = 0, board = 0;
        Recorder r;
        LoadDesktop(dir.path(), port, board, r.actions());
        // A name over 255 bytes is saved in full but loads as empty, while the port is still
        // restored.
        EXPECT_EQ(c.restored ? name : QString(), r.modeName) << c.bytes;
        EXPECT_EQ(2, port);
    }
}

TEST_F(DesktopFolder, MissingOrTooShortFileKeepsPortAndBoard)
{
    struct Case {
        const char* what;
        int size; // -1: no file
    } cases[] = {{"missing", -1}, {"empty", 0}, {"32 bytes", 32}};
    for (const Case& c : cases) {
        QFile::remove(dsk());
        if (c.size >= 0) {
            std::vector<uint8_t> img = BuildDeskImage(3, 5, "");
            img.resize(size_t(c.size));
            WriteRaw(dsk(), img);
        }
        uint8_t port = 1, board = 0;
        Recorder r;
        LoadDesktop(dir.path(), port, board, r.actions());
        EXPECT_EQ(1, port) << c.what;
        EXPECT_EQ(0, board) << c.what;
        // With no usable file only the no-desktop callback runs, and port and board keep the
        // caller's values.
        EXPECT_EQ(std::vector<std::string>{"noDesktop"}, r.calls) << c.what;
    }
}

TEST_F(DesktopFolder, FailedSaveLeavesThePreviousFileWhole)
{
    ASSERT_TRUE(SaveDesktop(dir.path(), 3, 2, QString(200, 'a')));
    QByteArray old = ReadAll(dsk());
    {
        // Within this scope the 233-byte image exceeds the 100-byte limit, so the save must fail.
        // The limit lifts before the file is read back.
        FileSizeLimit limit(100);
        EXPECT_FALSE(SaveDesktop(dir.path(), 1, 0, QString(200, 'b')));
    }
    EXPECT_EQ(old, ReadAll(dsk()));
    // Hidden files are listed as well, so any temporary file left behind by the failed save would
    // show here.
    EXPECT_EQ(QStringList{"TOLMERA.DSK"}, QDir(dir.path()).entryList(QDir::Files | QDir::Hidden));

    // A folder in the file's place stays a folder.
    QTemporaryDir other;
    ASSERT_TRUE(QDir(other.path()).mkdir("TOLMERA.DSK"));
    // When a folder already has the file's name, the save fails without removing that folder.
    EXPECT_FALSE(SaveDesktop(other.path(), 1, 0, "x"));
    EXPECT_TRUE(QFileInfo(other.filePath("TOLMERA.DSK")).isDir());
}
