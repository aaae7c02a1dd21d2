/*
 * Checks the 775-byte mode-file image. Its layout is a 22-byte title, a 0x1A byte, the size, and
 * three 32-bit little-endian fields (mask, two clock indices), followed by 32 slot records of 23
 * bytes from offset 39. The tests cover a byte-for-byte round trip through disk and how
 * out-of-range clock indices are read. They also cover short or over-long files, and show that a
 * failed save keeps the earlier file.
 */
#include "files/mode_file.h"

#include "support/save_failure.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

// Every byte of every record differs, live Value/Shown included, so a shifted or skipped byte shows.
SlotTable PatternSlots()
{
    // Byte i gets (7i + 3) mod 256, so the first bytes are 3, 10, 17, and because 7 is odd the
    // sequence repeats only after 256 bytes.
    SlotTable t{};
    auto* bytes = reinterpret_cast<uint8_t*>(&t);
    for (size_t i = 0; i < sizeof t; ++i)
        bytes[i] = uint8_t(i * 7 + 3);
    return t;
}

int32_t Int32At(const uint8_t* p)
{
    // The bytes are assembled lowest first in unsigned form, so shifting p[3] by 24 stays defined
    // before the cast back to signed; FF FF FF FF gives -1.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ModeFile, ImageLayout)
{
    SlotTable table = PatternSlots();
    ModeImage img = BuildModeImage(0x12345678, 4, 9, table);

    EXPECT_EQ(0, std::memcmp(img.data(), "Trel VESKARO Mode File", 22));
    EXPECT_EQ(0x1A, img[22]);
    EXPECT_EQ(775, Int32At(&img[23]));
    EXPECT_EQ(0x12345678, Int32At(&img[27]));
    EXPECT_EQ(4, Int32At(&img[31]));
    EXPECT_EQ(9, Int32At(&img[35]));
    // Slot 1 starts at offset 39, and slot 32 sits 31 records later at 39 + 23*31 = 752, so the
    // image ends exactly at 775.
    EXPECT_EQ(0, std::memcmp(&img[39], &table[1], 23));
    EXPECT_EQ(0, std::memcmp(&img[39 + 23 * 31], &table[32], 23));
    // No item selected is stored as -1.
    EXPECT_EQ(-1, Int32At(&BuildModeImage(0, -1, 0, table)[31]));
}

TEST(ModeFile, SavedFileRoundTripsByteForByte)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString path = dir.filePath("a.MOD");
    SlotTable table = PatternSlots();
    // Distinct live value and shown bytes prove that these fields are written and read back rather
    // than reset.
    table[3].value = 0x5A;
    table[3].shown = 0xA5;
    ModeImage img = BuildModeImage(-2, 0, 7, table);

    ASSERT_TRUE(WriteModeFile(path, img));
    QByteArray disk = ReadAll(path);
    ASSERT_EQ(775, disk.size());
    EXPECT_EQ(0, std::memcmp(disk.constData(), img.data(), 775));

    ModeFields f;
    ASSERT_TRUE(ReadModeFile(path, f));
    EXPECT_EQ(-2, f.DeviceMask);
    EXPECT_EQ(0, f.Clock0);
    EXPECT_EQ(7, f.Clock1);
    EXPECT_EQ(0, std::memcmp(&f.Slots, &table, sizeof table));
    EXPECT_EQ(0x5A, f.Slots[3].value);
    EXPECT_EQ(0xA5, f.Slots[3].shown);
    EXPECT_EQ(img, BuildModeImage(f.DeviceMask, f.Clock0, f.Clock1, f.Slots));
}

TEST(ModeFile, ClockIndexOutsideTheTableSelectsNoItem)
{
    struct Case {
        int32_t stored;
        int32_t shown;
    } cases[] = {{0, 0}, {4, 4}, {9, 9}, {10, -1}, {-1, -1}, {255, -1}, {INT_MIN, -1}, {INT_MAX, -1}};
    for (const Case& c : cases) {
        ModeImage img = BuildModeImage(0, c.stored, c.stored, SlotTable{});
        ModeFields f;
        ReadModeImage(img.data(), img.size(), f);
        EXPECT_EQ(c.shown, f.Clock0) << c.stored;
        EXPECT_EQ(c.shown, f.Clock1) << c.stored;
    }
}

// A short file gives the fields it holds in full; everything else keeps the reset values the
// loader starts from. Each prefix is copied to a buffer of exactly its size, so a read past the
// end is caught by the address sanitizer.
TEST(ModeFile, ShortFileTakesOnlyWholeFields)
{
    SlotTable stored = PatternSlots();
    ModeImage full = BuildModeImage(0x0F, 5, 6, stored);

    ModeFields reset;
    InitSlots(reset.Slots);
    reset.DeviceMask = 0;
    // The reset values differ from the full image's (0 against 0x0F, 2 against 5 and 6), so each
    // check can tell whether a field was taken from the file.
    reset.Clock0 = reset.Clock1 = 2;

    struct Case {
        size_t size;
        bool mask, clk0, clk1;
        // A field is taken only when all four of its bytes are present: 30 bytes give no mask
        // while 31 do. A slot needs all 23 of its bytes: 39+22 gives none, 39+23 gives one, and
        // 39+23*5+10 gives five.
        int wholeSlots;
    } cases[] = {
        {0, false, false, false, 0},    {27, false, false, false, 0}, {30, false, false, false, 0},
        {31, true, false, false, 0},    {34, true, false, false, 0},  {35, true, true, false, 0},
        {39, true, true, true, 0},      {39 + 22, true, true, true, 0}, {39 + 23, true, true, true, 1},
        {39 + 23 * 5 + 10, true, true, true, 5}, {774, true, true, true, 31}, {775, true, true, true, 32},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> prefix(full.begin(), full.begin() + c.size);
        ModeFields f = reset;
        ReadModeImage(prefix.data(), prefix.size(), f);
        EXPECT_EQ(c.mask ? 0x0F : 0, f.DeviceMask) << c.size;
        EXPECT_EQ(c.clk0 ? 5 : 2, f.Clock0) << c.size;
        EXPECT_EQ(c.clk1 ? 6 : 2, f.Clock1) << c.size;
        for (int n = 1; n <= SlotCount; ++n) {
            const PeriphSlot& want = n <= c.wholeSlots ? stored[n] : reset.Slots[n];
            EXPECT_EQ(0, std::memcmp(&want, &f.Slots[n], 23)) << "size " << c.size << " slot " << n;
        }
    }
}

TEST(ModeFile, ReadsAtMost4096BytesAndIgnoresTheRest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString path = dir.filePath("long.MOD");
    ModeImage img = BuildModeImage(3, 1, 2, PatternSlots());
    QByteArray bytes(reinterpret_cast<const char*>(img.data()), 775);
    // The 775-byte image is followed by 10000 filler bytes, so the file passes the 4096-byte read
    // limit. Only the image part may shape the fields.
    bytes.append(QByteArray(10000, '\xEE'));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();

    ModeFields f;
    ASSERT_TRUE(ReadModeFile(path, f));
    EXPECT_EQ(img, BuildModeImage(f.DeviceMask, f.Clock0, f.Clock1, f.Slots));
}

TEST(ModeFile, UnreadableFileLeavesFieldsAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ModeFields f;
    f.DeviceMask = 77;
    EXPECT_FALSE(ReadModeFile(dir.filePath("none.MOD"), f));
    // Reading the folder itself fails as well, and neither failure touches DeviceMask.
    EXPECT_FALSE(ReadModeFile(dir.path(), f)); // a folder
    EXPECT_EQ(77, f.DeviceMask);
}

TEST(ModeFile, FailedSaveLeavesThePreviousFileWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString path = dir.filePath("keep.MOD");
    ModeImage old = BuildModeImage(1, 1, 1, PatternSlots());
    ASSERT_TRUE(WriteModeFile(path, old));
    ModeImage next = BuildModeImage(2, 2, 2, SlotTable{});

    {
        // The disk "fills up" half-way through the new image.
        FileSizeLimit limit(400);
        EXPECT_FALSE(WriteModeFile(path, next));
    }
    QByteArray disk = ReadAll(path);
    ASSERT_EQ(775, disk.size());
    EXPECT_EQ(0, std::memcmp(disk.constData(), old.data(), 775));
    // No temporary is left beside it.
    EXPECT_EQ(QStringList{"keep.MOD"}, QDir(dir.path()).entryList(QDir::Files | QDir::Hidden));

    // A folder where the file should be, or a missing folder: nothing is written.
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub.MOD"));
    EXPECT_FALSE(WriteModeFile(dir.filePath("sub.MOD"), next));
    EXPECT_TRUE(QFileInfo(dir.filePath("sub.MOD")).isDir());
    EXPECT_FALSE(WriteModeFile(dir.filePath("nowhere/x.MOD"), next));
}
