#pragma once
// The whole program against a simulated box on a pseudo-terminal: the box serving the program's
// ports, a Program in a fresh program folder, the connect a user does through the port dialog,
// and waits with deadlines. The one whole-program set-up the shell, memory, hardening and design
// tests share. Header only: each test program links shell and boxsim_core itself.
//
//   ProgramOnSimulatedBox on;
//   std::string error;
//   ASSERT_TRUE(on.start(error)) << error;   // box on COM1, then the program
//   ASSERT_TRUE(on.connect());               // the connect button, port 1 in the dialog
//   ASSERT_TRUE(on.waitFor([&] { ... }));    // the program's events run while it waits
#include "box_sim.h"
#include "link/box_link.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "ui/panel/control_panel.h"
#include "ui/panel/port_dialog.h"
#include "support/scripted_prompts.h"
#include "support/wait_for.h"

#include <QDir>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <chrono>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ProgramOnSimulatedBox {
public:
    // The program folder: <tmp>/bin, where the desktop file goes.
    ProgramOnSimulatedBox() : exePath((tmp.path() + QStringLiteral("/bin/tolmera")).toStdString())
    {
        if (tmp.isValid())
            QDir(tmp.path()).mkpath(QStringLiteral("bin"));
    }
    // The program goes first (its capture ends and its port closes), then the box.
    ~ProgramOnSimulatedBox() { stop(); }
    ProgramOnSimulatedBox(const ProgramOnSimulatedBox&) = delete;
    ProgramOnSimulatedBox& operator=(const ProgramOnSimulatedBox&) = delete;

    // Starts a box with options on TOLMERA_COM1 .. COM<ports> (a box still there is stopped
    // first). False with a reason when it did not start.
    bool startBox(std::string& error, boxsim::Options options = {}, int ports = 1)
    {
        stopBox();
        boxOptions = options;
        boxPorts = ports;
        box = std::make_unique<boxsim::BoxSim>(std::move(options));
        if (!box->Start(error))
            return false;
        for (int n = 1; n <= boxPorts; ++n)
            setenv(portVariable(n).c_str(), box->SlavePath().c_str(), 1);
        return true;
    }
    // A fresh box with the last options, as when a box that hung up is plugged in again.
    bool restartBox(std::string& error) { return startBox(error, boxOptions, boxPorts); }
    void stopBox()
    {
        if (box)
            box->Stop();
        box.reset();
        for (int n = 1; n <= boxPorts; ++n)
            unsetenv(portVariable(n).c_str());
    }

    // Makes the program in the program folder: the link down, nothing wired, the desktop file
    // read as at start-up.
    Program& startProgram(const LinkTimings& timings = {})
    {
        stopProgram();
        program = std::make_unique<Program>(exePath, timings);
        return *program;
    }
    // The main window closed (which writes the desktop file) and the program gone.
    void stopProgram()
    {
        if (!program)
            return;
        program->mainWindow()->close();
        program.reset();
    }
    // Closes the program and starts it again, as a new process would.
    Program& restartProgram()
    {
        stopProgram();
        return startProgram();
    }

    // The box, then the program. False with a reason when the box did not start.
    bool start(std::string& error, boxsim::Options options = {}, const LinkTimings& timings = {})
    {
        if (!tmp.isValid()) {
            error = "no temporary program folder";
            return false;
        }
        if (!startBox(error, std::move(options)))
            return false;
        startProgram(timings);
        return true;
    }
    void stop()
    {
        stopProgram();
        stopBox();
    }

    // The connect button pressed and the port dialog answered with port (1 for COM1), as the
    // user connects. Whether the link is shown up afterwards (any message is in script).
    bool connect(int port = 1)
    {
        script.modalAnswers.push_back([port](QDialog& d) {
            dynamic_cast<PortDialog&>(d).selectPort(port - 1);
            return int(QDialog::Accepted);
        });
        program->panel()->connectButton()->click();
        waitFor([this] { return !program->panel()->connecting(); }, 30000);
        waitLinkIdle();
        return linkShownUp();
    }
    // Waits until the link thread has run every job posted so far and the window has shown
    // their outcome; false once timeoutMs has passed.
    bool waitLinkIdle(int timeoutMs = 30000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     until - std::chrono::steady_clock::now())
                                     .count());
            if (!waitFor([this] { return !program->linkThread().pending(); }, std::max(left, 0)))
                return false;
            // The outcome of the last job reaches the window as a queued call, which may post
            // another job (a link shown down stops the box).
            const long ran = program->linkThread().jobsRun();
            QCoreApplication::processEvents();
            if (!program->linkThread().pending() && program->linkThread().jobsRun() == ran)
                return true;
        }
    }
    // The connect button is down: what the user sees as connected.
    bool linkShownUp() const { return program->panel()->connectButton()->isChecked(); }

    // Waits until done holds, letting the program's events and timers run; false once
    // timeoutMs has passed.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = 3000)
    {
        return ::waitFor(done, timeoutMs);
    }
    // Lets the program's events run for ms, checking nothing: only where a test must see that
    // something does NOT happen within a time.
    static void settle(int ms) { ::waitFor([] { return false; }, ms); }

    // The frames of one command code the box received, in order.
    std::vector<std::vector<uint8_t>> framesOf(uint8_t code) const
    {
        std::vector<std::vector<uint8_t>> out;
        for (auto& f : box->Frames())
            if (f.size() >= 3 && f[2] == code)
                out.push_back(f);
        return out;
    }

    // Every message the program showed, one a line, for a failure's text.
    std::string messages() const { return script.texts().join(QStringLiteral("\n")).toStdString(); }

    QTemporaryDir tmp;
    std::string exePath;
    // Answers the program's dialogs and records its messages, so that nothing blocks.
    ScriptedPrompts script;
    std::unique_ptr<boxsim::BoxSim> box;
    std::unique_ptr<Program> program;

private:
    static std::string portVariable(int n) { return "TOLMERA_COM" + std::to_string(n); }
    boxsim::Options boxOptions;
    int boxPorts = 1;
};
