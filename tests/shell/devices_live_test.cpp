// The devices view against the simulated box on a real pty: the selection reaches the box, and
// every enabled device's labels follow its lines while the box runs.
#include "box_sim.h"
#include "link/box_link.h"
#include "ui/panel/control_panel.h"
#include "ui/panel/port_dialog.h"
#include "model/board/box_state.h"
#include "model/board/slots.h"
#include "ui/resources/devices_view.h"
#include "model/resources/devices.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "support/program_on_simulated_box.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>

namespace {

class DevicesLive : public ::testing::Test {
protected:
    ProgramOnSimulatedBox on;
    ScriptedPrompts& script = on.script;
    std::unique_ptr<Program>& program = on.program;

    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(on.start(error)) << error;
        on.connect();
        ASSERT_FALSE(program->link().offline());
    }
    boxsim::BoxSim& box() { return *on.box; }
    void force(std::initializer_list<std::pair<int, uint8_t>> bytes)
    {
        box().WithCore([&](boxsim::BoxCore& core) {
            core.forced.Clear();
            for (auto [g, v] : bytes)
                core.forced.ForceByte(g, v);
        });
    }
    QString label(const char* name) { return program->devices()->ValueLabel(QString::fromLatin1(name))->text(); }
    // Every label of every checked device reads the line levels of state.
    bool labelsShow(const uint8_t* state)
    {
        for (const DeviceInfo& d : Devices())
            if (program->devices()->Box(d.tag)->isChecked())
                for (const DeviceLine& l : d.lines)
                    if (label(l.label) != QString::fromStdString(LineText(l, state)))
                        return false;
        return true;
    }
    uint8_t configByte1()
    {
        uint8_t b = 0xEE;
        for (auto& f : box().Frames())
            if (f.size() == 137 && f[2] == 0x03)
                b = f[4];
        return b;
    }
};

} // namespace

TEST_F(DevicesLive, ForcedLevelsShowOnEveryEnabledDevice)
{
    // Devices that share no line, four runs covering all eleven.
    const std::vector<std::vector<int>> runs = {
        {devMEM, devPAD, devSPK, devPDA}, {dev8x8, devSAD, devSDA, devPS2}, {dev93C, devVGA}, {dev24C}};
    // Two sets of levels for all 64 lines: each label must follow from one to the other.
    const uint8_t first[21] = {0x81, 0x5A, 0x01, 0x00, 0x20, 0x0A, 0xC3, 0xF0};
    const uint8_t second[21] = {0x7E, 0xA5, 0x02, 0xFF, 0xDF, 0xF5, 0x3C, 0x0F};
    for (const auto& run : runs) {
        SCOPED_TRACE(DeviceOf(run[0])->box);
        for (int tag : run)
            program->devices()->Box(tag)->click();
        ASSERT_TRUE(script.messages.empty()) << script.texts().join("|").toStdString();
        int32_t byte1 = 0;
        for (int tag : run)
            byte1 |= DeviceBit(tag);
        force({{0, first[0]}, {1, first[1]}, {2, first[2]}, {3, first[3]},
               {4, first[4]}, {5, first[5]}, {6, first[6]}, {7, first[7]}});
        program->panel()->startButton->click();
        ASSERT_TRUE(program->link().boardRunning());
        EXPECT_EQ(configByte1(), byte1 & 0x0F) << "the box is told the first four devices";
        EXPECT_TRUE(waitFor([&] { return labelsShow(first); }));
        force({{0, second[0]}, {1, second[1]}, {2, second[2]}, {3, second[3]},
               {4, second[4]}, {5, second[5]}, {6, second[6]}, {7, second[7]}});
        EXPECT_TRUE(waitFor([&] { return labelsShow(second); }));
        program->panel()->startButton->click(); // pause
        for (int tag : run)
            program->devices()->Box(tag)->click();
        EXPECT_EQ(program->selection().deviceMask & DeviceBits, 0);
    }
}

TEST_F(DevicesLive, ByteFourAt20HShowsTLC549DataHigh)
{
    box().WithCore([](boxsim::BoxCore& core) { core.forced.ForceByte(4, 0x20); });
    program->devices()->cbPS2->click();
    program->devices()->cbSAD->click();
    program->panel()->startButton->click();
    ASSERT_TRUE(waitFor([&] { return program->board().boxState[4] == 0x20 && label("lbSADd") == "1"; }));
    EXPECT_EQ(label("lbPS2d"), "0");
    EXPECT_EQ(label("lbPS2c"), "0");
    EXPECT_EQ(label("lbSADc"), "0");
    EXPECT_EQ(label("lbSADs"), "0");
}

TEST_F(DevicesLive, TheBoxDrivesTheSelectedDevices)
{
    // No forcing: the box's A/D converter ramps its data with EOC pulsing, the memory strobes.
    program->devices()->cbPAD->click();
    program->devices()->cbMEM->click();
    program->devices()->romButton->click();
    program->panel()->startButton->click();
    EXPECT_EQ(configByte1(), 0x07);
    std::set<QString> data, eoc, address, rd;
    EXPECT_TRUE(waitFor(
        [&] {
            data.insert(label("lbPADd"));
            eoc.insert(label("lbPADe"));
            address.insert(label("lbMEMl"));
            rd.insert(label("lbMEMr"));
            return data.size() >= 3 && eoc.size() == 2 && address.size() >= 3 && rd.size() == 2;
        },
        5000));
    EXPECT_EQ(label("lbMEMw"), "1") << "a ROM is never written";
}
