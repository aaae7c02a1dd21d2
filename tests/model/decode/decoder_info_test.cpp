// Finding a decoder by what the user types: id, name, long name or description, in either case,
// with superscript digits as plain ones.
#include "model/decode/decoder_info.h"

#include <gtest/gtest.h>

namespace {

TEST(DecoderInfo, TheFilterMatchesIdNameAndDescriptionWithPlainDigitsForSuperscripts)
{
    DecoderInfo i2c;
    i2c.id = "i2c";
    i2c.name = "I²C";
    i2c.longname = "Inter-Integrated Circuit";
    i2c.desc = "Two-wire, multi-master, serial bus.";
    DecoderInfo eeprom;
    eeprom.id = "eeprom24xx";
    eeprom.name = "24xx EEPROM";
    eeprom.longname = "24xx I²C EEPROM";
    eeprom.desc = "24xx series I²C EEPROM protocol.";
    const struct {
        const DecoderInfo* d;
        const char* filter;
        bool matches;
    } cases[] = {
        {&i2c, "", true},           {&i2c, "  ", true},         {&i2c, "I2C", true},
        {&i2c, "i2c", true},        {&i2c, "I²C", true},         {&i2c, " i2c ", true},
        {&i2c, "integrated", true}, {&i2c, "MULTI-MASTER", true}, {&i2c, "spi", false},
        {&i2c, "I3C", false},       {&eeprom, "i2c", true},       {&eeprom, "24XX", true},
        {&eeprom, "eeprom24", true}, {&eeprom, "uart", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecoderMatches(*c.d, c.filter), c.matches) << c.d->id << " '" << c.filter << "'";
}

} // namespace
