/*
 * Checks the rom:: text formats: Intel HEX, MIF, COE and $readmemh memory files. The tests cover
 * choosing a format from a file name, round trips of random images of several sizes, and the exact
 * text written. They also cover the syntax each reader accepts and the line and reason given for
 * each bad file. Where srecord is installed, they check that it and this reader agree on Intel HEX
 * in both directions. Read takes the text and the image size and gives ok, an image with data,
 * given flags and a count, and on failure a line number and reason.
 */
#include "files/rom_formats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using rom::Format;

namespace {

std::vector<uint8_t> RandomBytes(int n, unsigned seed)
{
    // A fixed seed gives the same bytes on every run, so a failure reproduces.
    std::mt19937 gen(seed);
    std::vector<uint8_t> out(static_cast<size_t>(n));
    for (auto& b : out)
        b = uint8_t(gen());
    // a few runs, so the MIF writer's ranges are exercised
    for (int i = 0; i + 40 < n; i += 997)
        std::fill(out.begin() + i, out.begin() + i + 40, uint8_t(i));
    return out;
}

const Format AllFormats[] = {Format::IntelHex, Format::Mif, Format::Coe, Format::Mem};

// Names a format in failure messages; "?" appears only if a value outside the enum arrives.
const char* Name(Format f)
{
    switch (f) {
    case Format::IntelHex: return "hex";
    case Format::Mif: return "mif";
    case Format::Coe: return "coe";
    case Format::Mem: return "mem";
    }
    return "?";
}

} // namespace

TEST(RomFormats, FormatFollowsTheExtension)
{
    struct Case {
        const char* name;
        // The nullopt cases are an unknown extension, a bare "hex" with no dot, and ".hex" on a
        // folder rather than the file. Only the file's own extension counts, matched without
        // regard to case.
        std::optional<Format> format;
    } cases[] = {
        {"rom.hex", Format::IntelHex}, {"ROM.HEX", Format::IntelHex}, {"a/b.c/rom.Mif", Format::Mif},
        {"x.coe", Format::Coe},         {"x.mem", Format::Mem},         {"x.bin", std::nullopt},
        {"hex", std::nullopt},          {"dir.hex/rom", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rom::FormatForName(c.name), c.format) << c.name;
}

TEST(RomFormats, EachFormatReadsBackWhatItWrote)
{
    for (Format f : AllFormats)
        for (int size : {1, 15, 16, 17, 100, 32768}) {
            const auto data = RandomBytes(size, unsigned(size) * 31 + unsigned(f));
            const std::string text = rom::Write(f, data.data(), size);
            const auto r = rom::Read(f, text, size);
            ASSERT_TRUE(r.ok) << Name(f) << " " << size << ": line " << r.line << ": " << r.reason;
            // count is the number of addresses the text filled; it must equal size, so every byte
            // was written.
            EXPECT_EQ(r.image.count, size) << Name(f);
            EXPECT_EQ(r.image.data, data) << Name(f) << " " << size;
        }
}

TEST(RomFormats, WrittenTextLooksAsTheToolsExpect)
{
    const uint8_t data[] = {0x00, 0x01, 0x02, 0x02, 0x02, 0xFF};
    // This is one data record of all six bytes at address 0 with its checksum, followed by the
    // end-of-file record.
    EXPECT_EQ(rom::Write(Format::IntelHex, data, 6), ":060000000001020202FFF4\n:00000001FF\n");
    const std::string mif = rom::Write(Format::Mif, data, 6);
    EXPECT_NE(mif.find("WIDTH=8;\nDEPTH=6;"), std::string::npos);
    // The three equal 02 bytes at addresses 2 to 4 are written as one range rather than three
    // lines.
    EXPECT_NE(mif.find("[0002..0004]  :   02;"), std::string::npos);
    EXPECT_NE(mif.find("0005  :   FF;\nEND;"), std::string::npos);
    const std::string coe = rom::Write(Format::Coe, data, 6);
    EXPECT_NE(coe.find("memory_initialization_radix=16;\nmemory_initialization_vector=\n00, 01, 02, 02, 02, FF;"),
              std::string::npos);
    EXPECT_NE(rom::Write(Format::Mem, data, 6).find("@0000\n00 01 02 02 02 FF\n"), std::string::npos);
}

TEST(RomFormats, ReadersAcceptTheGrammarsVariety)
{
    struct Case {
        Format format;
        const char* text;
        // Each listed address must be marked given with that value. Because count must equal the
        // number of pairs, no other address may be filled.
        std::vector<std::pair<int, int>> bytes; // address, value
    } cases[] = {
        // Intel HEX: lower case, CRLF, blank lines, an extended linear address of 0, a start address
        {Format::IntelHex, ":0400100001020304E2\r\n\r\n:020000040000FA\r\n:0400000500000000F7\r\n:00000001ff\r\n",
         {{0x10, 1}, {0x11, 2}, {0x12, 3}, {0x13, 4}}},
        // records after the end-of-file record are not read
        {Format::IntelHex, ":0100000041BE\n:00000001FF\n:0100010042BC\n", {{0, 0x41}}},
        // an extended segment address counts in paragraphs of 16 bytes: segment 1 + 20H is 30H
        {Format::IntelHex, ":020000020001FB\n:01002000419E\n:00000001FF\n", {{0x30, 0x41}}},
        // MIF: comments, other radices, a range, several values after one address, repeats in a range
        {Format::Mif,
         "-- a comment\n% a block\ncomment %\nDEPTH = 256; WIDTH = 8;\nADDRESS_RADIX = DEC;\nDATA_RADIX = BIN;\n"
         "CONTENT BEGIN\n 10 : 00001111;\n [20..23] : 1 10;\n 30 : 1 11 111;\nEND;\n",
         {{10, 15}, {20, 1}, {21, 2}, {22, 1}, {23, 2}, {30, 1}, {31, 3}, {32, 7}}},
        {Format::Mif, "WIDTH=8;DEPTH=4;ADDRESS_RADIX=UNS;DATA_RADIX=OCT;CONTENT BEGIN 3:377; END;", {{3, 255}}},
        // DEC is signed: -1 is FFH, -128 is 80H; 255 still reads; -0 is 0
        {Format::Mif, "WIDTH=8;\nDEPTH=8;\nDATA_RADIX=DEC;\nCONTENT BEGIN\n0:-1 -128 255 127;\n[4..5]:-2;\n6:-0;\nEND;\n",
         {{0, 0xFF}, {1, 0x80}, {2, 0xFF}, {3, 0x7F}, {4, 0xFE}, {5, 0xFE}, {6, 0}}},
        // COE: comments after ';', values across lines, spaces as separators, radix 10 and 2
        {Format::Coe,
         "; header\nMEMORY_INITIALIZATION_RADIX = 10 ; decimal\nmemory_initialization_vector =\n 1, 2 , 255\n 4;\n",
         {{0, 1}, {1, 2}, {2, 255}, {3, 4}}},
        {Format::Coe, "memory_initialization_radix=2;\nmemory_initialization_vector=101,11111111;", {{0, 5}, {1, 255}}},
        // $readmemh: comments, @ addresses, underscores, upper and lower case
        {Format::Mem, "// head\n@10 aa Bb /* two\nlines */ c_c\n@0002\n0f // end\n", {{0x10, 0xAA}, {0x11, 0xBB}, {0x12, 0xCC}, {2, 0x0F}}},
    };
    for (const auto& c : cases) {
        // Every case is read as a 256-byte image.
        const auto r = rom::Read(c.format, c.text, 256);
        ASSERT_TRUE(r.ok) << Name(c.format) << ": line " << r.line << ": " << r.reason << "\n" << c.text;
        EXPECT_EQ(r.image.count, int(c.bytes.size())) << c.text;
        // In the first MIF case the range [20..23] has two values, so they repeat as 1, 2, 1, 2 to
        // fill four addresses.
        for (auto [a, v] : c.bytes) {
            EXPECT_TRUE(r.image.given[size_t(a)]) << c.text << " @" << a;
            EXPECT_EQ(r.image.data[size_t(a)], v) << c.text << " @" << a;
        }
    }
}

TEST(RomFormats, BadFilesNameTheLineAndTheReason)
{
    struct Case {
        Format format;
        const char* text;
        // Lines count from 1. An error found only at the end, such as a missing end-of-file record
        // or END;, names the last line read, or 1 for empty text.
        int line;
        const char* reason; // a part of the reason
    } cases[] = {
        {Format::IntelHex, ":0100000041BE\n0100010042BC\n:00000001FF\n", 2, "must begin with ':'"},
        {Format::IntelHex, ":0100000041BF\n:00000001FF\n", 1, "checksum BFH is wrong, the record needs BEH"},
        {Format::IntelHex, ":0200000041BD\n:00000001FF\n", 1, "says 2 data bytes but holds 1"},
        {Format::IntelHex, ":01000000G1BE\n", 1, "'G1' is no hex byte"},
        {Format::IntelHex, ":0100000041B\n", 1, "even number"},
        {Format::IntelHex, ":0100000641B8\n:00000001FF\n", 1, "unknown record type 06"},
        {Format::IntelHex, ":0100000041BE\n:0100010042BC\n", 2, "without its end-of-file record"},
        {Format::IntelHex, "", 1, "without its end-of-file record"},
        {Format::IntelHex, ":01010000AA54\n:00000001FF\n", 1, "address 0100H lies beyond the 256 bytes"},
        {Format::IntelHex, ":020000040001F9\n:0100000041BE\n:00000001FF\n", 2, "address 10000H lies beyond"},
        {Format::Mif, "WIDTH=16;\nDEPTH=4;\nCONTENT BEGIN\n0:1;\nEND;\n", 1, "only WIDTH=8"},
        {Format::Mif, "DEPTH=4;\nCONTENT BEGIN\n0:1;\nEND;\n", 2, "WIDTH must be given"},
        {Format::Mif, "WIDTH=8;\nDEPTH=4;\nCONTENT BEGIN\n0:1;\n4:2;\nEND;\n", 5, "beyond DEPTH=4"},
        {Format::Mif, "WIDTH=8;\nDEPTH=4;\nCONTENT BEGIN\n0:1FF;\nEND;\n", 4, "1FFH does not fit in 8 bits"},
        {Format::Mif, "WIDTH=8;\nDEPTH=4;\nDATA_RADIX=DEC;\nCONTENT BEGIN\n0:1A;\nEND;\n", 5, "'1A' is no value in radix 10"},
        {Format::Mif, "WIDTH=8;\nDEPTH=4;\nCONTENT BEGIN\n0:1\n1:2;\nEND;\n", 5, "';' expected before ':'"},
        // signed only in DEC, and only from -128 to 255
        {Format::Mif, "WIDTH=8;\nDEPTH=4;\nDATA_RADIX=DEC;\nCONTENT BEGIN\n0:-129;\nEND;\n", 5, "-129 does not fit in 8 bits"},
        {Format::Mif, "WIDTH=8;\nDEPTH=4;\nDATA_RADIX=DEC;\nCONTENT BEGIN\n0:256;\nEND;\n", 5, "100H does not fit in 8 bits"},
        {Format::Mif, "WIDTH=8;\nDEPTH=4;\nDATA_RADIX=UNS;\nCONTENT BEGIN\n0:-1;\nEND;\n", 5, "'-1' is no value in radix 10"},
        {Format::Mif, "WIDTH=8;\nDEPTH=4;\nDATA_RADIX=HEX;\nCONTENT BEGIN\n0:-1;\nEND;\n", 5, "'-1' is no value in radix 16"},
        {Format::Mif, "WIDTH=8;\nDEPTH=4;\nADDRESS_RADIX=DEC;\nDATA_RADIX=DEC;\nCONTENT BEGIN\n-1:1;\nEND;\n", 6, "'-1' is no address"},
        {Format::Mif, "WIDTH=8;\nDEPTH=4;\nDATA_RADIX=DEC;\nCONTENT BEGIN\n0:-;\nEND;\n", 5, "unexpected character '-'"},
        {Format::Mif, "WIDTH=8;\nDEPTH=4;\nCONTENT BEGIN\n0:1;\n", 4, "'END;' expected"},
        {Format::Mif, "WIDTH=8;\nDEPTH=4;\nCONTENT BEGIN\n[3..1]:1;\nEND;\n", 4, "runs backwards"},
        {Format::Mif, "WIDTH=8;\nDEPTH=4;\nADDRESS_RADIX=HEXA;\nCONTENT BEGIN\nEND;\n", 3, "unknown radix"},
        {Format::Mif, "WIDTH=8;\nDEPTH=4;\n% open\nCONTENT BEGIN\nEND;\n", 3, "not closed"},
        {Format::Mif, "WIDTH=8;\nDEPTH=4;\nCONTENT BEGIN\n0:1;\nEND;\nmore", 6, "text after END;"},
        {Format::Coe, "memory_initialization_vector=1,2;\n", 1, "radix must come before"},
        {Format::Coe, "memory_initialization_radix=8;\nmemory_initialization_vector=1;\n", 1, "must be 2, 10 or 16"},
        {Format::Coe, "memory_initialization_radix=16;\nmemory_initialization_vector=\n1,2,\n3,G4;\n", 4, "'G4' is no number in radix 16"},
        {Format::Coe, "memory_initialization_radix=16;\nmemory_initialization_vector=\n1,2,\n3,4\n", 4, "does not end with ';'"},
        {Format::Coe, "memory_initialization_radix=16;\n", 1, "no memory_initialization_vector"},
        {Format::Coe, "memory_initialization_radix=16;\nradix=16;\n", 2, "unknown keyword 'radix'"},
        {Format::Coe, "memory_initialization_radix=16;\nmemory_initialization_vector=100;\n", 2, "100H does not fit"},
        {Format::Mem, "00 01\n02 1x\n", 2, "unknown (x or z) digits"},
        {Format::Mem, "00 01\n@FFFF 02\n", 2, "address FFFFH lies beyond"},
        {Format::Mem, "00\n\n1FF\n", 3, "1FFH does not fit"},
        {Format::Mem, "00 /* open\n\n", 1, "not closed"},
        {Format::Mem, "00\n#\n", 2, "unexpected character '#'"},
        {Format::Mem, "00 g0\n", 1, "'g0' is no hex number"},
    };
    for (const auto& c : cases) {
        // The Intel HEX checksum is the two's complement of the byte sum: 01+00+00+00+41 = 42H,
        // and 100H - 42H = BEH, so BF is refused. In DEC radix values from -128 to 255 are taken,
        // so -129 and 256 fail, and 256 is reported as 100H.
        const auto r = rom::Read(c.format, c.text, 256);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.line, c.line) << Name(c.format) << ": " << c.text << "\n" << r.reason;
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << c.text << "\ngot: " << r.reason;
        // A failed read gives no partial image, even when earlier lines were read.
        EXPECT_TRUE(r.image.data.empty()) << "a failed read gives no bytes";
    }
}

// Debian's srecord reads what we write: its own view of the addresses and bytes must be ours.
TEST(RomFormats, SrecordReadsOurIntelHex)
{
    // std::system returns 0 only when the shell finds srec_cat, so the test is skipped, not
    // failed, where the package is absent.
    if (std::system("command -v srec_cat >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "srec_cat is not installed (Debian package srecord); only our own reader checked the output";
    char dir[] = "/tmp/romhexXXXXXX";
    // mkdtemp replaces the XXXXXX in place, so dir afterwards holds the path of the folder it
    // made.
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string hex = std::string(dir) + "/rom.hex", bin = std::string(dir) + "/rom.bin";
    for (int size : {1, 17, 32768}) {
        const auto data = RandomBytes(size, 77u + unsigned(size));
        // The ofstream temporary is flushed and closed at the end of this statement, before
        // srec_info opens the file.
        std::ofstream(hex, std::ios::binary) << rom::Write(Format::IntelHex, data.data(), size);
        const std::string info = "srec_info " + hex + " -intel >/dev/null 2>&1";
        EXPECT_EQ(std::system(info.c_str()), 0) << "srec_info refused the file, size " << size;
        const std::string cat = "srec_cat " + hex + " -intel -o " + bin + " -binary 2>&1";
        ASSERT_EQ(std::system(cat.c_str()), 0) << size;
        std::ifstream in(bin, std::ios::binary);
        std::vector<uint8_t> back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Comparing srec_cat's binary output with the original bytes checks both the bytes and the
        // addresses they were placed at.
        EXPECT_EQ(back, data) << "srec_cat's bytes differ, size " << size;
    }
    // and what srec_cat writes, our reader takes
    const auto data = RandomBytes(300, 5);
    // 300 random bytes, with one run of 40 at the start because 997 is beyond the size.
    std::ofstream(bin, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), 300);
    const std::string back = "srec_cat " + bin + " -binary -o " + hex + " -intel 2>&1";
    ASSERT_EQ(std::system(back.c_str()), 0);
    std::stringstream text;
    text << std::ifstream(hex).rdbuf();
    // The image is larger than the file's 300 bytes, so only the first 300 are compared, and count
    // shows that no other address was given.
    const auto r = rom::Read(Format::IntelHex, text.str(), 32768);
    ASSERT_TRUE(r.ok) << r.line << ": " << r.reason;
    EXPECT_EQ(std::vector<uint8_t>(r.image.data.begin(), r.image.data.begin() + 300), data);
    EXPECT_EQ(r.image.count, 300);
    std::remove(hex.c_str());
    std::remove(bin.c_str());
    // rmdir removes only an empty folder, so both files are removed before it.
    rmdir(dir);
}
