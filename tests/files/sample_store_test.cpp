/*
 * Tests the logic-analyser sample store and its .LA file form: group start values, flag-based
 * choice of names and colours, sample reads bounded by the count, GBK name limits, the backup
 * copy, row heights, save/load round trips, size checks, clamping of hostile fields, failed saves,
 * a settings block inside the header, and read-error messages. Most tests use the LAStore fixture,
 * which resets its Capture before and after each test and owns a temporary folder. Image turns a
 * capture into its exact file bytes, so whole stores are compared with ==. The LASettings tests
 * build their own Captures and pass images through StoreFromLAImage without touching the disk.
 */
#include "files/gbk.h"
#include "files/la_file.h"
#include "files/read_error_text.h"
#include "model/analyser/sample_store.h"

#include "support/save_failure.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <vector>
#include <sys/stat.h>

namespace {

// Serialises the capture into a buffer of exactly LAFileSize bytes, the same bytes SaveLAFile
// writes, so two stores can be compared byte for byte.
std::vector<uint8_t> Image(const Capture& capture)
{
    std::vector<uint8_t> v(LAFileSize);
    StoreToLAImage(capture, v.data());
    return v;
}

// An unreadable or missing file yields an empty array, so a comparison with real contents then
// fails instead of throwing.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Only a complete write counts as success; a short write returns false and the caller's ASSERT
// stops the case.
bool WriteAll(const QString& path, const std::vector<uint8_t>& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) &&
           f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) == qint64(bytes.size());
}

// Fresh store per test; the random fill makes every byte of every block differ from its start value.
class LAStore : public ::testing::Test {
protected:
    Capture capture;

    // Tests also call SetUp mid-test to reset the store between cases, so the sample area is
    // cleared explicitly here.
    void SetUp() override
    {
        InitLAGroups(capture);
        std::memset(capture.samples, 0, sizeof capture.samples);
    }
    void TearDown() override { SetUp(); }

    // mt19937 gives the same sequence for a seed on every platform, so a seed fixes the whole
    // image.
    void FillRandom(uint32_t seed)
    {
        std::mt19937 rng(seed);
        for (auto& b : capture.samples)
            b = uint8_t(rng());
        for (auto& b : capture.header)
            b = uint8_t(rng());
        for (auto& g : capture.groups) {
            // Flags and bus stay 0 or 1, the unit stays 0..39 and the height is derived from them,
            // keeping every field in the range the loader accepts so the reloaded image can equal
            // the saved one.
            g.flagA = uint8_t(rng() & 1);
            g.bus = uint8_t(rng() & 1);
            g.rowUnit = int32_t(rng() % 40);
            g.rowHeight = ComputeRowHeight(g.rowUnit, g.bus);
            g.colour = int32_t(rng() & 0xFFFFFF);
        }
        capture.groups[0].flagA = 0; // renaming shows in a group with clear flags
        // A two-character Chinese name is four GBK bytes, so the round trip also checks that the
        // name is re-encoded correctly.
        SetChannelName(capture, 0, 3, QStringLiteral("时钟"));
        // Below the 32768 maximum, so a count that is silently reset would show up in the
        // comparison.
        capture.sampleCount = 12345;
    }

    QTemporaryDir dir;
    // Files go into the QTemporaryDir, which deletes them when the fixture is destroyed.
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

TEST_F(LAStore, StartValuesOfTheGroups)
{
    const char* colours[] = {"0000FF", "000080", "00FFFF", "008000", "FF0000", "800080", "008080", "FFFFFF"};
    for (int ch = 0; ch < 8; ++ch) {
        EXPECT_EQ(ChannelName(capture, 0, ch), QStringLiteral("LA.%1").arg(ch));
        EXPECT_EQ(ChannelColour(capture, 0, ch), int32_t(std::stoul(colours[ch], nullptr, 16))) << ch;
        EXPECT_EQ(ChannelName(capture, 1, ch), QStringLiteral("Backup.%1").arg(ch));
        EXPECT_EQ(ChannelColour(capture, 1, ch), 0x00FFFF);
        // Group 0's channel colours differ from its primary labels' 0x0000FF. With both flags
        // clear, the secondary labels are chosen (see SelectionFollowsEitherFlag), and those hold
        // the eight start colours.
        EXPECT_EQ(capture.groups[0].primaryLabels[ch].colour, 0x0000FF);
        EXPECT_EQ(capture.groups[1].secondaryLabels[ch].inUse, 0);
    }
    struct Row { int g; const char* name; int32_t colour; uint8_t bus; int32_t unit, top, height; };
    const Row rows[] = {
        {0, "LA", 0x0000FF, 0, 15, 25, 166},
        {1, "Backup", 0x00FFFF, 1, 15, 25, 25},
        {2, "", 0, 0, 0, 0, 166},
        {5, "", 0, 0, 0, 0, 166},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.g);
        EXPECT_EQ(GroupName(capture, r.g), QString::fromLatin1(r.name));
        EXPECT_EQ(GroupColour(capture, r.g), r.colour);
        EXPECT_EQ(capture.groups[r.g].bus, r.bus);
        EXPECT_EQ(capture.groups[r.g].rowUnit, r.unit);
        EXPECT_EQ(capture.groups[r.g].rowTop, r.top);
        EXPECT_EQ(capture.groups[r.g].rowHeight, r.height);
    }
    // A fresh store reports full pages: 32768 is also the ceiling the loader clamps counts to.
    EXPECT_EQ(capture.sampleCount, 32768);
}

TEST_F(LAStore, SelectionFollowsEitherFlag)
{
    LAGroup& g = capture.groups[3];
    // Names are length-prefixed, so "\x01P" is the one-character name P.
    std::memcpy(g.primaryName, "\x01P", 2);
    std::memcpy(g.secondaryName, "\x01S", 2);
    g.primaryLabels[2].colour = 111;
    g.secondaryLabels[2].colour = 222;
    struct Case { uint8_t a, b; const char* name; int32_t colour; };
    // Any nonzero flagA or flagB picks the primary name and labels. The 7,9 case shows that
    // nonzero values other than 1 count. Only 0,0 falls back to the secondary ones.
    const Case cases[] = {{0, 0, "S", 222}, {1, 0, "P", 111}, {0, 1, "P", 111}, {7, 9, "P", 111}};
    for (const Case& c : cases) {
        g.flagA = c.a;
        g.flagB = c.b;
        EXPECT_EQ(GroupName(capture, 3), QString::fromLatin1(c.name)) << int(c.a) << "," << int(c.b);
        EXPECT_EQ(ChannelColour(capture, 3, 2), c.colour);
    }
}

TEST_F(LAStore, ReadSampleStopsAtTheCount)
{
    // Group g's sample i sits at g * LAPageSize + i, so this is group 2, index 99.
    capture.samples[2 * LAPageSize + 99] = 0x5A;
    capture.sampleCount = 100;
    bool noData = true;
    EXPECT_EQ(ReadSample(capture, 2, 99, noData), 0x5A);
    EXPECT_FALSE(noData);
    for (int g = 0; g < LAPageCount; ++g) {
        // An index equal to the count is past the data on every page. It returns 0 and sets noData
        // even where the buffer holds bytes.
        EXPECT_EQ(ReadSample(capture, g, 100, noData), 0);
        EXPECT_TRUE(noData) << g;
    }
    capture.sampleCount = LAPageSize;
    // With a full page, the last index is still data (zero after SetUp), and noData is cleared.
    // Only LAPageSize itself is out.
    EXPECT_EQ(ReadSample(capture, 5, LAPageSize - 1, noData), 0);
    EXPECT_FALSE(noData);
    ReadSample(capture, 5, LAPageSize, noData);
    EXPECT_TRUE(noData);
}

TEST_F(LAStore, ChannelNamesKeepTenGbkBytesAndWholeCharacters)
{
    struct Case { QString typed, stored; int bytes; };
    // The limit is 10 GBK bytes, never cutting a character: six Chinese characters are 12 bytes
    // and keep five (10). "A" plus five characters is 11 bytes and keeps four (9), because the
    // fifth would need 2 more bytes.
    const Case cases[] = {
        {QStringLiteral("CLK"), QStringLiteral("CLK"), 3},
        {QStringLiteral("ABCDEFGHIJKL"), QStringLiteral("ABCDEFGHIJ"), 10},
        {QStringLiteral("通道名称测试"), QStringLiteral("通道名称测"), 10},
        {QStringLiteral("A通道名称测"), QStringLiteral("A通道名称"), 9},
        {QString(), QString(), 0},
    };
    for (const Case& c : cases) {
        SetChannelName(capture, 0, 5, c.typed);
        EXPECT_EQ(ChannelName(capture, 0, 5), c.stored) << c.typed.toStdString();
        // The first byte of the stored name is its byte length, so it equals the kept GBK byte
        // count.
        EXPECT_EQ(capture.groups[0].secondaryLabels[5].name[0], c.bytes);
    }
    // Writing channel 5 must not disturb its neighbour, which keeps its default name.
    EXPECT_EQ(ChannelName(capture, 0, 4), QStringLiteral("LA.4"));
}

TEST_F(LAStore, BackupCopiesPageNamesAndDisplayMode)
{
    for (uint8_t bus : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(bus));
        // Each bus value starts from a fresh store, so the second pass cannot inherit the first
        // pass's copy.
        SetUp();
        capture.samples[0] = 0x11;
        capture.samples[LAPageSize - 1] = 0x22;
        capture.groups[0].bus = bus;
        capture.groups[1].rowTop = 700;
        capture.groups[1].reserved = 9;
        SetChannelName(capture, 0, 0, QStringLiteral("clk"));
        CopyGroupToBackup(capture, 0);
        // Page 0's samples, including its first and last byte, are copied into page 1.
        EXPECT_EQ(0, std::memcmp(capture.samples, capture.samples + LAPageSize, LAPageSize));
        EXPECT_EQ(capture.groups[1].bus, bus);
        // The height follows the copied bus: group 0's unit 15 gives 25 for bus 1 and 166 for bus
        // 0, matching ComputeRowHeight in RowHeightNeverOverflows.
        EXPECT_EQ(capture.groups[1].rowHeight, bus ? 25 : 166);
        // Group 1's position and reserved field survive the copy; only display mode, names,
        // colours and samples are taken over.
        EXPECT_EQ(capture.groups[1].rowTop, 700);
        EXPECT_EQ(capture.groups[1].reserved, 9);
        // The record holds the copied name; the two groups are told apart where they are shown.
        EXPECT_EQ(ReadShortString(SelectedName(capture, 1), LANameBytes), QStringLiteral("LA"));
        EXPECT_EQ(GroupName(capture, 1), QStringLiteral("备份 LA"));
        EXPECT_EQ(GroupName(capture, 0), QStringLiteral("LA"));
        EXPECT_EQ(ChannelName(capture, 1, 0), QStringLiteral("clk"));
        EXPECT_EQ(ChannelColour(capture, 1, 1), 0x000080);
        EXPECT_EQ(GroupColour(capture, 1), 0x0000FF);
    }
}

// Heights are clamped, not wrapped. Negative units give 0, and INT32_MAX gives LAMaxRowHeight for
// either bus. Bus 2 gives 166 like bus 0, so only bus 1 selects the short height.
TEST_F(LAStore, RowHeightNeverOverflows)
{
    struct Case { int32_t unit; uint8_t bus; int32_t height; };
    const Case cases[] = {
        {15, 1, 25}, {15, 0, 166}, {0, 0, 10}, {-100, 1, 0}, {INT32_MAX, 1, LAMaxRowHeight},
        {INT32_MAX, 0, LAMaxRowHeight}, {INT32_MIN, 0, 0}, {15, 2, 166},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeRowHeight(c.unit, c.bus), c.height) << c.unit << " bus " << int(c.bus);
}

TEST_F(LAStore, SaveAtStartWritesTheHeaderAndCount)
{
    ASSERT_TRUE(SaveLAFile(capture, Path("a.LA")));
    QByteArray f = ReadAll(Path("a.LA"));
    // The file has a fixed length; anything else means the layout changed.
    ASSERT_EQ(f.size(), 198717);
    EXPECT_EQ(uint8_t(f[0]), 0x25);
    EXPECT_EQ(f.mid(1, 36), QByteArray("Logic analyzer TREL file for VESKARO"));
    EXPECT_EQ(uint8_t(f[37]), 0x1A);
    EXPECT_EQ(f.mid(38, 218), QByteArray(218, '\0'));
    // The sample count follows the 256-byte header as four little-endian bytes: 0x00008000 is
    // 32768.
    EXPECT_EQ(f.mid(256, 4), QByteArray("\x00\x80\x00\x00", 4));
    // 280 bytes after the count starts a length-prefixed name: length 2, then "LA".
    EXPECT_EQ(f.mid(260 + 280, 3), QByteArray("\x02LA", 3));
}

TEST_F(LAStore, SaveThenLoadRestoresEveryByte)
{
    FillRandom(7);
    std::vector<uint8_t> before = Image(capture);
    ASSERT_TRUE(SaveLAFile(capture, Path("r.LA")));
    // Resetting between save and load means the load cannot pass by leaving the old contents in
    // place.
    SetUp();
    ASSERT_TRUE(LoadLAFile(capture, Path("r.LA")));
    EXPECT_EQ(Image(capture), before);
    EXPECT_EQ(ChannelName(capture, 0, 3), QStringLiteral("时钟"));
    ASSERT_TRUE(SaveLAFile(capture, Path("again.LA")));
    // A second save of the loaded store reproduces the first file exactly.
    EXPECT_EQ(ReadAll(Path("again.LA")), ReadAll(Path("r.LA")));
}

TEST_F(LAStore, FileSizesOtherThanExactAreRefusedOrCut)
{
    FillRandom(11);
    std::vector<uint8_t> file = Image(capture);
    file[0] = 'Z'; // a foreign header loads and is written back
    SetUp();
    std::vector<uint8_t> start = Image(capture);

    struct Case { const char* name; long size; bool loads; };
    const Case cases[] = {
        {"empty", 0, false}, {"one short", 198716, false}, {"exact", 198717, true}, {"long", 198717 + 5000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::vector<uint8_t> bytes(file);
        // Shortens the image, or pads it with 0xEE bytes that a correct load ignores.
        bytes.resize(size_t(c.size), 0xEE);
        ASSERT_TRUE(WriteAll(Path("f.LA"), bytes));
        EXPECT_EQ(LoadLAFile(capture, Path("f.LA")), c.loads);
        // An accepted long file loads only its first LAFileSize bytes, so the store equals the
        // unpadded image.
        EXPECT_EQ(Image(capture), c.loads ? file : start) << "a refused file leaves the store as it was";
    }
    EXPECT_FALSE(LoadLAFile(capture, Path("missing.LA")));
    EXPECT_EQ(LAReadErrorText(QStringLiteral("/x/y.LA")), QStringLiteral("读文件错:  /x/y.LA"));
}

TEST_F(LAStore, ImageOfExactSizeOnly)
{
    // Heap buffers of exactly the given size, so a read past the end trips AddressSanitizer.
    std::vector<uint8_t> good = Image(capture);
    for (size_t size : {size_t(0), size_t(LAFileSize - 1), size_t(LAFileSize)}) {
        // A zero size still allocates one byte so the pointer is valid; StoreFromLAImage must
        // refuse it by the size alone.
        auto buf = std::make_unique<uint8_t[]>(size ? size : 1);
        std::memcpy(buf.get(), good.data(), size);
        EXPECT_EQ(StoreFromLAImage(capture, buf.get(), size), size == size_t(LAFileSize)) << size;
    }
}

TEST_F(LAStore, HostileFieldsAreClamped)
{
    struct Case { int32_t count, want; };
    // Counts are clamped to 0..32768: negatives and INT32_MIN become 0, and anything above 32768
    // becomes 32768.
    const Case counts[] = {{100, 100}, {0, 0}, {-5, 0}, {INT32_MIN, 0}, {32768, 32768}, {32769, 32768}, {INT32_MAX, 32768}};
    for (const Case& c : counts) {
        std::vector<uint8_t> img = Image(capture);
        std::memcpy(&img[LAFileCountOffset], &c.count, 4);
        LAGroup* g = reinterpret_cast<LAGroup*>(&img[LAFileGroupsOffset]);
        // Name length bytes above the 10-byte limit, row fields at the int32 extremes, and a huge
        // rowTop, all written straight into the image's group records.
        g[0].secondaryLabels[1].name[0] = 0xFF;
        g[0].secondaryName[0] = 200;
        g[2].primaryName[0] = 11;
        g[1].rowUnit = INT32_MAX;
        g[1].rowHeight = INT32_MIN;
        g[4].rowHeight = INT32_MAX;
        g[4].rowTop = INT32_MAX;
        ASSERT_TRUE(StoreFromLAImage(capture, img.data(), img.size()));
        EXPECT_EQ(capture.sampleCount, c.want) << c.count;
        bool noData = false;
        // Reading at the clamped count always reports no data, so no count lets reads run past the
        // pages.
        ReadSample(capture, 0, c.want, noData);
        EXPECT_TRUE(noData);
    }
    // These checks see the last loop pass's load; every pass wrote the same group fields.
    EXPECT_EQ(capture.groups[0].secondaryLabels[1].name[0], 10);
    EXPECT_EQ(ChannelName(capture, 0, 1).size(), 10);
    EXPECT_EQ(capture.groups[0].secondaryName[0], 10);
    EXPECT_EQ(capture.groups[2].primaryName[0], 10);
    EXPECT_EQ(capture.groups[1].rowUnit, LAMaxRowUnit);
    EXPECT_EQ(capture.groups[1].rowHeight, 0);
    EXPECT_EQ(capture.groups[4].rowHeight, LAMaxRowHeight);
    EXPECT_LE(capture.groups[4].rowTop, LAPageCount * LAMaxRowHeight);
    // Six clamped rows still add up inside 32 bits.
    int64_t total = 0;
    // Summed in 64 bits so the check itself cannot overflow.
    for (const LAGroup& gr : capture.groups)
        total += int64_t(gr.rowTop) + gr.rowHeight;
    EXPECT_LT(total, INT32_MAX);
}

TEST_F(LAStore, FailedSaveKeepsTheOldFile)
{
    EXPECT_FALSE(SaveLAFile(capture, Path("no/such/dir/x.LA")));
    // A folder the user may read but not write (as root, the tests' thread writes as "nobody").
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_TRUE(SaveLAFile(capture, Path("keep.LA")));
    const QByteArray old = ReadAll(Path("keep.LA"));
    ASSERT_EQ(chmod(QFile::encodeName(Path("keep.LA")).constData(), 0444), 0);
    // The file becomes read-only and then the folder, so the save can neither overwrite the file
    // nor create a temporary one beside it.
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
    FillRandom(3);
    bool saved = true;
    QString reason;
    {
        // The save runs only while this guard object is in scope.
        AsOrdinaryUser user;
        saved = SaveLAFile(capture, Path("keep.LA"), &reason);
    }
    // Write access is restored before any expectation, so the temporary folder can still be
    // removed when the test ends.
    chmod(QFile::encodeName(dir.path()).constData(), 0755);
    EXPECT_FALSE(saved) << "the save went through a read-only folder and file";
    EXPECT_FALSE(reason.isEmpty()) << "a failed save says why";
    EXPECT_EQ(ReadAll(Path("keep.LA")), old);
    // Exactly one file remains, so the failed save left no partial or temporary file in the
    // folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "something was left in the folder";
}

// The capture's settings ride in header bytes 38..255: written on save, read on load; a file
// without them loads as before (times by the selector), and every other byte stays the layout's.
TEST(LASettings, TravelInTheHeaderAndOldFilesStayAsTheyWere)
{
    auto a = std::make_unique<Capture>();
    InitLAGroups(*a);
    std::vector<uint8_t> old = Image(*a);
    SetCaptureSettings(*a, 6, 0x0F, 0x03, "XXXX0011", 1797330660);
    std::vector<uint8_t> with = Image(*a);
    // Outside LASettingsOffset..LAHeaderSize, the image with settings must equal the image without
    // them.
    for (int i = 0; i < LAFileSize; ++i)
        if (i < LASettingsOffset || i >= LAHeaderSize)
            ASSERT_EQ(with[size_t(i)], old[size_t(i)]) << "byte " << i << " belongs to the layout";
    EXPECT_EQ(std::memcmp(with.data() + LASettingsOffset, LASettingsMarker, 4), 0);

    auto b = std::make_unique<Capture>();
    ASSERT_TRUE(StoreFromLAImage(*b, with.data(), with.size()));
    EXPECT_TRUE(b->settings[0].known);
    EXPECT_EQ(b->settings[0].rateCode, 6);
    // Rate code 6 maps to table index 4 and a 10000 ns period.
    EXPECT_EQ(CaptureRateIndex(*b), 4);
    EXPECT_EQ(CapturePeriodNs(*b), 10000);
    EXPECT_EQ(b->settings[0].triggerMask, 0x0F);
    EXPECT_EQ(b->settings[0].triggerValue, 0x03);
    EXPECT_STREQ(b->settings[0].triggerText, "XXXX0011");
    EXPECT_EQ(b->settings[0].takenAt, 1797330660);
    EXPECT_EQ(Image(*b), with) << "saved again, byte for byte";

    // A file without the block (or with a broken one): settings unknown, the rate left alone,
    // and saved again it stays a file without the block.
    std::vector<uint8_t> broken = with;
    // An unknown rate code makes the whole block count as absent, not half-read.
    broken[LASettingsOffset + 7] = 9; // rate code no table item has
    std::vector<uint8_t> runs = with;
    runs[LASettingsOffset + 6] = 250; // a record longer than the header
    for (const std::vector<uint8_t>* image : {&old, &broken, &runs}) {
        auto c = std::make_unique<Capture>();
        // Settings are preset so the test shows a load clears known, trigger text and time while
        // leaving the rate code.
        SetCaptureSettings(*c, 1, 0xFF, 0xFF, "11111111", 5);
        ASSERT_TRUE(StoreFromLAImage(*c, image->data(), image->size()));
        EXPECT_FALSE(c->settings[0].known);
        EXPECT_EQ(c->settings[0].rateCode, 1);
        EXPECT_STREQ(c->settings[0].triggerText, "XXXXXXXX");
        EXPECT_EQ(c->settings[0].takenAt, 0);
        // Saved again, the image equals its input, so a file without a valid block never gains
        // one.
        EXPECT_EQ(Image(*c), *image);
    }
}

// Each shown group keeps how its samples were taken: the backup copy takes them with its samples,
// a later capture changes group 0's only, and a .LA file carries both groups' settings (and a
// file-opened group's period and source) through a save and a load.
TEST(LASettings, EachGroupKeepsItsOwnThroughBackupSaveAndLoad)
{
    auto a = std::make_unique<Capture>();
    InitLAGroups(*a);
    // Rate code 0 gives 1000 ns. After the copy, group 1 keeps it while code 1 moves group 0 to
    // 100 ns.
    SetCaptureSettings(*a, 0, 0x0F, 0x00, "XXXX0000", 1797330660); // 1 MHz
    CopyGroupToBackup(*a, 0);
    SetCaptureSettings(*a, 1, 0x80, 0x80, "1XXXXXXX", 1797330720); // 10 MHz
    EXPECT_EQ(CapturePeriodNs(*a, 0), 100);
    EXPECT_EQ(CapturePeriodNs(*a, 1), 1000) << "the backup keeps the rate its samples were taken at";
    EXPECT_TRUE(GroupPeriodsDiffer(*a));

    auto b = std::make_unique<Capture>();
    const std::vector<uint8_t> image = Image(*a);
    ASSERT_TRUE(StoreFromLAImage(*b, image.data(), image.size()));
    for (int g = 0; g < LATimedGroups; ++g) {
        SCOPED_TRACE(g);
        const GroupSettings &want = a->settings[g], &got = b->settings[g];
        EXPECT_TRUE(got.known);
        EXPECT_EQ(got.rateCode, want.rateCode);
        EXPECT_EQ(got.triggerMask, want.triggerMask);
        EXPECT_EQ(got.triggerValue, want.triggerValue);
        EXPECT_STREQ(got.triggerText, want.triggerText);
        EXPECT_EQ(got.takenAt, want.takenAt);
        EXPECT_EQ(CapturePeriodNs(*b, g), CapturePeriodNs(*a, g));
    }
    EXPECT_EQ(Image(*b), image) << "saved again, byte for byte";

    // A group opened from a file: a period no rate item has, and the file's name (cut at a
    // character's start when it is longer than the header keeps).
    std::string longName;
    // Built from 3-byte UTF-8 characters until it passes LASourceBytes by at least 5 bytes, so it
    // must be cut.
    while (longName.size() < LASourceBytes + 5)
        longName += "波形";
    for (const std::string& name : {std::string("counter_tb.vcd"), longName}) {
        // A 30 ns period matches no rate code, so the file must carry the period itself; group 0
        // keeps 100 ns.
        SetOpenedFileSettings(*a, 1, 30, name);
        const std::vector<uint8_t> opened = Image(*a);
        auto c = std::make_unique<Capture>();
        ASSERT_TRUE(StoreFromLAImage(*c, opened.data(), opened.size()));
        EXPECT_EQ(CapturePeriodNs(*c, 1), 30);
        EXPECT_EQ(CapturePeriodNs(*c, 0), 100);
        EXPECT_LE(c->settings[1].source.size(), size_t(LASourceBytes));
        EXPECT_EQ(name.compare(0, c->settings[1].source.size(), c->settings[1].source), 0);
        if (name == longName)
            EXPECT_EQ(c->settings[1].source.size() % 3, 0u) << "no character cut in two";
        EXPECT_FALSE(c->settings[1].source.empty());
    }
}

// A newer program may put records of its own anywhere in the block: records with tags this
// program does not know are stepped over, and the known ones after them are still read.
TEST(LASettings, UnknownTagsBeforeTheKnownOnesAreSkipped)
{
    const struct {
        const char* what;
        std::vector<uint8_t> unknown;
    } cases[] = {
        {"an unknown tag of group 0's range", {0x0E, 3, 1, 2, 3}},
        {"a tag of neither group", {0x7A, 2, 0xAA, 0xBB}},
        {"an empty record", {0xFF, 0}},
        {"two of them", {0x0F, 1, 9, 0x30, 4, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = std::make_unique<Capture>();
        InitLAGroups(*a);
        std::vector<uint8_t> image = Image(*a);
        // The block is the marker, a version one higher than this program writes, the unknown
        // records as tag, length, payload, then the known ones.
        std::vector<uint8_t> block(LASettingsMarker, LASettingsMarker + 4);
        block.push_back(LASettingsVersion + 1);
        block.insert(block.end(), c.unknown.begin(), c.unknown.end());
        // Rate code 6 gives group 0 10000 ns. The 4-character trigger text "0011" reads back
        // left-padded with X to eight. The backup-flagged rate code 4 gives group 1 1000000 ns.
        const std::vector<uint8_t> known = {LATagRate, 1, 6, LATagTrigger, 2, 0x0F, 0x03,
                                            LATagTriggerText, 4, '0', '0', '1', '1',
                                            LATagRate | LATagBackup, 1, 4, LATagEnd};
        block.insert(block.end(), known.begin(), known.end());
        std::copy(block.begin(), block.end(), image.begin() + LASettingsOffset);

        auto b = std::make_unique<Capture>();
        ASSERT_TRUE(StoreFromLAImage(*b, image.data(), image.size()));
        EXPECT_TRUE(b->settings[0].known);
        EXPECT_EQ(CapturePeriodNs(*b, 0), 10000);
        EXPECT_EQ(b->settings[0].triggerMask, 0x0F);
        EXPECT_STREQ(b->settings[0].triggerText, "XXXX0011");
        EXPECT_TRUE(b->settings[1].known);
        EXPECT_EQ(CapturePeriodNs(*b, 1), 1000000);
    }
}

// A reader's reason as the message shows it: its own words kept, the file's bytes never shown.
TEST(ReadErrorText, TheFilesBytesNeverReachTheMessage)
{
    // Long reasons keep 40 characters and an ellipsis. Control bytes or invalid UTF-8 replace the
    // detail with a placeholder, while the prefix before the colon is kept.
    const struct {
        std::string reason;
        QString shown;
    } cases[] = {
        {"缺少 $enddefinitions", QStringLiteral("缺少 $enddefinitions")},
        {"无法识别: #12x", QStringLiteral("无法识别: #12x")},
        {"无法识别: " + std::string(200, 'a'), QStringLiteral("无法识别: ") + QString(40, QLatin1Char('a')) + QStringLiteral("…")},
        {"无法识别: \x01\x02abc", QStringLiteral("无法识别: (非文本内容)")},
        {"无法识别: \xff\xfe", QStringLiteral("无法识别: (非文本内容)")},
        {"\x1b[2J", QStringLiteral("(非文本内容)")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReasonText(c.reason), c.shown) << c.reason;
    EXPECT_EQ(ZipErrorText(19), "不是zip压缩文件 (文件不完整或已损坏)"); // ZIP_ER_NOZIP
    // A path that does not exist and a path that is a folder get different messages.
    EXPECT_EQ(OpenFailureText(QStringLiteral("/no/such/file")), QStringLiteral("文件不存在"));
    EXPECT_EQ(OpenFailureText(QStringLiteral("/")), QStringLiteral("这是一个文件夹"));
}

} // namespace
