// Writes the seed inputs of every fuzz target with the program's own writers, so the corpus is
// made at build time and the repository holds no binary files.
// usage: fuzz_seeds OUTDIR   (makes OUTDIR/<target>/...)
#include "model/analyser/sample_store.h"
#include "files/data_file.h"
#include "model/memory/memory_image.h"
#include "files/rom_formats.h"
#include "box_core.h"
#include "files/mode_file.h"
#include "files/desktop_state_file.h"
#include "files/sigrok_session.h"
#include "files/vcd.h"

#include <zip.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

static fs::path outRoot;
static bool ok = true;

static void put(const std::string& target, const std::string& name, const uint8_t* data, size_t size)
{
    fs::path dir = outRoot / target;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    ok = ok && bool(out);
}

template <typename C> static void put(const std::string& target, const std::string& name, const C& c)
{
    put(target, name, reinterpret_cast<const uint8_t*>(c.data()), c.size());
}

static void modeSeeds()
{
    SlotTable table;
    InitSlots(table);
    put("mode_file", "reset.MOD", BuildModeImage(0, 2, 2, table));
    // A wired mode: a decoder digit, LEDs on IO lines and following keys, keys of every kind.
    table[1].kind = skSegHex;
    for (int j = 1; j <= 4; ++j)
        table[1].pin(j) = uint8_t(j);
    table[9].kind = skLedIO;
    table[9].pin(1) = 9;
    table[9].color = 2;
    table[10].kind = skLedKey;
    table[25].kind = skKeyRise;
    table[25].pin(1) = 41;
    table[26].kind = skKeyCount;
    for (int j = 1; j <= 4; ++j)
        table[26].pin(j) = uint8_t(42 + j);
    ModeImage wired = BuildModeImage(5, 0, 9, table);
    put("mode_file", "wired.MOD", wired);
    put("mode_file", "cut-in-slots.MOD", wired.data(), 200);
}

static void deskSeeds()
{
    put("desk_file", "no-name.DSK", BuildDeskImage(1, 0, ""));
    put("desk_file", "with-name.DSK", BuildDeskImage(2, 5, "/home/student/lab1.MOD"));
    put("desk_file", "gbk-name.DSK", BuildDeskImage(4, 7, "\xb4\xe6\xb4\xa2\xc6\xf7.MOD"));
}

static void laSeeds()
{
    static Capture capture;
    InitLAGroups(capture);
    std::vector<uint8_t> image(LAFileSize);
    StoreToLAImage(capture, image.data());
    put("la_file", "empty.LA", image);
    for (int i = 0; i < LAPageSize; ++i)
        capture.samples[i] = uint8_t(i);
    capture.sampleCount = LAPageSize;
    capture.groups[0].bus = 1;
    CopyGroupToBackup(capture, 0);
    StoreToLAImage(capture, image.data());
    put("la_file", "counter.LA", image);
}

// Byte 0 picks the format, byte 1 the block length (1 + byte * 128), then the file's text.
static void decoderSeeds()
{
    DecoderLayerSetup uart{"uart", {{"rx", 7}}, {{"baudrate", DecoderOptionValue::of(int64_t(9600))}}};
    DecoderLayerSetup i2c{"i2c", {{"scl", 0}, {"sda", 1}}, {{"address_format", DecoderOptionValue::of(std::string("unshifted"))}}};
    DecoderLayerSetup eeprom{"eeprom24xx", {}, {{"addr_counter", DecoderOptionValue::ofReal(0.5)}}};
    put("decoder_block", "two_stacks", EncodeDecoderBlock({DecoderStack{{uart}}, DecoderStack{{i2c, eeprom}}}));
    put("decoder_block", "none", EncodeDecoderBlock({}));
}

static void romSeeds()
{
    // (".hex" would be read by the replay as hexadecimal text of the input)
    const char* names[] = {"intel-hex.in", "mif.in", "coe.in", "readmemh.in"};
    std::vector<uint8_t> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 3 + (i >> 4));
    for (int f = 0; f < 4; ++f) {
        const std::string text = rom::Write(rom::Format(f), bytes.data(), int(bytes.size()));
        std::vector<uint8_t> input{uint8_t(f), 3};
        input.insert(input.end(), text.begin(), text.end());
        put("rom_image", names[f], input);
    }
}

// Memory images saved by the data file writer: empty, short, one byte short, exact and longer
// than the memory (as a file from elsewhere may be).
static void dataSeeds()
{
    const fs::path dir = outRoot / "data_file";
    fs::create_directories(dir);
    std::vector<uint8_t> image(MemorySize + 232);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 7 + (i >> 8));
    const std::pair<const char*, int> files[] = {{"empty.dat", 0},
                                                 {"short.dat", 300},
                                                 {"one-short.dat", MemorySize - 1},
                                                 {"exact.dat", MemorySize},
                                                 {"over-long.dat", int(image.size())}};
    for (const auto& [name, size] : files) {
        const FileResult r = WriteDataFile(QString::fromStdString((dir / name).string()), image.data(), size);
        if (!r.ok)
            std::fprintf(stderr, "%s\n", r.error.toLocal8Bit().constData());
        ok = ok && r.ok;
    }
}

// Replies as the simulated box gives them, cut into pieces in the link fuzzer's input form.
static void linkSeeds()
{
    struct Cmd {
        uint8_t pick, code;
        int frameLength;
    };
    const Cmd cmds[] = {{0, 0x04, 3}, {1, 0x01, 3}, {2, 0x02, 3}, {3, 0x0E, 3}, {4, 0x33, 3}};
    boxsim::BoxCore core;
    for (const Cmd& c : cmds) {
        std::vector<uint8_t> frame(size_t(c.frameLength), 0);
        frame[0] = 0x5A;
        frame[1] = 0xA5;
        frame[2] = c.code;
        std::vector<uint8_t> reply = core.Handle(frame.data(), int(frame.size()), 0);
        for (size_t piece : {size_t(63), size_t(7)}) {
            std::vector<uint8_t> input{c.pick};
            for (size_t i = 0; i < reply.size(); i += piece) {
                const size_t n = std::min(piece, reply.size() - i);
                input.push_back(uint8_t(n | (piece == 7 ? 0x40 : 0)));
                input.insert(input.end(), reply.begin() + long(i), reply.begin() + long(i + n));
            }
            char name[32];
            std::snprintf(name, sizeof name, "code-%02x-by-%zu", c.code, piece);
            put("link_reply", name, input);
        }
    }
}

// Waveform files of other tools: our own exports, and a simulator's kind of VCD (the same net in
// two scopes, vectors, x and z, values before the first timestamp).
static void waveSeeds()
{
    std::vector<uint8_t> a(200), b(200);
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = uint8_t(i / 3);
        b[i] = uint8_t(i * 7);
    }
    const std::vector<SampleGroup> groups = {{"LA", {"LA.0", "LA.1", "LA.2", "LA.3", "LA.4", "LA.5", "LA.6", "LA.7"}, a.data()},
                                             {"Backup", {"B.0", "", "x y", "B.3", "B.4", "B.5", "B.6", "B.7"}, b.data()}};
    put("vcd_file", "export.vcd", WriteVcd(groups, 200, 3));
    put("vcd_file", "vectors.vcd", WriteVcd(groups, 200, 0, true));
    put("vcd_file", "simulator.vcd",
        std::string("$date today $end\n$timescale 1ps $end\n$scope module tb $end\n$var wire 1 ! q2 $end\n"
                    "$var wire 3 \" q [2:0] $end\n$var reg 1 # clk $end\n$scope module dut $end\n"
                    "$var wire 1 # clk $end\n$var real 64 $ v $end\n$upscope $end\n$upscope $end\n"
                    "$enddefinitions $end\n$dumpvars\nx!\nbxz0 \"\n0#\nr1.5 $\n$end\n#0\n#500\n1#\n"
                    "#1000\n0#\nb101 \"\n1!\n$comment c $end\n#1500\n1#\n"));
    std::vector<uint8_t> sr;
    std::string error;
    if (WriteSigrokSession(groups, 200, 1000, sr, error))
        put("sigrok_session", "export.sr", sr);
    else
        ok = false;
}

// A zip archive of these members, each deflated.
static std::vector<uint8_t> zipOf(const std::vector<std::pair<std::string, std::string>>& files)
{
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &ze);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &ze);
    zip_source_keep(src);
    for (const auto& [name, text] : files) {
        const zip_int64_t i = zip_file_add(za, name.c_str(), zip_source_buffer(za, text.data(), text.size(), 0), 0);
        zip_set_file_compression(za, zip_uint64_t(i), ZIP_CM_DEFLATE, 9);
    }
    zip_close(za);
    zip_stat_t st;
    zip_source_stat(src, &st);
    std::vector<uint8_t> out(size_t(st.size));
    zip_source_open(src);
    zip_source_read(src, out.data(), st.size);
    zip_source_close(src);
    zip_source_free(src);
    return out;
}

// The whole .LA load: two length bytes, the header and group records, then what follows the
// fixed part (see la_load_fuzz.cpp).
static void laLoadSeeds()
{
    static Capture capture;
    InitLAGroups(capture);
    capture.groups[0].bus = 1;
    std::vector<uint8_t> image(LAFileSize);
    StoreToLAImage(capture, image.data());
    auto seed = [&](const char* name, const std::vector<uint8_t>& tail, bool cut = false) {
        std::vector<uint8_t> in{uint8_t(LAFileSamplesOffset & 0xFF), uint8_t(LAFileSamplesOffset >> 8 | (cut ? 0x80 : 0))};
        in.insert(in.end(), image.begin(), image.begin() + LAFileSamplesOffset);
        in.insert(in.end(), tail.begin(), tail.end());
        put("la_load", name, in);
    };
    DecoderLayerSetup uart{"uart", {{"rx", 7}}, {{"baudrate", DecoderOptionValue::of(int64_t(9600))}}};
    DecoderLayerSetup i2c{"i2c", {{"scl", 0}, {"sda", 1}}, {}};
    DecoderLayerSetup eeprom{"eeprom24xx", {}, {{"addr_counter", DecoderOptionValue::ofReal(0.5)}}};
    seed("no-decoders", {});
    seed("two-stacks", EncodeDecoderBlock({DecoderStack{{uart}}, DecoderStack{{i2c, eeprom}}}));
    DecoderLayerSetup nan{"uart", {{"rx", 0}}, {{"sample_point", DecoderOptionValue::ofReal(std::nan(""))}}};
    seed("not-finite-option", EncodeDecoderBlock({DecoderStack{{nan}}}));
    seed("module-as-id", EncodeDecoderBlock({DecoderStack{{DecoderLayerSetup{"this", {}, {}}}}}));
    seed("short", {}, true);
}

// Opening into a group: byte 0 picks period and group, then the file. Besides ordinary files, the
// expanding kinds made small: a name past the bound, deep scopes of long names over many
// variables, values long past the last sample, a session whose members inflate far beyond their
// size, an absurd rate, oversized metadata.
static void waveOpenSeeds()
{
    auto seed = [](const char* name, uint8_t pick, const std::string& file) {
        std::vector<uint8_t> in{pick};
        in.insert(in.end(), file.begin(), file.end());
        put("wave_open", name, in);
    };
    std::vector<uint8_t> a(200);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = uint8_t(i / 3);
    const std::vector<SampleGroup> groups = {{"LA", {"LA.0", "LA.1", "LA.2", "LA.3", "LA.4", "LA.5", "LA.6", "LA.7"}, a.data()}};
    seed("export.vcd", 1, WriteVcd(groups, 200, 3));
    const std::string head = "$timescale 1 us $end\n";
    seed("long-name.vcd", 1, head + "$var wire 1 ! " + std::string(1100, 'n') + " $end\n$enddefinitions $end\n");
    std::string deep = head;
    for (int d = 0; d < 12; ++d)
        deep += "$scope module " + std::string(100, char('a' + d)) + " $end\n";
    for (int k = 0; k < 300; ++k)
        deep += "$var wire 1 v" + std::to_string(k) + " s $end\n";
    for (int d = 0; d < 12; ++d)
        deep += "$upscope $end\n";
    seed("deep-scopes.vcd", 1, deep + "$enddefinitions $end\n#0\n1v0\n");
    std::string longRun = head + "$var wire 1 ! x $end\n$var real 1 \" r $end\n$enddefinitions $end\n";
    for (int i = 0; i < 2000; ++i)
        longRun += "#" + std::to_string(i) + "\n" + (i % 2 ? "1!\n" : "0!\n");
    seed("long-run.vcd", 0x81, longRun);
    std::vector<uint8_t> sr;
    std::string error;
    if (WriteSigrokSession(groups, 200, 1000, sr, error))
        seed("export.sr", 1, std::string(sr.begin(), sr.end()));
    const std::string md = "[device 1]\ncapturefile=logic-1\ntotal probes=8\nprobe1=a\nprobe2=b\nunitsize=1\n";
    const std::string zeros(1 << 20, '\0');
    const auto bomb = zipOf({{"version", "2"}, {"metadata", md + "samplerate=999 GHz\n"}, {"logic-1-1", zeros},
                             {"logic-1-2", zeros}, {"logic-1-3", zeros}});
    seed("inflating.sr", 1, std::string(bomb.begin(), bomb.end()));
    const auto meta = zipOf({{"version", "2"}, {"metadata", md + std::string(100000, '#')}, {"logic-1-1", "\x01"}});
    seed("big-metadata.sr", 1, std::string(meta.begin(), meta.end()));
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUTDIR\n");
        return 2;
    }
    outRoot = argv[1];
    modeSeeds();
    deskSeeds();
    laSeeds();
    decoderSeeds();
    linkSeeds();
    romSeeds();
    dataSeeds();
    waveSeeds();
    laLoadSeeds();
    waveOpenSeeds();
    if (!ok)
        std::fprintf(stderr, "could not write the seeds under %s\n", argv[1]);
    return ok ? 0 : 1;
}
