// The program's own link (the code that talks to a real box) against boxsim running a Verilog
// design: the configuration, the status poll, a key and a capture all reach the design.
#include "link/box_link.h"

#include "box_sim.h"
#include "verilog_design.h"

#include "support/eventually.h"
#include "support/link_on_simulated_box.h"

#include <gtest/gtest.h>

#include <array>
#include <mutex>

namespace {

bool Io(const std::array<uint8_t, BoxStateBytes>& s, int line)
{
    return (s[size_t(line / 8)] >> (line % 8)) & 1;
}

} // namespace

TEST(DesignThroughTheLink, TheProgramsLinkDrivesAndWatchesAVerilogDesign)
{
    boxsim::verilog::DesignOptions o;
    o.sources = {std::string(BOXSIM_EXAMPLES) + "/xilinx/blink.v"};
    o.pinsFile = std::string(BOXSIM_EXAMPLES) + "/xilinx/blink.ucf";
    o.cacheDir = BOXSIM_TEST_CACHE;
    std::string error;
    boxsim::Options options;
    options.design = boxsim::verilog::LoadDesign(o, error);
    ASSERT_TRUE(options.design) << error;

    LinkOnSimulatedBox box;
    std::mutex m;
    std::shared_ptr<const CapturePage> page;
    box.events.capture.uploaded = [&](std::shared_ptr<const CapturePage> p, const CaptureStart&) {
        std::lock_guard<std::mutex> l(m);
        page = std::move(p);
    };
    ASSERT_TRUE(box.connect(error, options)) << error;
    BoxLink& link = *box.link;
    link.identify();
    link.linkStart();

    // K0 a high/low key on IO40 (the design's key pin), both clocks at 10 MHz, nothing else.
    std::array<uint8_t, ConfigImageBytes> image;
    image.fill(0xFF);
    image[0] = 0x55;
    image[1] = 0;
    image[2] = image[3] = 2;
    image[4] = image[5] = 0;
    for (int k = 0; k < 8; ++k)
        image[size_t(6 + k)] = 0;
    image[6] = 3;
    image[14] = 40;
    link.downloadConfig(image);
    ASSERT_FALSE(link.linkError());

    std::array<uint8_t, BoxStateBytes> state{};
    ASSERT_TRUE(link.pollState(state));
    EXPECT_FALSE(Io(state, 8)) << "LED 0, key up";
    EXPECT_TRUE(Io(state, 9)) << "LED 1";
    EXPECT_FALSE(Io(state, 10)) << "LED 2";
    EXPECT_TRUE(Io(state, 11)) << "LED 3";
    std::array<uint8_t, KeyDriveBytes> keys{1};
    link.sendKeys(keys);
    ASSERT_TRUE(link.pollState(state));
    EXPECT_TRUE(Io(state, 8)) << "LED 0, key down";

    // 100 ns a sample, triggered on 0: the design's counter, one step a sample.
    link.setBoardRunning(true);
    ASSERT_TRUE(link.startCapture(1, 0xFF, 0x00));
    ASSERT_TRUE(Eventually([&] { return !link.captureAlive(); }, 20000));
    std::lock_guard<std::mutex> l(m);
    ASSERT_TRUE(page);
    int wrong = 0;
    for (size_t i = 0; i < page->size(); ++i)
        wrong += (*page)[i] != uint8_t(i);
    EXPECT_EQ(wrong, 0);
}
