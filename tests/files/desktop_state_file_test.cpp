/*
 * Tests the desktop file TOLMERA.DSK. BuildDeskImage and ParseDeskImage convert between its fields
 * and bytes, SaveDesktop writes it into a folder, and LoadDesktop reads it back and answers
 * through three callbacks. As the tests check it, the layout is a 22-byte signature and one more
 * byte, then a little-endian 32-bit total length at 23, port at 27, board at 28, a 32-bit name
 * length at 29, and the name bytes from 33. Recorder captures the callbacks in order, so each test
 * checks both the call sequence and the restored mode name. Other tests cover damaged fields,
 * failed saves, non-regular files at the file's path, and names stored in code page 936 or UTF-8.
 */
#include "files/desktop_state_file.h"

#include "files/gbk.h"
#include "support/save_failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// Assembles four bytes, least significant first, as the image stores its lengths; the bytes 0x21,
// 0, 0, 0 give 33.
int32_t Int32At(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Inverse of Int32At: writing -1 gives four 0xFF bytes, which Int32At reads back as -1.
void PutInt32(uint8_t* p, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(uint32_t(v) >> (8 * i));
}

// An unreadable file gives an empty array, which the size checks then see as 0 bytes.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the bytes verbatim, without SaveDesktop, so tests can plant truncated or odd files.
void WriteRaw(const QString& path, const std::vector<uint8_t>& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

// Records what LoadDesktop asked of the program, in order.
struct Recorder {
    std::vector<std::string> calls;
    // Keeps the last name passed to loadMode; one test presets it to prove that loadMode ran even
    // with an empty name.
    QString modeName;
    // The lambdas capture this, so the Recorder must outlive the LoadDesktop call that uses them.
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

// The total length counts the whole image including the header, so the 10-byte name gives 43, and
// an empty name gives the bare 33-byte header.
TEST(DeskFile, ImageLayout)
{
    std::string name = "C:/m/a.MOD";
    std::vector<uint8_t> img = BuildDeskImage(4, 3, name);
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

// From the cases, ports 0 to 4 are kept and anything higher becomes 1, and boards above 7 become
// 0. A name is restored only when its stored length is 0 to 255 and that many bytes follow the
// header. A negative, oversized or cut-short length yields an empty name, not a failed parse.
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
        // The signature bytes stay zero, yet every case must parse, so these fields are read
        // without the signature being checked.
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
            EXPECT_EQ(0, std::memcmp(f->ModeName.data(), img.data() + 33, c.wantName)) << c.what;
        }
    }
}

// Any length below 33 parses to nothing, even 27 or 32, where some fixed fields are already
// present.
TEST(DeskFile, ShorterThanTheHeaderIsNoDesktop)
{
    std::vector<uint8_t> full = BuildDeskImage(3, 2, "x.MOD");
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

// Each test gets a fresh temporary folder, and dsk() is the file that SaveDesktop writes there.
class DesktopFolder : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString dsk() const { return dir.filePath("TOLMERA.DSK"); }
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
};

// The name is stored after ToGbk, so the file is 33 bytes plus the GBK byte count, not the UTF-8
// count. Loading must give back the original QString and call loadMode, then refreshPinView, and
// never noDesktop.
TEST_F(DesktopFolder, SaveThenLoadRestoresPortBoardAndGbkName)
{
    QString name = QStringLiteral("/home/学生/存储器.MOD");
    ASSERT_TRUE(SaveDesktop(dir.path(), 4, 6, name));
    QByteArray disk = ReadAll(dsk());
    QByteArray gbk = ToGbk(name);
    ASSERT_EQ(33 + gbk.size(), disk.size());
    EXPECT_EQ(4, uint8_t(disk[27]));
    EXPECT_EQ(6, uint8_t(disk[28]));
    EXPECT_EQ(gbk, disk.mid(33));
    EXPECT_TRUE(disk.contains(QByteArray("\xB4\xE6\xB4\xA2\xC6\xF7")));

    // Port and board start at values different from the saved ones, so the test sees LoadDesktop
    // overwrite them.
    uint8_t port = 1, board = 0;
    Recorder r;
    LoadDesktop(dir.path(), port, board, r.actions());
    EXPECT_EQ(4, port);
    EXPECT_EQ(6, board);
    EXPECT_EQ(name, r.modeName);
    EXPECT_EQ((std::vector<std::string>{"loadMode", "refreshPinView"}), r.calls);
}

// An empty QString is stored as a zero-length name, and loading still goes through loadMode with
// that empty name.
TEST_F(DesktopFolder, NoModeIsStoredAsEmptyNameAndLoadsTheEmptyMode)
{
    ASSERT_TRUE(SaveDesktop(dir.path(), 1, 0, QString()));
    EXPECT_EQ(33, ReadAll(dsk()).size());
    uint8_t port = 9, board = 9;
    Recorder r;
    r.modeName = "unset";
    LoadDesktop(dir.path(), port, board, r.actions());
    EXPECT_EQ(1, port);
    EXPECT_EQ(0, board);
    EXPECT_EQ(QString(), r.modeName);
    EXPECT_EQ((std::vector<std::string>{"loadMode", "refreshPinView"}), r.calls);
}

// The names are ASCII, so bytes equal characters. The file always holds the whole name, but a name
// of 256 or more bytes loads as empty while the port still comes back.
TEST_F(DesktopFolder, LongNameIsWrittenButNotRestored)
{
    struct Case {
        int bytes;
        bool restored;
    } cases[] = {{255, true}, {256, false}, {300, false}};
    for (const Case& c : cases) {
        QString name = "/" + QString(c.bytes - 1, 'n');
        ASSERT_TRUE(SaveDesktop(dir.path(), 2, 1, name));
        EXPECT_EQ(33 + c.bytes, ReadAll(dsk()).size());
        uint8_t port = 0, board = 0;
        Recorder r;
        LoadDesktop(dir.path(), port, board, r.actions());
        EXPECT_EQ(c.restored ? name : QString(), r.modeName) << c.bytes;
        EXPECT_EQ(2, port);
    }
}

// With no file or fewer than 33 bytes, LoadDesktop must call only noDesktop and leave port and
// board as passed in.
TEST_F(DesktopFolder, MissingOrTooShortFileKeepsPortAndBoard)
{
    struct Case {
        const char* what;
        int size; // -1: no file
    } cases[] = {{"missing", -1}, {"empty", 0}, {"32 bytes", 32}};
    for (const Case& c : cases) {
        QFile::remove(dsk());
        if (c.size >= 0) {
            // The image carries port 3 and board 5, so a truncated file parsed by mistake would
            // show up in port and board.
            std::vector<uint8_t> img = BuildDeskImage(3, 5, "");
            img.resize(size_t(c.size));
            WriteRaw(dsk(), img);
        }
        uint8_t port = 1, board = 0;
        Recorder r;
        LoadDesktop(dir.path(), port, board, r.actions());
        EXPECT_EQ(1, port) << c.what;
        EXPECT_EQ(0, board) << c.what;
        EXPECT_EQ(std::vector<std::string>{"noDesktop"}, r.calls) << c.what;
    }
}

// Under FileSizeLimit(100), the 233-byte replacement (33 plus 200) must fail. The earlier file
// must then stay byte for byte, with no temporary left beside it.
TEST_F(DesktopFolder, FailedSaveLeavesThePreviousFileWhole)
{
    ASSERT_TRUE(SaveDesktop(dir.path(), 3, 2, QString(200, 'a')));
    QByteArray old = ReadAll(dsk());
    {
        FileSizeLimit limit(100);
        EXPECT_FALSE(SaveDesktop(dir.path(), 1, 0, QString(200, 'b')));
    }
    EXPECT_EQ(old, ReadAll(dsk()));
    EXPECT_EQ(QStringList{"TOLMERA.DSK"}, QDir(dir.path()).entryList(QDir::Files | QDir::Hidden));

    // A folder in the file's place stays a folder.
    QTemporaryDir other;
    // SaveDesktop must fail rather than remove or replace a folder at the file's path.
    ASSERT_TRUE(QDir(other.path()).mkdir("TOLMERA.DSK"));
    EXPECT_FALSE(SaveDesktop(other.path(), 1, 0, "x"));
    EXPECT_TRUE(QFileInfo(other.filePath("TOLMERA.DSK")).isDir());
}

// A FIFO, a device or a folder named TOLMERA.DSK is no desktop file: reading it must neither
// hang the start (a FIFO waits for a writer) nor take endless zeros as the fields.
TEST_F(DesktopFolder, OnlyARegularFileIsRead)
{
    enum Kind { Fifo, Device, Folder };
    struct Case {
        const char* what;
        Kind kind;
    } cases[] = {{"FIFO", Fifo}, {"link to /dev/zero", Device}, {"folder", Folder}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir here;
        const QString name = here.filePath("TOLMERA.DSK");
        const QByteArray bytes = QFile::encodeName(name);
        switch (c.kind) {
        case Fifo: ASSERT_EQ(0, mkfifo(bytes.constData(), 0600)); break;
        // The name resolves to a character device through a link, and the expected result is still
        // noDesktop.
        case Device: ASSERT_EQ(0, symlink("/dev/zero", bytes.constData())); break;
        case Folder: ASSERT_TRUE(QDir(here.path()).mkdir("TOLMERA.DSK")); break;
        }
        uint8_t port = 3, board = 4;
        Recorder r;
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        // LoadDesktop runs on its own thread, so a hang shows up as a five-second timeout instead
        // of stopping the test; the promise is set only when the call returns.
        std::thread reader([&] {
            LoadDesktop(here.path(), port, board, r.actions());
            done.set_value();
        });
        const bool inTime = finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        if (!inTime) {
            // Let a reader stuck on the FIFO go, so the test can end and say so.
            const int w = open(bytes.constData(), O_WRONLY | O_NONBLOCK);
            if (w >= 0)
                close(w);
        }
        // The join comes after the unblocking attempt, so the test ends even when the read hung,
        // and the checks below still report the hang.
        reader.join();
        EXPECT_TRUE(inTime) << "reading the desktop file hung";
        EXPECT_EQ(std::vector<std::string>{"noDesktop"}, r.calls);
        EXPECT_EQ(3, port);
        EXPECT_EQ(4, board);
    }
}

// Code page 936 cannot hold every name a Linux user may give a mode file. Such a name is stored
// as UTF-8, and the next start takes the reading that names the file.
TEST_F(DesktopFolder, ModeNamesCodePage936CannotHoldComeBack)
{
    // storedAsGbk marks names that ToGbk can hold; the others must be stored as UTF-8 bytes, and
    // no stored name may contain '?'.
    struct Case {
        const char* what;
        QString leaf;
        bool storedAsGbk;
    } cases[] = {
        {"Chinese", QStringLiteral("存储器.MOD"), true},
        {"ASCII", QStringLiteral("lab 1.MOD"), true},
        {"Cyrillic, which code page 936 holds", QStringLiteral("опыт.MOD"), true},
        {"an emoji", QStringLiteral("实验😀.MOD"), false},
        {"Korean", QStringLiteral("실험.MOD"), false},
        {"Thai", QStringLiteral("ทดลอง.MOD"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = dir.filePath(c.leaf);
        // The mode file exists before saving, so the first load can find the name on disk.
        WriteRaw(name, {1, 2, 3});
        ASSERT_TRUE(SaveDesktop(dir.path(), 2, 1, name));
        const QByteArray stored = ReadAll(dsk()).mid(33);
        EXPECT_EQ(c.storedAsGbk ? ToGbk(name) : name.toUtf8(), stored);
        EXPECT_FALSE(stored.contains('?'));

        uint8_t port = 1, board = 0;
        Recorder r;
        LoadDesktop(dir.path(), port, board, r.actions());
        EXPECT_EQ(name, r.modeName);

        // Once the file is gone the warning still names it readably.
        QFile::remove(name);
        Recorder gone;
        LoadDesktop(dir.path(), port, board, gone.actions());
        EXPECT_EQ(name, gone.modeName);
    }
}

// Bytes that read as text both ways: the reading that names an existing file wins.
TEST_F(DesktopFolder, TheReadingThatNamesAnExistingFileWins)
{
    // "éè" in UTF-8 (C3 A9 C3 A8) is also well-formed code page 936: two Chinese characters.
    const QByteArray bytes = QByteArray("/") + QByteArray("\xC3\xA9\xC3\xA8.MOD");
    // The cases can tell the readings apart only if the bytes read differently in each encoding
    // and round-trip through ToGbk.
    const QString asGbk = FromGbk(bytes), asUtf8 = QString::fromUtf8(bytes);
    ASSERT_NE(asGbk, asUtf8);
    ASSERT_EQ(ToGbk(asGbk), bytes);
    // The stored string is the folder encoded for the file system, followed by the raw name bytes.
    const std::string stored = (QFile::encodeName(dir.path()) + bytes).toStdString();
    const QString gbkPath = dir.path() + asGbk, utf8Path = dir.path() + asUtf8;
    struct Case {
        const char* what;
        bool gbkExists, utf8Exists;
        QString want;
    } cases[] = {
        {"only the code page 936 reading exists", true, false, gbkPath},
        {"only the UTF-8 reading exists", false, true, utf8Path},
        {"both exist: code page 936, as the desktop file always held", true, true, gbkPath},
        {"neither exists: the UTF-8 reading", false, false, utf8Path},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both readings are removed each round, so only this case's files exist.
        QFile::remove(gbkPath);
        QFile::remove(utf8Path);
        if (c.gbkExists)
            WriteRaw(gbkPath, {1});
        if (c.utf8Exists)
            WriteRaw(utf8Path, {1});
        // Per the cases, an existing code page 936 reading wins, then an existing UTF-8 reading,
        // and with neither the UTF-8 reading.
        EXPECT_EQ(c.want, ModeNameFromDesk(stored));
    }
}
