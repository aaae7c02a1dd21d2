// A decoder id read from a file never picks what the embedded Python imports: only ids of the
// installed catalogue reach the library. The test puts a module of its own on PYTHONPATH that
// leaves a mark when imported, and names it (and a module of Python's own) as decoders.
#include "decode/decoder_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class DecoderIdsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Before the library starts: the interpreter reads PYTHONPATH once.
        folder = new fs::path(fs::temp_directory_path() / ("decoder_ids_" + std::to_string(getpid())));
        fs::create_directories(*folder);
        mark = new fs::path(*folder / "imported");
        std::ofstream(*folder / "leaves_mark.py") << "open(" << *mark << ", 'w').write('imported')\n";
        setenv("PYTHONPATH", folder->c_str(), 1);
        lib = new DecoderLibrary;
        std::string error;
        ASSERT_TRUE(lib->start(error)) << error;
    }
    static void TearDownTestSuite()
    {
        delete lib;
        fs::remove_all(*folder);
        delete folder;
        delete mark;
    }
    static DecoderLibrary* lib;
    static fs::path* folder;
    static fs::path* mark;
};
DecoderLibrary* DecoderIdsTest::lib = nullptr;
fs::path* DecoderIdsTest::folder = nullptr;
fs::path* DecoderIdsTest::mark = nullptr;

} // namespace

TEST_F(DecoderIdsTest, AnIdOutsideTheCatalogueIsRefusedWithoutALoadAttempt)
{
    const std::vector<uint8_t> samples(1000, 0xFF);
    for (const std::string id : {"leaves_mark", "this", "os", "uart.pd", "../leaves_mark"}) {
        EXPECT_EQ(lib->info(id), nullptr) << id;
        const auto rows = lib->decode({DecoderStack{{{id, {}, {}}}}}, samples.data(), samples.size(), 1000000);
        ASSERT_FALSE(rows.empty()) << id;
        EXPECT_EQ(rows.front().error, "未安装解码器 " + id);
        EXPECT_FALSE(fs::exists(*mark)) << id << " was imported";
    }
    // The installed decoders still load and run.
    ASSERT_NE(lib->info("uart"), nullptr);
    const auto rows = lib->decode({DecoderStack{{{"uart", {{"rx", 0}}, {}}}}}, samples.data(), samples.size(), 1000000);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().error, "");
}
