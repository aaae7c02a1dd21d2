/*
 * Checks how decoder stacks are saved and checked. EncodeDecoderBlock and ParseDecoderBlock must
 * round-trip every option kind, and ParseDecoderBlock must leave its output vector untouched
 * whenever it refuses a block. ParseOptionValue and CheckLayer are tested against two hand-built
 * DecoderInfo records, Uart with optional channels and I2c with required ones, and their refusals
 * must name the offending option or channel. StackText is checked against a catalogue of both.
 */
#include "model/analyser/decoder_settings.h"
#include "model/decode/decoder_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

std::vector<DecoderStack> Sample()
{
    // Together the three layers cover integer, string and real options, channel maps of one, two
    // and no entries, and an empty option list.
    DecoderLayerSetup uart{"uart", {{"rx", 7}}, {{"baudrate", DecoderOptionValue::of(int64_t(9600))},
                                                  {"parity", DecoderOptionValue::of(std::string("odd"))}}};
    DecoderLayerSetup i2c{"i2c", {{"scl", 0}, {"sda", 1}}, {}};
    DecoderLayerSetup eeprom{"eeprom24xx", {}, {{"addr_counter", DecoderOptionValue::ofReal(0.25)}}};
    // Two stacks: a single-layer uart and a two-layer i2c with eeprom24xx on top.
    return {DecoderStack{{uart}}, DecoderStack{{i2c, eeprom}}};
}

TEST(DecoderBlock, RoundTripsEveryKindOfValue)
{
    const auto stacks = Sample();
    const auto block = EncodeDecoderBlock(stacks);
    std::vector<DecoderStack> read;
    ASSERT_TRUE(ParseDecoderBlock(block.data(), block.size(), read));
    EXPECT_EQ(read, stacks);
    // Bytes after the block do not matter.
    auto longer = block;
    // The extra 100 bytes of 0xAB must be ignored, so the parser reads only as far as the block
    // itself says.
    longer.resize(block.size() + 100, 0xAB);
    read.clear();
    ASSERT_TRUE(ParseDecoderBlock(longer.data(), longer.size(), read));
    EXPECT_EQ(read, stacks);
}

TEST(DecoderBlock, GarbageShortBlocksAndOtherVersionsLeaveTheSettingsAsTheyWere)
{
    const auto good = EncodeDecoderBlock(Sample());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"nothing", {}});
    cases.push_back({"zeros", std::vector<uint8_t>(200, 0)});
    cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.end() - 3)});
    // Keeps only the first 18 bytes of a good block.
    cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 18)});
    auto flipped = good;
    // Flips bit 0x40 of the fifth byte from the end; a single changed bit must be refused.
    flipped[good.size() - 5] ^= 0x40;
    cases.push_back({"a payload byte changed", flipped});
    auto version = good;
    // Byte 8 is set to 2, which the case treats as a later version.
    version[8] = 2;
    cases.push_back({"a later version", version});
    auto marker = good;
    marker[0] = 'X';
    cases.push_back({"another marker", marker});
    // A well-formed block whose channel says LA.9: its checksum is right, its content is not.
    auto bad = EncodeDecoderBlock({DecoderStack{{DecoderLayerSetup{"uart", {{"rx", 9}}, {}}}}});
    cases.push_back({"channel past LA.7", bad});
    auto empty = EncodeDecoderBlock({DecoderStack{}});
    cases.push_back({"a stack without decoders", empty});
    // Well-formed blocks whose real option is no finite number: no decoder could take it.
    for (const double v : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        DecoderLayerSetup uart{"uart", {{"rx", 0}}, {{"sample_point", DecoderOptionValue::ofReal(v)}}};
        cases.push_back({"a real option that is not finite", EncodeDecoderBlock({DecoderStack{{uart}}})});
    }
    for (const Case& c : cases) {
        // kept starts as Sample() and must still equal it after the refusal, so a failed parse may
        // not fill the output even partly.
        std::vector<DecoderStack> kept = Sample();
        EXPECT_FALSE(ParseDecoderBlock(c.bytes.data(), c.bytes.size(), kept)) << c.what;
        EXPECT_EQ(kept, Sample()) << c.what;
    }
}

TEST(DecoderBlock, NoDecodersIsAValidEmptyBlock)
{
    const auto block = EncodeDecoderBlock({});
    // read starts non-empty, so a successful parse of an empty block must clear it.
    std::vector<DecoderStack> read = Sample();
    ASSERT_TRUE(ParseDecoderBlock(block.data(), block.size(), read));
    EXPECT_TRUE(read.empty());
}

// A decoder shaped like the library's UART, enough for the checks.
DecoderInfo Uart()
{
    DecoderInfo d;
    d.id = "uart";
    d.name = "UART";
    d.inputs = {"logic"};
    d.outputs = {"uart"};
    // These are optChannels, while I2c uses channels: that is why a uart layer with no channels
    // passes CheckLayer while an i2c one is refused.
    d.optChannels = {{"rx", "RX", "UART receive line"}, {"tx", "TX", "UART transmit line"}};
    // parity lists the choices none and odd, so "even" is refused; baudrate takes integers and
    // sample_point real numbers.
    d.options = {{"baudrate", "Baud rate", DecoderOptionValue::of(int64_t(115200)), {}},
                 {"parity", "Parity", DecoderOptionValue::of(std::string("none")),
                  {DecoderOptionValue::of(std::string("none")), DecoderOptionValue::of(std::string("odd"))}},
                 {"sample_point", "Sample point", DecoderOptionValue::ofReal(50), {}}};
    return d;
}

DecoderInfo I2c()
{
    DecoderInfo d;
    d.id = "i2c";
    d.name = "I2C";
    d.inputs = {"logic"};
    d.outputs = {"i2c"};
    d.channels = {{"scl", "SCL", "Serial clock line"}, {"sda", "SDA", "Serial data line"}};
    return d;
}

TEST(DecoderChecks, OptionValuesOfTheWrongKindOrOutsideTheChoicesAreRefusedWithAMessage)
{
    const DecoderInfo d = Uart();
    struct Case {
        int option;
        const char* text;
        bool ok;
        DecoderOptionValue value;
    };
    // Padding spaces are accepted, while "1.5" for an integer option, a 23-digit value beyond
    // int64 and "nan" for a real option are all refused.
    const Case cases[] = {
        {0, "9600", true, DecoderOptionValue::of(int64_t(9600))},
        {0, " 9600 ", true, DecoderOptionValue::of(int64_t(9600))},
        {0, "96OO", false, {}},
        {0, "", false, {}},
        {0, "1.5", false, {}},
        {0, "99999999999999999999999", false, {}},
        {1, "odd", true, DecoderOptionValue::of(std::string("odd"))},
        {1, "even", false, {}},
        {2, "62.5", true, DecoderOptionValue::ofReal(62.5)},
        {2, "nan", false, {}},
        {2, "half", false, {}},
    };
    for (const Case& c : cases) {
        DecoderOptionValue v;
        std::string error;
        // On refusal the message must contain the option's desc, e.g. "Baud rate", not its key.
        const bool ok = ParseOptionValue(d, d.options[size_t(c.option)], c.text, v, error);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(v, c.value) << c.text;
        else
            EXPECT_NE(error.find(d.options[size_t(c.option)].desc), std::string::npos) << error;
    }
}

TEST(DecoderChecks, ARequiredChannelLeftFreeIsRefusedAndAnOptionalOneMayStayFree)
{
    struct Case {
        DecoderInfo d;
        DecoderLayerSetup layer;
        const char* refusal; // part of the message, or "" when accepted
    };
    // A missing required channel is named by its desc (SDA), an out-of-range channel gives the
    // LA.0..LA.7 range, and unknown keys (clk, speed) are named as written.
    const Case cases[] = {
        {I2c(), {"i2c", {{"scl", 0}, {"sda", 1}}, {}}, ""},
        {I2c(), {"i2c", {{"scl", 0}}, {}}, "SDA"},
        {I2c(), {"i2c", {}, {}}, "SCL"},
        {I2c(), {"i2c", {{"scl", 0}, {"sda", 8}}, {}}, "LA.0..LA.7"},
        {I2c(), {"i2c", {{"scl", 0}, {"sda", 1}, {"clk", 2}}, {}}, "clk"},
        {Uart(), {"uart", {{"rx", 7}}, {}}, ""},
        {Uart(), {"uart", {}, {}}, ""},
        {Uart(), {"uart", {{"rx", 7}}, {{"baudrate", DecoderOptionValue::of(std::string("fast"))}}}, "Baud rate"},
        {Uart(), {"uart", {{"rx", 7}}, {{"parity", DecoderOptionValue::of(std::string("mark"))}}}, "Parity"},
        {Uart(), {"uart", {{"rx", 7}}, {{"speed", DecoderOptionValue::of(int64_t(1))}}}, "speed"},
    };
    for (const Case& c : cases) {
        const std::string why = CheckLayer(c.d, c.layer);
        // An empty refusal string means the layer must be accepted with an empty message.
        if (*c.refusal == 0)
            EXPECT_EQ(why, "");
        else
            EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
    }
}

} // namespace

TEST(DecoderChecks, AStackIsToldByItsDecodersAndTheChannelsTheyRead)
{
    DecoderCatalogue catalogue;
    catalogue.decoders = {Uart(), I2c()};
    struct Case {
        DecoderStack stack;
        const char* text;
    } cases[] = {
        {{{{"uart", {{"rx", 0}}, {}}}}, "UART(RX=LA.0)"},
        {{{{"uart", {{"rx", 1}, {"tx", 2}}, {}}}}, "UART(RX=LA.1 TX=LA.2)"},
        {{{{"i2c", {{"scl", 0}, {"sda", 1}}, {}}, {"eeprom24xx", {}, {}}}}, "I2C(SCL=LA.0 SDA=LA.1) > eeprom24xx"},
        {{{{"gone", {{"x", 3}}, {}}}}, "gone(x=LA.3)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StackText(c.stack, catalogue), c.text);
}
