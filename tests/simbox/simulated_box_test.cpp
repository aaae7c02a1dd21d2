// The simulated box as the program's child, against the real boxsim program running its built-in
// demo: it offers its terminal, which answers as a box does; stopping it or letting the runner go
// leaves no process (checked by pid); a box that dies reports its end; one that cannot start
// says why.
#include "simbox/simulated_box.h"

#include "support/wait_for.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// The path comes from the BOXSIM_PROGRAM macro, so these tests run the boxsim the build names.
const QString Boxsim = QStringLiteral(BOXSIM_PROGRAM);

// Signal 0 only checks and sends nothing. EPERM still means the process exists, so only ESRCH
// counts as gone. A pid of 0 or less counts as no process, since kill would otherwise address a
// process group.
bool ProcessExists(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH); }

// A status request on the terminal: the 21 bytes of the reply, as many as came.
size_t StatusReplyBytes(const QString& terminal)
{
    const int fd = ::open(terminal.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return 0;
    // Raw mode keeps the terminal driver from echoing or translating the binary request and reply.
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    const uint8_t status[3] = {0x5A, 0xA5, 0x04};
    size_t got = 0;
    if (::write(fd, status, 3) == 3) {
        uint8_t buf[64];
        pollfd p{fd, POLLIN, 0};
        // The loop reads until 21 bytes have come or three seconds pass with nothing arriving. One
        // read may take up to 64 bytes, so a longer reply shows as more than 21 and fails the
        // equality.
        while (got < 21 && ::poll(&p, 1, 3000) > 0) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            // An error or end of file stops counting, and the bytes so far are returned.
            if (n <= 0)
                break;
            got += size_t(n);
        }
    }
    ::close(fd);
    return got;
}

} // namespace

TEST(SimulatedBox, ServesItsTerminalAndEveryWayOfEndingItLeavesNoProcess)
{
    // Stop ends the box, Destroy drops the object and StartAgain starts on a running box. In every
    // case the first pid must disappear.
    enum class End { Stop, Destroy, StartAgain };
    for (const End end : {End::Stop, End::Destroy, End::StartAgain}) {
        SCOPED_TRACE(int(end));
        auto box = std::make_unique<SimulatedBox>();
        // The spies are connected before start so no early signal is missed.
        QSignalSpy ready(box.get(), &SimulatedBox::ready), ended(box.get(), &SimulatedBox::ended),
            failed(box.get(), &SimulatedBox::failed);
        box->start(Boxsim, {QStringLiteral("--board-code"), QStringLiteral("6")});
        ASSERT_TRUE(waitFor([&] { return ready.count() == 1; }, 10000)) << "no terminal offered";
        const QString terminal = ready.at(0).at(0).toString();
        EXPECT_TRUE(terminal.startsWith(QStringLiteral("/dev/pts/"))) << terminal.toStdString();
        EXPECT_EQ(box->terminal(), terminal);
        EXPECT_EQ(StatusReplyBytes(terminal), 21u) << "the terminal answers as a box";
        const qint64 pid = box->processId();
        ASSERT_TRUE(ProcessExists(pid));

        switch (end) {
        case End::Stop: box->stop(); break;
        case End::Destroy: box.reset(); break;
        case End::StartAgain: box->start(Boxsim, {}); break;
        }
        EXPECT_TRUE(waitFor([&] { return !ProcessExists(pid); }, 5000)) << "boxsim " << pid << " is still there";
        // After Destroy the object is gone, so its spies are not checked.
        if (box) {
            EXPECT_EQ(ended.count(), 0) << "an end the program asked for is no news";
            EXPECT_EQ(failed.count(), 0);
        }
        // A second start replaces the process, so a second ready arrives with a new pid. Dropping
        // the object then has to end that one too.
        if (end == End::StartAgain) {
            ASSERT_TRUE(waitFor([&] { return ready.count() == 2; }, 10000)) << "the new box";
            EXPECT_NE(box->processId(), pid);
            const qint64 second = box->processId();
            box.reset();
            EXPECT_TRUE(waitFor([&] { return !ProcessExists(second); }, 5000));
        }
    }
}

// A SIGKILL from outside is an end the program did not ask for. ended therefore carries a message,
// and running, processId and terminal fall back to false, 0 and empty.
TEST(SimulatedBox, ABoxThatDiesReportsItsEnd)
{
    SimulatedBox box;
    QSignalSpy ready(&box, &SimulatedBox::ready), ended(&box, &SimulatedBox::ended);
    box.start(Boxsim, {});
    ASSERT_TRUE(waitFor([&] { return ready.count() == 1; }, 10000));
    const qint64 pid = box.processId();
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(waitFor([&] { return ended.count() == 1; }, 5000));
    EXPECT_TRUE(ended.at(0).at(0).toString().contains(QStringLiteral("模拟实验仪意外终止")))
        << ended.at(0).at(0).toString().toStdString();
    EXPECT_FALSE(box.running());
    EXPECT_EQ(box.processId(), 0);
    EXPECT_TRUE(box.terminal().isEmpty());
}

// Covers a program that is missing, an option boxsim rejects and a source it cannot read. In each
// case failed carries a text containing the expected phrase, and neither ready nor building fires.
TEST(SimulatedBox, ABoxThatCannotStartSaysWhy)
{
    struct Case {
        const char* what;
        QString program;
        QStringList args;
        QString said;
    };
    const Case cases[] = {
        {"no boxsim beside the program", QStringLiteral("/nonexistent/boxsim"), {}, QStringLiteral("无法启动模拟实验仪 /nonexistent/boxsim")},
        {"an option it does not know", Boxsim, {QStringLiteral("--no-such-option")}, QStringLiteral("unknown option '--no-such-option'")},
        {"a source that is not there", Boxsim, {QStringLiteral("--design"), QStringLiteral("/nonexistent/lab.v")},
         QStringLiteral("cannot read /nonexistent/lab.v")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedBox box;
        QSignalSpy failed(&box, &SimulatedBox::failed), ready(&box, &SimulatedBox::ready),
            building(&box, &SimulatedBox::building);
        box.start(c.program, c.args);
        ASSERT_TRUE(waitFor([&] { return failed.count() == 1; }, 10000));
        EXPECT_TRUE(failed.at(0).at(0).toString().contains(c.said)) << failed.at(0).at(0).toString().toStdString();
        EXPECT_EQ(ready.count(), 0);
        EXPECT_EQ(building.count(), 0);
        EXPECT_FALSE(box.running());
    }
}
