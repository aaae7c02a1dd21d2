// The whole program with a USB adapter (mocked) between it and the simulated box: chosen in the
// port dialog, remembered across a restart, pulled out while connected, plugged in again.
#include "support/mock_serial_adapters.h"
#include "support/program_on_simulated_box.h"
#include "ui/memory/memory_editor.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

const QString FtdiById = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");

// A simulated box behind the adapter's tty (paced as a real line when asked).
struct BoxBehind {
    BoxBehind(MockSerialAdapters& bus, const std::string& tty, std::string& error, bool pace = false)
        : box([pace] {
              boxsim::Options o;
              o.pace = pace;
              return o;
          }())
    {
        if (!box.Start(error))
            return;
        relay = std::make_unique<LineRelay>(bus.boxSide(tty), box.SlavePath());
        if (!relay->ok())
            error = "no relay to " + tty;
    }
    boxsim::BoxSim box;
    std::unique_ptr<LineRelay> relay;
};

bool Shown(const ScriptedPrompts& script, const QString& text)
{
    for (const auto& [kind, shown] : script.messages)
        if (shown == text)
            return true;
    return false;
}

} // namespace

TEST(AdapterProgram, ChosenRememberedPulledOutAndPluggedInAgain)
{
    MockSerialAdapters bus;
    ASSERT_TRUE(bus.active()) << "run with umockdev's preload library (CTest sets it)";
    bus.plug({});
    std::string error;
    auto behind = std::make_unique<BoxBehind>(bus, "ttyUSB0", error);
    ASSERT_TRUE(error.empty()) << error;

    ProgramOnSimulatedBox on;
    on.startProgram();
    // The user picks the adapter by its name in the dialog.
    QString offered;
    on.script.modalAnswers.push_back([&](QDialog& d) {
        auto& dialog = dynamic_cast<PortDialog&>(d);
        for (int i = 0; i < dialog.choiceCount(); ++i)
            offered += dialog.choice(i).label + QLatin1Char('|');
        EXPECT_TRUE(dialog.selectDevice(FtdiById));
        return int(QDialog::Accepted);
    });
    on.program->panel()->connectButton()->click();
    on.waitLinkIdle();
    EXPECT_TRUE(offered.contains(QStringLiteral("ttyUSB0 — FT232R USB UART (FTDI) A50285BI"))) << offered.toStdString();
    ASSERT_TRUE(on.linkShownUp()) << on.messages();

    // At the next start the dialog offers the same adapter again, chosen.
    on.restartProgram();
    QString preselected;
    on.script.modalAnswers.push_back([&](QDialog& d) {
        auto& dialog = dynamic_cast<PortDialog&>(d);
        preselected = dialog.selectedChoice() ? dialog.selectedChoice()->device : QString();
        return int(QDialog::Accepted);
    });
    on.program->panel()->connectButton()->click();
    on.waitLinkIdle();
    EXPECT_EQ(FtdiById, preselected);
    ASSERT_TRUE(on.linkShownUp()) << on.messages();

    // Pulled out while connected: the link goes down at once and says which port went away.
    on.script.messages.clear();
    behind->relay.reset();
    const auto pulled = std::chrono::steady_clock::now();
    bus.unplug("ttyUSB0");
    const QString gone = QStringLiteral("串口已断开: ttyUSB0");
    ASSERT_TRUE(on.waitFor([&] { return Shown(on.script, gone); }, 1000)) << on.messages();
    EXPECT_LT(std::chrono::steady_clock::now() - pulled, std::chrono::seconds(1));
    EXPECT_FALSE(on.linkShownUp());
    EXPECT_EQ(1u, on.script.messages.size()) << on.messages();

    // Plugged in again (the kernel gives it the next number): 连接 works without a restart.
    behind.reset();
    MockAdapter back;
    back.tty = "ttyUSB1";
    back.socket = "1-4";
    bus.plug(back);
    behind = std::make_unique<BoxBehind>(bus, "ttyUSB1", error);
    ASSERT_TRUE(error.empty()) << error;
    on.script.modalAnswers.push_back([&](QDialog& d) {
        auto& dialog = dynamic_cast<PortDialog&>(d);
        preselected = dialog.selectedChoice() ? dialog.selectedChoice()->name : QString();
        return int(QDialog::Accepted);
    });
    on.script.messages.clear();
    on.program->panel()->connectButton()->click();
    on.waitLinkIdle();
    EXPECT_EQ(QStringLiteral("ttyUSB1"), preselected);
    EXPECT_TRUE(on.linkShownUp()) << on.messages();
    EXPECT_TRUE(on.script.messages.empty()) << on.messages();
}

// Pulled out in the middle of a memory transfer: the user is told once that the port went away,
// not that as well as a communication error for the transfer it cut short.
TEST(AdapterProgram, PulledOutDuringATransferSaysSoOnce)
{
    MockSerialAdapters bus;
    ASSERT_TRUE(bus.active()) << "run with umockdev's preload library (CTest sets it)";
    enum class Transfer { Upload, Download, Compare };
    struct Case {
        const char* name;
        Transfer transfer;
    } cases[] = {{"memory upload", Transfer::Upload},
                 {"memory download", Transfer::Download},
                 {"comparison with the box", Transfer::Compare}};
    ProgramOnSimulatedBox on;
    on.startProgram();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case its own adapter: a tty name comes once per testbed.
        MockAdapter adapter;
        adapter.tty = "ttyUSB" + std::to_string(n);
        adapter.socket = "1-" + std::to_string(n + 2);
        adapter.serial = "S" + std::to_string(n);
        adapter.byId.clear();
        ++n;
        bus.plug(adapter);
        std::string error;
        // Paced: the transfer takes about three seconds, as on a real line.
        auto behind = std::make_unique<BoxBehind>(bus, adapter.tty, error, true);
        ASSERT_TRUE(error.empty()) << error;
        const QString device = QStringLiteral("/dev/") + QString::fromStdString(adapter.tty);
        on.script.modalAnswers.push_back([&](QDialog& d) {
            EXPECT_TRUE(dynamic_cast<PortDialog&>(d).selectDevice(device));
            return int(QDialog::Accepted);
        });
        on.program->panel()->connectButton()->click();
        on.waitLinkIdle();
        ASSERT_TRUE(on.linkShownUp()) << on.messages();

        on.script.messages.clear();
        const uint8_t code = c.transfer == Transfer::Download ? 0x0F : 0x0E;
        if (c.transfer == Transfer::Compare)
            on.program->memoryEditor()->action(MemoryEditor::Command::Compare)->trigger();
        else
            (c.transfer == Transfer::Upload ? on.program->panel()->uploadMemoryButton()
                                            : on.program->panel()->downloadMemoryButton())
                ->click();
        auto blocks = [&] {
            int count = 0;
            for (const auto& f : behind->box.Frames())
                count += f.size() >= 3 && f[2] == code;
            return count;
        };
        ASSERT_TRUE(on.waitFor([&] { return blocks() >= 5; }, 5000)) << "the transfer is under way";
        behind->relay.reset();
        bus.unplug(adapter.tty);
        ASSERT_TRUE(on.waitFor([&] { return !on.program->panel()->transferring(); }, 3000));
        ASSERT_TRUE(on.waitFor([&] { return !on.script.messages.empty(); }, 3000));
        on.waitLinkIdle();
        on.settle(100); // anything else queued for the window shows now
        EXPECT_LT(blocks(), 256) << "cut short";
        EXPECT_EQ(QStringList{QStringLiteral("串口已断开: ") + QString::fromStdString(adapter.tty)}, on.script.texts());
        EXPECT_FALSE(on.linkShownUp());
    }
}
