// The simulated box stays bounded and reads what the program writes: its record of frames does
// not grow with a long session, --capture takes page 0 of any waveform file the program saves,
// and the tools it starts have their standard output read apart from their complaints.
#include "box_sim.h"
#include "run_tool.h"

#include "model/analyser/decoder_settings.h"
#include "model/analyser/sample_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

std::string WriteTemp(const std::string& name, const Bytes& bytes)
{
    const fs::path p = fs::temp_directory_path() / ("boxsim_bounds_" + std::to_string(getpid()) + "_" + name);
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p.string();
}

// A waveform file as the program writes it: the store's image, then the decoders if any.
Bytes WaveFile(const std::vector<DecoderStack>& decoders)
{
    auto capture = std::make_unique<Capture>();
    InitLAGroups(*capture);
    for (int i = 0; i < LAPageSize; ++i)
        capture->samples[i] = uint8_t(i * 7);
    Bytes image(static_cast<size_t>(LAFileSize));
    StoreToLAImage(*capture, image.data());
    if (!decoders.empty()) {
        const Bytes block = EncodeDecoderBlock(decoders);
        image.insert(image.end(), block.begin(), block.end());
    }
    return image;
}

} // namespace

TEST(BoxSimCaptureFile, TakesPageZeroOfEveryWaveFileTheProgramWrites)
{
    DecoderLayerSetup uart{"uart", {{"rx", 0}}, {{"baudrate", DecoderOptionValue::of(int64_t(9600))}}};
    const std::vector<DecoderStack> stacks = {{{uart}}, {{uart}}};
    Bytes raw(32768);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = uint8_t(i * 7);
    Bytes garbageTail = WaveFile({});
    garbageTail.resize(garbageTail.size() + 100, 0x55);
    struct Case {
        const char* name;
        Bytes bytes;
        bool ok;
    } cases[] = {
        {"raw samples", raw, true},
        {"waveform file without decoders", WaveFile({}), true},
        {"waveform file with two decoder stacks", WaveFile(stacks), true},
        {"waveform file with something else after it", garbageTail, false},
        {"a short file", Bytes(1000), false},
        {"one byte too many samples", Bytes(32769), false},
    };
    for (const Case& c : cases) {
        const std::string path = WriteTemp("capture.LA", c.bytes);
        std::vector<uint8_t> samples;
        std::string error;
        EXPECT_EQ(boxsim::ReadCaptureFile(path, samples, error), c.ok) << c.name << ": " << error;
        if (c.ok)
            EXPECT_EQ(samples, raw) << c.name;
        else
            EXPECT_NE(error.find(path), std::string::npos) << c.name << ": " << error;
        fs::remove(path);
    }
}

TEST(BoxSimLine, KeepsABoundedRecordOfFramesAndCountsThemAll)
{
    boxsim::Options options;
    options.keptFrames = 8;
    boxsim::BoxSim sim(options);
    std::string error;
    ASSERT_TRUE(sim.Start(error)) << error;
    const int fd = ::open(sim.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    constexpr int Sent = 30;
    for (int i = 0; i < Sent; ++i) {
        const uint8_t stop[] = {0x5A, 0xA5, 0x10};
        ASSERT_EQ(::write(fd, stop, sizeof stop), ssize_t(sizeof stop));
        // Each reply is read before the next frame, so the frames cannot run together.
        uint8_t reply = 0;
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 2000), 1);
        ASSERT_EQ(::read(fd, &reply, 1), 1);
    }
    ASSERT_TRUE(sim.WaitFrames(Sent, 2000));
    EXPECT_EQ(sim.FrameCount(), Sent);
    const auto frames = sim.Frames();
    EXPECT_EQ(frames.size(), 8u);
    EXPECT_EQ(frames.back(), (Bytes{0x5A, 0xA5, 0x10}));
    ::close(fd);
}

TEST(BoxSimTools, StdoutIsReadApartFromStderrInAFixedLocale)
{
    // The machine's locale may be one it lacks; the tool gets a fixed one all the same.
    setenv("LANG", "zh_CN.UTF-8", 1);
    setenv("LC_ALL", "zh_CN.UTF-8", 1);
    boxsim::verilog::ToolOutput said;
    const int rc = boxsim::verilog::RunTool(
        {"sh", "-c", "echo 'perl: warning: Setting locale failed.' >&2; echo /usr/share/verilator; "
                     "echo \"$LANG $LC_ALL\"; exit 3"},
        said);
    EXPECT_EQ(rc, 3);
    EXPECT_EQ(said.out, "/usr/share/verilator\nC.UTF-8 C.UTF-8\n");
    EXPECT_EQ(said.err, "perl: warning: Setting locale failed.\n");

    // A tool that fills its error pipe before it writes a word on stdout does not hang the reader.
    boxsim::verilog::ToolOutput loud;
    EXPECT_EQ(boxsim::verilog::RunTool({"sh", "-c", "head -c 200000 /dev/zero >&2; echo done"}, loud), 0);
    EXPECT_EQ(loud.out, "done\n");
    EXPECT_EQ(loud.err.size(), 200000u);

    boxsim::verilog::ToolOutput none;
    EXPECT_EQ(boxsim::verilog::RunTool({"/nonexistent/tool"}, none), 127);
}
