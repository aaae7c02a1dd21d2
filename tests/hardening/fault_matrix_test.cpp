// Every way the box can misbehave against every sequence a user runs: each row ends within the
// retry time, a fault that breaks the exchange is seen (the connect button goes up, and the
// sequences that report show the error box), no data is taken from a broken reply, and once the
// fault is lifted, connecting again works. A fault that leaves the reply intact (a reply in
// pieces, a refused acknowledgement on a command that has none) must not stop the sequence.
#include "ui/board/key_settings_dialog.h"
#include "ui/board/board_diagram.h"
#include "model/board/box_state.h"
#include "model/board/slots.h"
#include "box_sim.h"
#include "model/analyser/sample_store.h"
#include "link/box_link.h"
#include "ui/analyser/capture_wait_dialog.h"
#include "ui/analyser/waveform_view.h"
#include "link/capture_thread.h"
#include "model/memory/memory_image.h"
#include "ui/panel/control_panel.h"
#include "ui/panel/port_dialog.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "ui/board/slot_button.h"
#include "support/program_on_simulated_box.h"

#include <QComboBox>
#include <QPushButton>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <memory>
#include <thread>

namespace {

using boxsim::Fault;
using Clock = std::chrono::steady_clock;

const QString LinkErrorText = QStringLiteral("与TOLMERA/VESKARO实验仪通信错误");

// Three tries, each with its time-out and the drain of a late reply, and the reopen.
constexpr long RowLimitMs = long(TransactTries) * long(ReplyTimeoutMs + DrainLimitMs) + 1000;

enum class Seq { Connect, Poll, Start, KeyPress, MemoryUp, MemoryDown, ConfigBoard, CaptureArm, CaptureUpload };

struct SeqInfo {
    Seq seq;
    const char* name;
    uint8_t code;  // the command the fault acts on
    bool acked;    // that command's reply is an acknowledgement
    bool reports;  // the sequence shows the error box on failure
};

const SeqInfo Sequences[] = {
    {Seq::Connect, "Connect", 0x02, true, true},
    {Seq::Poll, "PollWhileRunning", 0x04, false, false},
    {Seq::Start, "Start", 0x03, true, false},
    {Seq::KeyPress, "KeyPress", 0x06, false, false},
    {Seq::MemoryUp, "MemoryUpload", 0x0E, false, true},
    {Seq::MemoryDown, "MemoryDownload", 0x0F, false, true},
    {Seq::ConfigBoard, "ConfigBoardExchange", 0x34, true, false},
    {Seq::CaptureArm, "CaptureArm", 0x08, false, false},
    {Seq::CaptureUpload, "CaptureUpload", 0x0B, false, false},
};

struct FaultInfo {
    Fault fault;
    const char* name;
};
const FaultInfo Faults[] = {
    {Fault::Silent, "NoReply"}, {Fault::Late, "LateReply"},   {Fault::Split, "SplitReply"},
    {Fault::Extra, "ExtraByte"}, {Fault::Nak, "RefusedAck"}, {Fault::Stray, "StrayBytes"},
    {Fault::Hangup, "HangUp"},
};

enum class Outcome {
    Fails,    // the exchange is broken: the failure must be seen
    Succeeds, // the reply arrives whole: the sequence must work as on a healthy box
    Either,   // stray bytes: they may land inside a later try, which is then retried cleanly
};

Outcome Expected(const FaultInfo& f, const SeqInfo& s)
{
    if (f.fault == Fault::Split || (f.fault == Fault::Nak && !s.acked))
        return Outcome::Succeeds;
    if (f.fault == Fault::Stray)
        return Outcome::Either;
    return Outcome::Fails;
}

void PrintTo(const FaultInfo& f, std::ostream* os) { *os << f.name; }
void PrintTo(const SeqInfo& s, std::ostream* os) { *os << s.name; }

class FaultMatrix : public ::testing::TestWithParam<std::tuple<FaultInfo, SeqInfo>> {
protected:
    ProgramOnSimulatedBox on;
    ScriptedPrompts& script = on.script;
    std::unique_ptr<boxsim::BoxSim>& box = on.box;
    std::unique_ptr<Program>& program = on.program;

    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(on.start(error)) << error;
    }

    void connect() { on.connect(); }
    bool linkShownUp() const { return on.linkShownUp(); }

    // K0 as a rising-edge key on IO40, through its settings dialog.
    void wireKey()
    {
        script.modalAnswers.push_back([](QDialog& d) {
            auto& k = dynamic_cast<KeySettingsDialog&>(d);
            k.setConnectionItem(1);
            k.pinList(1)->setCurrentIndex(1);
            k.pinChosen(1);
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(program->diagram()->slotButton(25), Qt::RightButton);
    }
};

TEST_P(FaultMatrix, EndsSeenWithinTheRetryTimeAndReconnects)
{
    const auto& [fault, seq] = GetParam();
    const Outcome outcome = Expected(fault, seq);
    const bool harmless = outcome == Outcome::Succeeds;

    // Everything before the sequence runs on a healthy box.
    if (seq.seq != Seq::Connect) {
        connect();
        ASSERT_TRUE(linkShownUp()) << script.texts().join("\n").toStdString();
    }
    if (seq.seq == Seq::KeyPress)
        wireKey();
    if (seq.seq == Seq::Poll || seq.seq == Seq::KeyPress) {
        program->panel()->startButton()->click();
        ASSERT_TRUE(on.waitLinkIdle());
        ASSERT_TRUE(program->link().boardRunning());
    }
    // The box's memory and ours differ, so data taken from a broken reply would show.
    box->WithCore([](boxsim::BoxCore& core) {
        for (size_t i = 0; i < core.memory.size(); ++i)
            core.memory[i] = uint8_t(i * 13 + 5);
    });
    for (int i = 0; i < MemorySize; ++i)
        program->memory().bytes[i] = uint8_t(i ^ 0x5A);
    for (int i = 0; i < LAPageSize; ++i)
        program->capture().samples[i] = 0xA5;
    const std::vector<uint8_t> pageBefore(program->capture().samples, program->capture().samples + LAPageSize);
    const bool capture = seq.seq == Seq::CaptureArm || seq.seq == Seq::CaptureUpload;
    const std::vector<uint8_t> hostBefore(program->memory().bytes, program->memory().bytes + MemorySize);
    script.messages.clear();
    const long retriesBefore = program->link().retries();
    // A reply in pieces costs its pauses on every block: a few blocks show the point. Stray
    // bytes after every status reply would stall each later poll for a time-out and a retry
    // without end: one burst shows whether it is seen or cleanly absorbed.
    const int count = fault.fault == Fault::Split ? 3 : fault.fault == Fault::Stray ? 1 : -1;
    box->SetFaults({boxsim::FaultRule{fault.fault, 0, count, seq.code}});

    const auto t0 = Clock::now();
    switch (seq.seq) {
    case Seq::Connect: connect(); break;
    case Seq::Poll:
        // The 50 ms timer polls by itself; a harmful fault shows within the limit.
        // Stray bytes may be absorbed by a clean retry, so the link may rightly stay up.
        waitFor([&] { return !linkShownUp(); }, outcome == Outcome::Fails ? int(RowLimitMs) : 1000);
        break;
    case Seq::Start: program->panel()->startButton()->click(); break;
    case Seq::KeyPress:
        QTest::mousePress(program->diagram()->slotButton(25), Qt::LeftButton);
        QTest::mouseRelease(program->diagram()->slotButton(25), Qt::LeftButton);
        break;
    case Seq::MemoryUp: program->panel()->uploadMemoryButton()->click(); break;
    case Seq::MemoryDown: program->panel()->downloadMemoryButton()->click(); break;
    case Seq::ConfigBoard: program->panel()->configBoardButton()->click(); break;
    case Seq::CaptureArm:
    case Seq::CaptureUpload: {
        // No trigger condition: the box captures at once and the samples come up.
        QString trigger = QStringLiteral("XXXXXXXX");
        int rate = 3;
        ASSERT_TRUE(StartLACapture(program->link(), *program->waveform()->waitDialog(), trigger, rate));
        waitFor([&] { return !program->link().captureAlive() || !linkShownUp(); }, int(RowLimitMs));
        // A capture whose arming failed waits for the stop button with the link shown down,
        // as it does for a trigger that never comes: the user presses it.
        if (program->link().captureAlive() && !linkShownUp())
            program->waveform()->waitDialog()->stopButton()->click();
        waitFor([this] { return !program->link().captureAlive(); }, 3000);
        break;
    }
    }
    // The clicks posted their jobs to the link thread: their end (and its display) comes first.
    on.waitLinkIdle(int(RowLimitMs));
    // Failures outside a transaction (stray bytes, a hang-up) show through the posted display.
    if (!harmless)
        waitFor([&] { return !linkShownUp(); }, 1500);
    // A try the fault broke may still be waiting out its time-out before it is sent again
    // (a poll that met the stray bytes): its outcome comes before the checks.
    on.waitLinkIdle(int(RowLimitMs));
    // What the link's threads posted (the capture's end, the link shown down) lands before the
    // checks: the capture's end by its own sign, the rest within a short settle.
    if (capture)
        waitFor([&] { return !program->waveform()->waitDialog()->isVisible(); }, 3000);
    on.settle(100);
    const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
    EXPECT_LT(ms, RowLimitMs) << "the sequence took too long";

    // Never an error latched behind a display that says connected, or a box shown running
    // while the link is down.
    EXPECT_EQ(linkShownUp(), !program->link().linkError() && !program->link().offline()) << "the display disagrees with the link";
    if (!linkShownUp()) {
        EXPECT_FALSE(program->panel()->startButton()->isChecked()) << "the box still shows as running";
    }

    // The sequence worked as on a healthy box.
    auto checkWorked = [&] {
        EXPECT_TRUE(linkShownUp()) << "a fault that leaves the reply whole broke the link";
        EXPECT_FALSE(program->link().linkError());
        EXPECT_TRUE(script.messages.empty()) << on.messages();
        if (capture) {
            EXPECT_FALSE(program->link().captureAlive());
            EXPECT_FALSE(program->waveform()->waitDialog()->isVisible()) << "the wait dialog stayed up";
            EXPECT_NE(std::vector<uint8_t>(program->capture().samples, program->capture().samples + LAPageSize), pageBefore)
                << "the capture did not reach page 0";
        }
        if (seq.seq == Seq::MemoryUp) {
            std::vector<uint8_t> boxMemory;
            box->WithCore([&](boxsim::BoxCore& core) { boxMemory.assign(core.memory.begin(), core.memory.end()); });
            EXPECT_EQ(std::vector<uint8_t>(program->memory().bytes, program->memory().bytes + MemorySize), boxMemory);
        }
    };
    // The failure is seen and nothing was taken from a broken reply. An error box, when the
    // sequence shows one, has the link's error text.
    auto checkFailed = [&](bool errorBox) {
        EXPECT_FALSE(linkShownUp()) << "the failure was not shown";
        EXPECT_TRUE(program->link().linkError()) << "the link is down without its error latched";
        EXPECT_TRUE(program->link().offline());
        if (errorBox) {
            EXPECT_FALSE(script.messages.empty()) << "no error box";
        }
        // A box that hung up is a port gone away: that is said, with the port's device.
        const QString gone = QStringLiteral("串口已断开: ") + QString::fromStdString(box->SlavePath()).mid(5);
        if (fault.fault == Fault::Hangup) {
            // Said once, and nothing else besides: the port going away is the whole story.
            EXPECT_EQ(QStringList{gone}, script.texts()) << on.messages();
        }
        for (const auto& [kind, text] : script.messages)
            EXPECT_TRUE(text.startsWith(LinkErrorText) || (fault.fault == Fault::Hangup && text == gone)) << text.toStdString();
        if (capture) {
            EXPECT_FALSE(program->link().captureAlive()) << "the capture thread did not end";
            EXPECT_FALSE(program->waveform()->waitDialog()->isVisible()) << "the wait dialog stayed up";
            EXPECT_EQ(std::vector<uint8_t>(program->capture().samples, program->capture().samples + LAPageSize), pageBefore)
                << "a failed capture changed page 0";
        }
        if (seq.seq == Seq::MemoryUp) {
            EXPECT_EQ(std::vector<uint8_t>(program->memory().bytes, program->memory().bytes + MemorySize), hostBefore)
                << "a failed upload changed the memory image";
        }
    };

    if (outcome == Outcome::Either) {
        // Stray bytes are seen (the link shown down, its error latched) when they come while
        // nothing is awaited or break a try that has no second (a block of a transfer); when they
        // land inside a try that has, that try fails and is sent again cleanly. Never neither: a
        // link that stays up must have met them with a retry.
        if (linkShownUp()) {
            EXPECT_GT(program->link().retries(), retriesBefore)
                << "stray bytes left the link up without a retry: they were neither seen nor retried";
            checkWorked();
        } else {
            checkFailed(false);
        }
    } else if (harmless) {
        checkWorked();
    } else {
        checkFailed(seq.reports);
    }

    // The fault lifted (a box that hung up is plugged in again), connecting works again.
    box->SetFaults({});
    if (box->HungUp()) {
        std::string error;
        ASSERT_TRUE(on.restartBox(error)) << error;
    }
    script.messages.clear();
    connect();
    EXPECT_TRUE(linkShownUp());
    EXPECT_TRUE(script.messages.empty()) << script.texts().join("\n").toStdString();
}

std::string RowName(const ::testing::TestParamInfo<FaultMatrix::ParamType>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrix,
                         ::testing::Combine(::testing::ValuesIn(Faults), ::testing::ValuesIn(Sequences)),
                         RowName);

} // namespace
