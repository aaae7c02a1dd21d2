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

#include <string_view>

#include <memory>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>

namespace {

// Each test starts with the whole program connected to a simulated box over a pty, so the link is
// online before the test body runs.
class DevicesLive : public ::testing::Test {
protected:
    ProgramOnSimulatedBox on;
    // These references point into on, so they must be declared after it to bind to built members.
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
    // Forcing replaces any earlier forced bytes: the old set is cleared inside the same core
    // access before each (group, value) pair is forced.
    void force(std::initializer_list<std::pair<int, uint8_t>> bytes)
    {
        box().WithCore([&](boxsim::BoxCore& core) {
            core.forced.Clear();
            for (auto [g, v] : bytes)
                core.forced.ForceByte(g, v);
        });
    }
    // The value shown for a device's line, by the line's signal name.
    QString label(int tag, std::string_view signal)
    {
        // Value labels are indexed by the line's position in the device's line list, found here by
        // signal name.
        const std::vector<DeviceLine>& lines = DeviceOf(tag)->lines;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].signal == signal)
                return program->devices()->valueLabel(tag, int(i))->text();
        // An unknown signal fails the test but returns an empty string, so the caller keeps going.
        ADD_FAILURE() << "no line " << signal;
        return {};
    }
    // Every label of every checked device reads the line levels of state.
    bool labelsShow(const uint8_t* state)
    {
        // Only checked boxes are compared. LineText gives the text expected for each line from the
        // raw state.
        for (const DeviceInfo& d : Devices())
            if (program->devices()->deviceBox(d.tag)->isChecked())
                for (size_t i = 0; i < d.lines.size(); ++i)
                    if (program->devices()->valueLabel(d.tag, int(i))->text() !=
                        QString::fromStdString(LineText(d.lines[i], state)))
                        return false;
        return true;
    }
    // Scans every frame the box received and keeps byte 4 of the last 137-byte frame whose command
    // byte is 0x03. When no such frame was seen, the starting value is returned.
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
    // Only the first eight of the 21 bytes are given, and the rest are zero. The loop forces
    // groups 0 to 7 from these.
    const uint8_t second[21] = {0x7E, 0xA5, 0x02, 0xFF, 0xDF, 0xF5, 0x3C, 0x0F};
    for (const auto& run : runs) {
        SCOPED_TRACE(DeviceOf(run[0])->chip);
        for (int tag : run)
            program->devices()->deviceBox(tag)->click();
        ASSERT_TRUE(script.messages.empty()) << script.texts().join("|").toStdString();
        int32_t byte1 = 0;
        for (int tag : run)
            byte1 |= DeviceBit(tag);
        force({{0, first[0]}, {1, first[1]}, {2, first[2]}, {3, first[3]},
               {4, first[4]}, {5, first[5]}, {6, first[6]}, {7, first[7]}});
        // Start runs the box. The second click further down pauses it before the run's boxes are
        // unchecked.
        program->panel()->startButton()->click();
        on.waitLinkIdle();
        ASSERT_TRUE(program->link().boardRunning());
        // Only the low four selection bits reach config byte 1, so later devices in a run do not
        // show there.
        EXPECT_EQ(configByte1(), byte1 & 0x0F) << "the box is told the first four devices";
        // The levels arrive asynchronously, so the check is polled until the labels match or the
        // wait ends.
        EXPECT_TRUE(waitFor([&] { return labelsShow(first); }));
        force({{0, second[0]}, {1, second[1]}, {2, second[2]}, {3, second[3]},
               {4, second[4]}, {5, second[5]}, {6, second[6]}, {7, second[7]}});
        EXPECT_TRUE(waitFor([&] { return labelsShow(second); }));
        program->panel()->startButton()->click(); // pause
        on.waitLinkIdle();
        for (int tag : run)
            program->devices()->deviceBox(tag)->click();
        // Unchecking every box of the run clears all device bits again, ready for the next run.
        EXPECT_EQ(program->selection().deviceMask & DeviceBits, 0);
    }
}

TEST_F(DevicesLive, ByteFourAt20HShowsTLC549DataHigh)
{
    box().WithCore([](boxsim::BoxCore& core) { core.forced.ForceByte(4, 0x20); });
    program->devices()->deviceBox(devPS2)->click();
    program->devices()->deviceBox(devSAD)->click();
    program->panel()->startButton()->click();
    on.waitLinkIdle();
    // Waits for both the state byte and the label, since each reaches the program at its own time.
    ASSERT_TRUE(waitFor([&] { return program->board().boxState[4] == 0x20 && label(devSAD, "DATA") == "1"; }));
    EXPECT_EQ(label(devPS2, "DATA"), "0");
    EXPECT_EQ(label(devPS2, "CLK"), "0");
    EXPECT_EQ(label(devSAD, "CLK"), "0");
    EXPECT_EQ(label(devSAD, "CS"), "0");
}

TEST_F(DevicesLive, TheBoxDrivesTheSelectedDevices)
{
    // No forcing: the box's A/D converter ramps its data with EOC pulsing, the memory strobes.
    program->devices()->deviceBox(devPAD)->click();
    program->devices()->deviceBox(devMEM)->click();
    // ROM is chosen so that the expected config byte includes bit 0.
    program->devices()->romButton()->click();
    program->panel()->startButton()->click();
    on.waitLinkIdle();
    // Parallel AD, memory and ROM together give 0x07.
    EXPECT_EQ(configByte1(), 0x07);
    std::set<QString> data, eoc, address, rd;
    // EOC and RD must each be seen at both levels, and data and address at three or more distinct
    // values, within five seconds.
    EXPECT_TRUE(waitFor(
        [&] {
            data.insert(label(devPAD, "D[7..0]"));
            eoc.insert(label(devPAD, "EOC"));
            address.insert(label(devMEM, "A[7..0]"));
            rd.insert(label(devMEM, "RD"));
            return data.size() >= 3 && eoc.size() == 2 && address.size() >= 3 && rd.size() == 2;
        },
        5000));
    // Even after five seconds of activity, WR is expected to stay high with ROM chosen.
    EXPECT_EQ(label(devMEM, "WR"), "1") << "a ROM is never written";
}
