// The whole program against boxsim running a student's Verilog design (a .ucf maps its ports):
// it connects, the board diagram shows the LEDs the design lights, and a key pressed on the
// diagram reaches the design's input.
#include "ui/board/board_diagram.h"
#include "ui/board/key_settings_dialog.h"
#include "ui/board/led_settings_dialog.h"
#include "ui/board/slot_button.h"
#include "model/board/slots.h"

#include "verilog_design.h"

#include "support/program_on_simulated_box.h"

#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

namespace {

const std::string Examples = BOXSIM_EXAMPLES;
constexpr int FirstLed = 9, K0 = 25;

TEST(DesignThroughTheProgram, ConnectsShowsTheDesignsLedsAndAKeyReachesIt)
{
    // Built once per test run into the cache the other design tests use.
    boxsim::verilog::DesignOptions o;
    o.sources = {Examples + "/xilinx/blink.v"};
    o.pinsFile = Examples + "/xilinx/blink.ucf";
    o.cacheDir = BOXSIM_TEST_CACHE;
    std::string error;
    boxsim::Options options;
    options.design = boxsim::verilog::LoadDesign(o, error);
    ASSERT_TRUE(options.design) << error;

    ProgramOnSimulatedBox on;
    ASSERT_TRUE(on.start(error, options)) << error;
    Program& program = *on.program;
    ASSERT_TRUE(on.connect()) << on.messages();
    EXPECT_EQ(program.link().boardCode(), 0) << "the board the .ucf is written for";

    // L0..L3 on IO8..IO11, where the pin file puts led<0..3>, through their settings dialogs.
    for (int l = 0; l < 4; ++l) {
        on.script.modalAnswers.push_back([l](QDialog& d) {
            auto& dialog = dynamic_cast<LedSettingsDialog&>(d);
            dialog.pinBox()->setCurrentIndex(8 + l + 1);
            dialog.pinChosen();
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(program.diagram()->slotButton(FirstLed + l), Qt::RightButton);
    }
    // K0 a rising-edge key on IO40, the design's key pin.
    on.script.modalAnswers.push_back([](QDialog& d) {
        auto& k = dynamic_cast<KeySettingsDialog&>(d);
        k.setConnectionItem(1);
        k.pinList(1)->setCurrentIndex(1);
        k.pinChosen(1);
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(program.diagram()->slotButton(K0), Qt::RightButton);
    ASSERT_TRUE(on.script.messages.empty()) << on.messages();
    for (int l = 0; l < 4; ++l)
        ASSERT_EQ(program.board().slotTable[FirstLed + l].pin(1), 8 + l + 1) << "L" << l;
    ASSERT_EQ(program.board().slotTable[K0].kind, skKeyRise);
    ASSERT_EQ(program.board().slotTable[K0].pin(1), 41);

    // Started, the polls bring the design's outputs: LEDs 1..3 show 1 0 1, LED 0 the key, up.
    program.panel()->startButton()->click();
    ASSERT_TRUE(on.waitLinkIdle());
    ASSERT_TRUE(program.link().boardRunning()) << on.messages();
    auto shown = [&](int l) { return program.board().slotTable[FirstLed + l].shown; };
    EXPECT_TRUE(on.waitFor([&] { return shown(1) == 1 && shown(2) == 0 && shown(3) == 1 && shown(0) == 0; }, 10000))
        << "L0..L3 show " << int(shown(0)) << int(shown(1)) << int(shown(2)) << int(shown(3));

    // The key pressed on the diagram reaches the design, whose LED 0 follows it.
    QTest::mousePress(program.diagram()->slotButton(K0), Qt::LeftButton);
    EXPECT_TRUE(on.waitFor([&] { return shown(0) == 1; }, 10000)) << "the key press did not reach the design";
    QTest::mouseRelease(program.diagram()->slotButton(K0), Qt::LeftButton);
    EXPECT_TRUE(on.waitFor([&] { return shown(0) == 0; }, 10000)) << "the key release did not reach the design";
    EXPECT_EQ(shown(1), 1);
    EXPECT_TRUE(on.script.messages.empty()) << on.messages();
    EXPECT_TRUE(on.linkShownUp());
}

} // namespace
