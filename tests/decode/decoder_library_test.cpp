/*
 * Runs the decoder library on known signals and checks the annotation rows it returns. The fixture
 * starts one library for the whole suite. Each test builds samples, either from the simulated
 * box's capture unit or from a hand-driven Wave, and passes them to decode as one or more decoder
 * stacks. Rows are found by title through RowTitled, and Texts reduces a row to each annotation's
 * first text. The UART test also compares its output with sigrok-cli's and skips that part when
 * the tool cannot run; other tests cover the catalogue, errors shown in a stack's first row,
 * folder lookup, error tidying and the CSV export.
 */
#include "decode/decoder_library.h"

#include "capture.h" // the simulated box's capture

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace {

// The library holds process-wide state: one for every test here, all on this thread.
class DecoderLibraryTest : public ::testing::Test {
protected:
    // ASSERT_TRUE returns from setup with the library's error text attached to the failure.
    static void SetUpTestSuite()
    {
        lib = new DecoderLibrary;
        std::string error;
        ASSERT_TRUE(lib->start(error)) << error;
    }
    static void TearDownTestSuite()
    {
        // The pointer is cleared so it does not dangle once the suite has ended.
        delete lib;
        lib = nullptr;
    }
    static DecoderLibrary* lib;

    // Linear search that returns the first row with a matching title, or nullptr when none
    // matches; callers assert on the result before using it, except where it is handed straight to
    // Texts.
    static const AnnotationRow* RowTitled(const std::vector<AnnotationRow>& rows, const std::string& title)
    {
        for (const AnnotationRow& r : rows)
            if (r.title() == title)
                return &r;
        return nullptr;
    }
    // A null row gives an empty vector and an annotation with no texts gives an empty string, so a
    // missing row fails the list comparisons instead of crashing.
    static std::vector<std::string> Texts(const AnnotationRow* r)
    {
        std::vector<std::string> out;
        if (r)
            for (const Annotation& a : r->items)
                out.push_back(a.texts.empty() ? std::string() : a.texts.front());
        return out;
    }
};
DecoderLibrary* DecoderLibraryTest::lib = nullptr;

// Logic levels sample by sample; each call holds the lines for n samples.
struct Wave {
    std::vector<uint8_t> samples;
    // All lines start high, the idle level of UART and I2C and the released level of SPI chip
    // select; bit n of each byte is channel LA.n.
    uint8_t lines = 0xFF;
    // Changes one bit of the current levels and appends nothing until hold; for example, 0xFF with
    // set(3, false) becomes 0xF7.
    void set(int bit, bool high) { lines = high ? uint8_t(lines | 1 << bit) : uint8_t(lines & ~(1 << bit)); }
    // Appends n copies of the current levels, one byte a sample, so at Rate n samples last n
    // microseconds.
    void hold(int n) { samples.insert(samples.end(), size_t(n), lines); }
};

// One sample every microsecond, so a 10000 baud bit spans 100 samples.
constexpr uint64_t Rate = 1000000;

// ---- the catalogue -----------------------------------------------------------------------------

TEST_F(DecoderLibraryTest, TheCatalogueOffersTheInstalledDecodersWithTheirChannelsOptionsAndRows)
{
    const DecoderCatalogue& c = lib->catalogue();
    EXPECT_EQ(c.error, "");
    // The lower bound shows the catalogue was filled from the installed decoders rather than
    // holding only a few entries.
    EXPECT_GT(c.decoders.size(), 100u);
    const DecoderInfo* uart = c.find("uart");
    const DecoderInfo* i2c = c.find("i2c");
    const DecoderInfo* eeprom = c.find("eeprom24xx");
    ASSERT_TRUE(uart && i2c && eeprom && c.find("spi") && c.find("onewire_link") && c.find("can"));
    EXPECT_EQ(uart->name, "UART");
    EXPECT_FALSE(uart->desc.empty());
    // UART has no required channels; its two optional channels come with rx first.
    EXPECT_TRUE(uart->channels.empty());
    ASSERT_EQ(uart->optChannels.size(), 2u);
    EXPECT_EQ(uart->optChannels[0].id, "rx");
    const auto baud = std::find_if(uart->options.begin(), uart->options.end(), [](auto& o) { return o.id == "baudrate"; });
    ASSERT_NE(baud, uart->options.end());
    // The default is compared as a typed int64 option value.
    EXPECT_EQ(baud->def, DecoderOptionValue::of(int64_t(115200)));
    const auto parity = std::find_if(uart->options.begin(), uart->options.end(), [](auto& o) { return o.id == "parity"; });
    ASSERT_NE(parity, uart->options.end());
    EXPECT_GE(parity->values.size(), 3u);
    ASSERT_EQ(i2c->channels.size(), 2u);
    EXPECT_EQ(i2c->channels[1].name, "SDA");
    // I2C reads logic samples and the EEPROM decoder does not, so the EEPROM can be stacked on I2C
    // but not on UART.
    EXPECT_TRUE(ReadsSamples(*i2c));
    EXPECT_FALSE(ReadsSamples(*eeprom));
    EXPECT_TRUE(Stacks(*i2c, *eeprom));
    EXPECT_FALSE(Stacks(*uart, *eeprom));
    EXPECT_EQ(i2c->rows[1].desc, "Address/Data");
    // Sorted by name, whatever the case.
    for (size_t i = 1; i < c.decoders.size(); ++i) {
        // Lowers copies of each pair of neighbouring names, so the order check ignores case.
        std::string a = c.decoders[i - 1].name, b = c.decoders[i].name;
        std::transform(a.begin(), a.end(), a.begin(), ::tolower);
        std::transform(b.begin(), b.end(), b.begin(), ::tolower);
        EXPECT_LE(a, b);
    }
}

// ---- UART on the simulated box's serial frames ---------------------------------------------------

std::string SigrokCliUart(const std::vector<uint8_t>& samples)
{
    // The process id in the name keeps concurrent runs of the test binary from writing the same
    // file.
    const auto path = std::filesystem::temp_directory_path() / ("tolmera-uart-" + std::to_string(getpid()) + ".bin");
    {
        // The inner scope closes the stream, so the bytes are on disk before sigrok-cli reads the
        // file.
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size()));
    }
    // Reads the file as 8 channels of raw bytes, decodes UART on channel 7 at 10000 baud and
    // prints only rx-data annotations with their sample numbers; 2>&1 brings the shell's "not
    // found" message into the output for the skip check.
    const std::string command = "sigrok-cli -I binary:numchannels=8:samplerate=" + std::to_string(Rate) + " -i " +
                                path.string() +
                                " -P uart:rx=7:baudrate=10000 -A uart=rx-data --protocol-decoder-samplenum 2>&1";
    std::string out;
    // If popen fails, the output stays empty, and the caller treats that the same as a missing
    // tool.
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    std::filesystem::remove(path);
    return out;
}

TEST_F(DecoderLibraryTest, TheBoxsLA7FramesDecodeToTheBytesItSentAndAsSigrokCliReadsThem)
{
    // The box at its default 10 MHz clock, captured at 1 us from a time inside frame 771.
    boxsim::SignalSource source;
    // Both clocks are set to the box's default 10 MHz.
    source.hz0 = source.hz1 = 10000000;
    boxsim::CaptureUnit unit;
    const int64_t armedAt = 1234567891;
    unit.Arm(source, armedAt, 1000, 0, 0, nullptr);
    unit.Complete(source, armedAt);
    // The samples are read only after the capture has triggered.
    ASSERT_TRUE(unit.Triggered());
    const std::vector<uint8_t> samples(unit.samples.begin(), unit.samples.end());

    // The box's rule: frame k starts at step 16k (one step = 1000 clocks = 100 us) and carries k.
    const int64_t stepNs = 100000, t0 = unit.TriggerTime(), t1 = t0 + 32767 * 1000;
    std::vector<std::string> sent;
    // Starts from the frame that contains t0, k = t0 / 1600000 truncated, and keeps frames that
    // start after t0 and whose ten steps end by t1, since a frame cut at either edge yields no
    // byte; frame 772, for example, starts at 1235200000 ns. Each kept frame adds its low byte as
    // two upper-case hex digits.
    for (int64_t k = t0 / (16 * stepNs); k * 16 * stepNs <= t1; ++k) {
        const int64_t start = k * 16 * stepNs;
        if (start > t0 && start + 10 * stepNs <= t1) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", unsigned(k & 0xFF));
            sent.push_back(hex);
        }
    }
    // Frames start 1600 us apart, so about 20 fit in 32767 us and at least 19 whole ones remain
    // after trimming both edges.
    ASSERT_GE(sent.size(), 19u);

    // 10000 baud gives 100 us a bit, one box step and 100 samples.
    DecoderLayerSetup uart{"uart", {{"rx", 7}}, {{"baudrate", DecoderOptionValue::of(int64_t(10000))}}};
    const auto rows = lib->decode({DecoderStack{{uart}}}, samples.data(), samples.size(), Rate);
    const AnnotationRow* rx = RowTitled(rows, "UART: RX");
    ASSERT_NE(rx, nullptr);
    // Rows that stayed empty (TX is not connected) are left out.
    std::vector<std::string> titles;
    for (const AnnotationRow& r : rows)
        titles.push_back(r.title());
    EXPECT_EQ(titles, (std::vector<std::string>{"UART: RX bits", "UART: RX"}));
    EXPECT_EQ(rx->error, "");
    // The row shows start and stop bits too; class 0 is the data.
    std::vector<std::string> bytes;
    std::ostringstream ours;
    // Each data annotation is written as "start-end uart-1: XX", the layout sigrok-cli prints with
    // --protocol-decoder-samplenum, so the two outputs can be compared as strings.
    for (const Annotation& a : rx->items)
        if (a.cls == 0) {
            bytes.push_back(a.texts.front());
            ours << a.start << "-" << a.end << " uart-1: " << a.texts.front() << "\n";
        }
    EXPECT_EQ(bytes, sent);

    // The same samples through sigrok-cli give the same bytes at the same samples.
    const std::string theirs = SigrokCliUart(samples);
    // Empty output or a shell's "not found" means the tool did not run, so the test is skipped,
    // with the byte check above already done.
    if (theirs.find("not found") != std::string::npos || theirs.empty())
        GTEST_SKIP() << "sigrok-cli is not installed: " << theirs;
    EXPECT_EQ(ours.str(), theirs);
}

// ---- SPI and I2C built here ------------------------------------------------------------------------

TEST_F(DecoderLibraryTest, AnSpiTransactionDecodesToItsBytesBothWays)
{
    // Channel numbers are bit positions in each sample byte.
    enum { Clk = 0, Mosi = 1, Miso = 2, Cs = 3 };
    const uint8_t out[] = {0x9F, 0x01, 0xA5}, in[] = {0x00, 0xEF, 0x5A};
    Wave w;
    // The clock idles low and chip select falls 20 samples in, as mode 0 expects.
    w.set(Clk, false);
    w.hold(20);
    w.set(Cs, false);
    w.hold(10);
    for (int i = 0; i < 3; ++i)
        for (int b = 7; b >= 0; --b) { // mode 0, most significant bit first
            // Data changes while the clock is low and is held 5 samples before the rising edge;
            // each bit takes 10 samples, so the three bytes take 240.
            w.set(Mosi, out[i] >> b & 1);
            w.set(Miso, in[i] >> b & 1);
            w.hold(5);
            w.set(Clk, true);
            w.hold(5);
            w.set(Clk, false);
        }
    w.hold(10);
    // Chip select rises only after 10 idle samples, which closes the transaction.
    w.set(Cs, true);
    w.hold(50);

    DecoderLayerSetup spi{"spi", {{"clk", Clk}, {"mosi", Mosi}, {"miso", Miso}, {"cs", Cs}}, {}};
    const auto rows = lib->decode({DecoderStack{{spi}}}, w.samples.data(), w.samples.size(), Rate);
    EXPECT_EQ(Texts(RowTitled(rows, "SPI: MOSI data")), (std::vector<std::string>{"9F", "01", "A5"}));
    EXPECT_EQ(Texts(RowTitled(rows, "SPI: MISO data")), (std::vector<std::string>{"00", "EF", "5A"}));
    for (const AnnotationRow& r : rows)
        EXPECT_EQ(r.error, "") << r.title();

    // Only MOSI wired: no MISO row, whether the transaction decodes or nothing does (a clock
    // that never moves, so the decoder's one row only carries its name: "SPI", not "SPI: MISO
    // bits").
    const std::vector<uint8_t> still(w.samples.size(), 0);
    const struct {
        const char* what;
        const std::vector<uint8_t>* samples;
        bool decodes;
    } mosiOnly[] = {{"a transaction", &w.samples, true}, {"a clock that never moves", &still, false}};
    // The same wiring without a miso channel.
    const DecoderLayerSetup mosiSpi{"spi", {{"clk", Clk}, {"mosi", Mosi}, {"cs", Cs}}, {}};
    for (const auto& c : mosiOnly) {
        SCOPED_TRACE(c.what);
        const auto only = lib->decode({DecoderStack{{mosiSpi}}}, c.samples->data(), c.samples->size(), Rate);
        ASSERT_FALSE(only.empty());
        for (const AnnotationRow& r : only) {
            EXPECT_EQ(r.title().find("MISO"), std::string::npos) << r.title();
            // When the transaction decodes, every returned row holds items; when nothing decodes,
            // the stack still returns exactly one empty row, titled only with the decoder's name.
            EXPECT_EQ(r.items.empty(), !c.decodes) << r.title();
        }
        if (!c.decodes) {
            ASSERT_EQ(only.size(), 1u);
            EXPECT_EQ(only[0].title(), "SPI");
        }
    }
}

// An I2C write of `bytes` to 7-bit `address`, SCL on LA.0 and SDA on LA.1.
Wave I2cWrite(uint8_t address, std::vector<uint8_t> bytes)
{
    enum { Scl = 0, Sda = 1 };
    Wave w;
    // Both lines idle high for 20 samples, then SDA falls while SCL is still high, which is the
    // start condition.
    w.hold(20);
    w.set(Sda, false); // start
    w.hold(5);
    w.set(Scl, false);
    // The address byte goes first, shifted left with the write bit 0 in bit 0; 0x50 becomes 0xA0.
    bytes.insert(bytes.begin(), uint8_t(address << 1));
    for (uint8_t byte : bytes) {
        // For b from 8 down to 1, bit b-1 of the byte is sent MSB first; b == 0 holds SDA low for
        // the ACK clock. Each bit takes 10 samples, and SDA changes only while SCL is low.
        for (int b = 8; b >= 0; --b) { // eight bits, then the receiver's ACK (low)
            w.set(Sda, b > 0 && (byte >> (b - 1) & 1));
            w.hold(5);
            w.set(Scl, true);
            w.hold(5);
            w.set(Scl, false);
        }
    }
    // Stop condition: SDA is low, SCL rises, then SDA rises while SCL is high.
    w.set(Sda, false); // stop
    w.hold(5);
    w.set(Scl, true);
    w.hold(5);
    w.set(Sda, true);
    w.hold(40);
    return w;
}

TEST_F(DecoderLibraryTest, AnI2cWriteDecodesToItsAddressAndBytesAndAStackedEepromReadsIt)
{
    const Wave w = I2cWrite(0x50, {0x12, 0x34, 0x56});
    DecoderLayerSetup i2c{"i2c", {{"scl", 0}, {"sda", 1}}, {}};
    DecoderLayerSetup eeprom{"eeprom24xx", {}, {}};
    // One decode call runs two stacks, I2C alone as stack 0 and I2C with the EEPROM on top as
    // stack 1; every row records the index of its stack.
    const auto rows = lib->decode({DecoderStack{{i2c}}, DecoderStack{{i2c, eeprom}}}, w.samples.data(),
                                  w.samples.size(), Rate);
    std::vector<std::string> full;
    const AnnotationRow* data = RowTitled(rows, "I²C: Address/Data");
    ASSERT_NE(data, nullptr);
    // RowTitled returns the first match, and the assertion shows that match belongs to stack 0.
    EXPECT_EQ(data->stack, 0);
    for (const Annotation& a : data->items)
        full.push_back(a.texts.front());
    EXPECT_EQ(full, (std::vector<std::string>{"Start", "Address write: 50", "Write", "ACK", "Data write: 12", "ACK",
                                             "Data write: 34", "ACK", "Data write: 56", "ACK", "Stop"}));
    // The second stack: its I2C rows and the EEPROM's on top, the write seen as a byte write
    // to word address 0x12.
    const AnnotationRow* ops = nullptr;
    // Matching on the stack index picks stack 1's EEPROM row, and the last match is kept.
    for (const AnnotationRow& r : rows)
        if (r.stack == 1 && r.decoder == "24xx EEPROM" && r.row == "Operations")
            ops = &r;
    ASSERT_NE(ops, nullptr);
    ASSERT_FALSE(ops->items.empty());
    EXPECT_NE(ops->items.front().texts.front().find("write"), std::string::npos) << ops->items.front().texts.front();
}

// ---- failures are seen in the rows ------------------------------------------------------------------

TEST_F(DecoderLibraryTest, WhatCannotDecodeSaysWhyInItsFirstRowAndTheOtherStacksStillDecode)
{
    const Wave w = I2cWrite(0x50, {0x12});
    struct Case {
        const char* what;
        DecoderStack stack;
        const char* message; // part of the first row's error
    };
    // Each case fails at a different step: a required channel left free, an unknown id, an option
    // value of the wrong type, a decoder that needs another decoder's output placed directly on
    // samples, and an upper decoder that cannot read the layer below it.
    const Case cases[] = {
        {"a required channel left free", {{{"i2c", {{"scl", 0}}, {}}}}, "SDA"},
        {"a decoder that is not installed", {{{"nosuchdecoder", {}, {}}}}, "nosuchdecoder"},
        {"an option of the wrong kind", {{{"uart", {{"rx", 1}}, {{"baudrate", DecoderOptionValue::of(std::string("x"))}}}}},
         "Baud rate"},
        {"a stacked decoder on the samples", {{{"eeprom24xx", {}, {}}}}, "24xx EEPROM"},
        {"a decoder stacked on one it cannot read", {{{"uart", {{"rx", 1}}, {}}, {"eeprom24xx", {}, {}}}}, "不能叠加"},
    };
    DecoderLayerSetup i2c{"i2c", {{"scl", 0}, {"sda", 1}}, {}};
    for (const Case& c : cases) {
        // The broken stack comes first and a working I2C stack second, so the test checks that the
        // error lands in stack 0's first row, with no items, and that stack 1 still decodes.
        const auto rows = lib->decode({c.stack, DecoderStack{{i2c}}}, w.samples.data(), w.samples.size(), Rate);
        ASSERT_FALSE(rows.empty()) << c.what;
        EXPECT_EQ(rows.front().stack, 0);
        EXPECT_NE(rows.front().error.find(c.message), std::string::npos) << c.what << ": " << rows.front().error;
        EXPECT_TRUE(rows.front().items.empty()) << c.what;
        EXPECT_NE(RowTitled(rows, "I²C: Address/Data"), nullptr) << c.what;
    }
}

TEST_F(DecoderLibraryTest, ADecoderThatRaisesAnErrorShowsItsMessage)
{
    const Wave w = I2cWrite(0x50, {0x12});
    // UART cannot work without a sample rate and raises an error saying so.
    DecoderLayerSetup uart{"uart", {{"rx", 1}}, {}};
    // A sample rate of 0 makes UART raise, and the row's error is the tidied exception text: the
    // type, then the message.
    const auto rows = lib->decode({DecoderStack{{uart}}}, w.samples.data(), w.samples.size(), 0);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().error, "SamplerateError: Cannot decode without samplerate.");
    // The library goes on working afterwards.
    const auto again = lib->decode({DecoderStack{{uart}}}, w.samples.data(), w.samples.size(), Rate);
    EXPECT_EQ(again.front().error, "");
}

TEST(DecoderLibraryFolders, NoDecoderFolderIsFoundWhereNoneHoldsADecoder)
{
    const auto dir = std::filesystem::temp_directory_path() / ("tolmera-decoders-" + std::to_string(getpid()));
    // A uart subfolder without pd.py does not count; once pd.py is written, the folder is found
    // wherever it stands in the list, and the nonexistent path is passed over.
    std::filesystem::create_directories(dir / "uart");
    EXPECT_EQ(FindDecoderFolder({dir.string(), "/nonexistent/decoders"}), "");
    std::ofstream(dir / "uart" / "pd.py") << "# a decoder\n";
    EXPECT_EQ(FindDecoderFolder({"/nonexistent/decoders", dir.string()}), dir.string());
    std::filesystem::remove_all(dir);
    // Tidying removes the "Protocol decoder instance ...: : " prefix and the trailing newline but
    // keeps the exception type, and text without that prefix comes back unchanged.
    EXPECT_EQ(TidyDecoderError("SamplerateError: Protocol decoder instance uart-1: : Cannot decode.\n"),
              "SamplerateError: Cannot decode.");
    EXPECT_EQ(TidyDecoderError("plain"), "plain");
}

} // namespace

// ---- exports -----------------------------------------------------------------------------------

TEST_F(DecoderLibraryTest, TwoStacksOfOneDecoderAreToldApartOnEveryExportedRow)
{
    // 0x41 on LA.0 and 0x42 on LA.1 at 10000 baud (100 samples a bit), each in its own frame.
    Wave w;
    // 300 idle samples, then one 8N1 frame on LA.0 and then on LA.1, LSB first at 100 samples a
    // bit, each followed by 300 idle samples, so the two frames never overlap.
    w.hold(300);
    for (const auto& [bit, byte] : {std::pair{0, 0x41}, std::pair{1, 0x42}}) {
        w.set(bit, false);
        w.hold(100);
        for (int b = 0; b < 8; ++b) {
            w.set(bit, byte >> b & 1);
            w.hold(100);
        }
        w.set(bit, true);
        w.hold(300);
    }
    auto uartOn = [](int la) {
        // The two stacks are identical except for the rx channel.
        return DecoderStack{{{"uart", {{"rx", la}}, {{"baudrate", DecoderOptionValue::of(int64_t(10000))}}}}};
    };
    const auto rows = lib->decode({uartOn(0), uartOn(1)}, w.samples.data(), w.samples.size(), Rate);
    // The CSV takes the sample rate as well as the rows.
    const std::string csv = AnnotationsCsv(rows, Rate);
    // Every data row names its stack, so the two bytes cannot be mistaken for one decoder's.
    std::vector<std::string> data;
    std::istringstream lines(csv);
    // Keeps RX data lines by dropping start and stop bit lines, and cuts each line at its stack
    // column, for example "UART(RX=LA.0)", which names the decoder and its wiring.
    for (std::string line; std::getline(lines, line);)
        if (line.find(",UART,RX,") != std::string::npos && line.find("Start bit") == std::string::npos &&
            line.find("Stop bit") == std::string::npos)
            data.push_back(line.substr(line.find(",UART(") + 1));
    EXPECT_EQ(data, (std::vector<std::string>{"UART(RX=LA.0),UART,RX,41", "UART(RX=LA.1),UART,RX,42"})) << csv;
}
