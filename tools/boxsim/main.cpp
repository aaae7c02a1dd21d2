// boxsim: the simulated experiment box on a pseudo-terminal.
#include "box_memory.h"
#include "box_sim.h"
#include "verilog_design.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Prints the option summary followed by the fault help text: to stdout for --help, and to stderr
// after an unknown option.
void Usage(FILE* out)
{
    std::fprintf(out,
                 "Usage: boxsim [--link PATH] [--model TOLMERA|VESKARO] [--board-code N]\n"
                 "              [--fault NAME[@CODE][:AFTER[:COUNT]][,...]] [--pace] [--memory FILE]\n"
                 "              [--capture FILE] [--force LINES]\n"
                 "              [--design FILE.v [FILE.v ...] [--top NAME] [--pins FILE.ucf|FILE.qsf] [--exit-on-stop]]\n"
                 "Serves the box's side of the serial protocol on a pseudo-terminal until SIGINT or\n"
                 "SIGTERM. The first line printed is the terminal's path.\n"
                 "  --link PATH    also make PATH a symbolic link to the terminal (removed at exit),\n"
                 "                 e.g. --link /tmp/tolmera-com1 with TOLMERA_COM1=/tmp/tolmera-com1\n"
                 "  --model M      the model the identify reply names (default TOLMERA)\n"
                 "  --board-code N byte 4 of the identify reply (default 0)\n"
                 "  --pace         both directions take their 115200-baud 8N1 wire time (86.8 us a byte)\n"
                 "  --memory FILE  start with the 32 KB memory holding FILE's bytes from address 0\n"
                 "  --capture FILE every logic-analyser capture returns these samples, trigger at sample 0:\n"
                 "                 32768 raw bytes, or page 0 of a .LA waveform file\n"
                 "  --force LINES  hold IO lines at fixed levels over everything the box drives:\n"
                 "                 IOn=0|1 or Bg=XXH (all eight lines of state byte g), comma-separated,\n"
                 "                 e.g. --force B4=20H,IO7=1\n"
                 "  --design FILE.v ...  the chip runs this Verilog design instead of the demo, built\n"
                 "                 with Verilator once and cached by the sources' content in\n"
                 "                 $BOXSIM_CACHE_DIR, else $XDG_CACHE_HOME/boxsim, else ~/.cache/boxsim.\n"
                 "                 Ports meet the box by name: IO0..IO63 or a vector IO[h:l] (lines h..l),\n"
                 "                 CLK0 and CLK1 (the two clocks), TP[7:0] or TP0..TP7 (the test points)\n"
                 "  --top NAME     the design's top module (when the sources hold more than one)\n"
                 "  --pins FILE    a .ucf or .qsf pin assignment: its pins become IO lines through the pin\n"
                 "                 table of the board that --board-code names (0..7)\n"
                 "  --exit-on-stop boxsim ends (exit status 3) when the design stops itself ($finish,\n"
                 "                 $stop, $fatal), its message on stderr; without it the box goes on\n"
                 "                 answering with the levels the design left\n"
                 "%s",
                 boxsim::FaultHelpText());
}

// Reads --memory into the bytes later written into the box. A read error is printed here, and main
// then exits with status 2.
bool ReadMemoryOption(const std::string& path, std::vector<uint8_t>& memory)
{
    std::string error;
    if (boxsim::ReadMemoryFile(path, memory, error))
        return true;
    std::fprintf(stderr, "boxsim: %s\n", error.c_str());
    return false;
}

} // namespace

// Parses the options, loads any Verilog design, starts the box and prints the terminal path, then
// waits in sigwait for SIGINT or SIGTERM. It exits with status 0 normally, 2 for a bad option, 1
// when the design, the line or the link fails, and 3 when the design stopped itself under
// --exit-on-stop.
int main(int argc, char** argv)
{
    boxsim::Options options;
    boxsim::verilog::DesignOptions design;
    // The path line goes here. It stays stdout unless a design is loaded, which redirects stdout
    // to stderr.
    FILE* pathOut = stdout;
    bool exitOnStop = false;
    std::atomic<bool> stoppedByDesign{false}; // the design stopped itself under --exit-on-stop
    std::string link;
    std::vector<uint8_t> memory;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as the option's value and exits with status 2 when none is left.
        auto value = [&](const char* what) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "boxsim: %s needs a value\n", what);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        } else if (a == "--link") {
            link = value("--link");
        } else if (a == "--model") {
            // Only these exact upper-case names are accepted.
            const std::string m = value("--model");
            if (m == "TOLMERA")
                options.model = boxsim::Model::TOLMERA;
            else if (m == "VESKARO")
                options.model = boxsim::Model::VESKARO;
            else {
                std::fprintf(stderr, "boxsim: unknown model '%s'\n", m.c_str());
                return 2;
            }
        } else if (a == "--board-code") {
            const std::string v = value("--board-code");
            char* end = nullptr;
            // Base 0 means "0x1F" reads as hexadecimal and a leading 0 as octal, so "010" is 8.
            const long code = std::strtol(v.c_str(), &end, 0);
            // The empty check is needed because strtol on "" leaves end at the terminating '\0',
            // which would otherwise pass as code 0.
            if (v.empty() || *end != '\0' || code < 0 || code > 255) {
                std::fprintf(stderr, "boxsim: --board-code takes a number 0..255, not '%s'\n", v.c_str());
                return 2;
            }
            options.boardCode = static_cast<uint8_t>(code);
        } else if (a == "--fault") {
            std::string error;
            if (!boxsim::ParseFaults(value("--fault"), options.faults, error)) {
                std::fprintf(stderr, "boxsim: %s\n", error.c_str());
                return 2;
            }
        } else if (a == "--memory") {
            if (!ReadMemoryOption(value("--memory"), memory))
                return 2;
        } else if (a == "--capture") {
            std::string error;
            if (!boxsim::ReadCaptureFile(value("--capture"), options.capture, error)) {
                std::fprintf(stderr, "boxsim: %s\n", error.c_str());
                return 2;
            }
        } else if (a == "--force") {
            std::string error;
            if (!boxsim::ParseForced(value("--force"), options.forced, error)) {
                std::fprintf(stderr, "boxsim: %s\n", error.c_str());
                return 2;
            }
        } else if (a == "--design") {
            // Every following argument that does not start with '-' is taken as another source, so
            // a source whose name starts with '-' needs its own --design.
            design.sources.push_back(value("--design"));
            // More sources may follow, up to the next option.
            while (i + 1 < argc && argv[i + 1][0] != '-')
                design.sources.push_back(argv[++i]);
        } else if (a == "--top") {
            design.top = value("--top");
        } else if (a == "--pins") {
            design.pinsFile = value("--pins");
        } else if (a == "--exit-on-stop") {
            exitOnStop = true;
        } else if (a == "--pace") {
            options.pace = true;
        } else {
            std::fprintf(stderr, "boxsim: unknown option '%s'\n", a.c_str());
            Usage(stderr);
            return 2;
        }
    }

    // This catches --top alone; --pins or --exit-on-stop without a design are caught by the next
    // check.
    if (!design.top.empty() && design.sources.empty()) {
        std::fprintf(stderr, "boxsim: --top and --pins go with --design\n");
        return 2;
    }
    if ((!design.pinsFile.empty() || exitOnStop) && design.sources.empty()) {
        std::fprintf(stderr, "boxsim: --top, --pins and --exit-on-stop go with --design\n");
        return 2;
    }
    if (!design.sources.empty()) {
        // Built (or found in the cache) before the line is offered: a design that does not
        // build ends here, with the tools' own messages.
        design.boardCode = options.boardCode;
        std::string error;
        // boxsim's name goes on the last line; the lines before it, the tools' own messages
        // with file and line, go out as they are.
        auto say = [](std::string text) {
            while (!text.empty() && text.back() == '\n')
                text.pop_back();
            // With no newline left, head is empty and the whole text gets the boxsim prefix.
            const size_t last = text.rfind('\n');
            const std::string head = last == std::string::npos ? "" : text.substr(0, last + 1);
            const std::string tail = last == std::string::npos ? text : text.substr(last + 1);
            std::fprintf(stderr, "%sboxsim: %s\n", head.c_str(), tail.c_str());
        };
        options.design = boxsim::verilog::LoadDesign(design, error, [&](const std::string& note) {
            // Searching from position 0 only tests whether the note begins with '%'. Such notes
            // are printed as they are, with a newline added only when one is missing.
            if (note.rfind('%', 0) == 0) // Verilator's warnings
                std::fprintf(stderr, "%s%s", note.c_str(), note.back() == '\n' ? "" : "\n");
            else
                say(note);
        });
        // LoadDesign gave no model, so its error goes out through say and boxsim ends with status
        // 1 before any line is opened.
        if (!options.design) {
            say(error);
            return 1;
        }
        options.designNote = [](const std::string& note) { std::fprintf(stderr, "boxsim: %s\n", note.c_str()); };
        if (exitOnStop)
            options.designStopped = [&stoppedByDesign] {
                stoppedByDesign = true;
                kill(getpid(), SIGTERM); // taken by the sigwait below, which ends the box
            };
        // The first line on stdout is the terminal's path, which scripts wait for: whatever the
        // design prints ($display) goes to stderr instead.
        std::fflush(stdout);
        // pathOut keeps the original stdout, on a duplicated descriptor, for the path line, while
        // descriptor 1 now points at stderr for everything the design prints.
        pathOut = fdopen(dup(1), "w");
        dup2(2, 1);
        // Line by line, so whoever reads the design's lines sees each as it is printed.
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
    }

    // Signals are taken by sigwait below, so every thread must have them blocked.
    // A shell may start us with SIGINT ignored; an ignored signal never reaches sigwait.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // The signals are blocked before BoxSim exists, so the threads Start creates inherit the mask
    // and neither signal goes anywhere but to sigwait.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    boxsim::BoxSim sim(options);
    std::string error;
    // A failed Start ends boxsim with status 1 before any link or memory is set up.
    if (!sim.Start(error)) {
        std::fprintf(stderr, "boxsim: %s\n", error.c_str());
        return 1;
    }
    if (!link.empty()) {
        struct stat st {};
        // Only an existing symbolic link is removed. Any other file at PATH makes symlink fail,
        // and boxsim then ends with status 1.
        if (lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            unlink(link.c_str()); // a link left by an earlier run
        if (symlink(sim.SlavePath().c_str(), link.c_str()) != 0) {
            std::fprintf(stderr, "boxsim: cannot make link %s: %s\n", link.c_str(), std::strerror(errno));
            return 1;
        }
    }
    // The memory is in place before the path is printed, so a script that waits for the path never
    // meets the box without it.
    boxsim::WriteBoxMemory(sim, memory);
    std::fprintf(pathOut, "%s\n", sim.SlavePath().c_str());
    std::fflush(pathOut);

    int sig = 0;
    // Blocks until SIGINT or SIGTERM arrives, including the SIGTERM raised by designStopped.
    sigwait(&signals, &sig);
    sim.Stop();
    if (!link.empty())
        unlink(link.c_str());
    // Status 3 tells a script that the design ended the run, rather than a signal from outside.
    if (stoppedByDesign) {
        std::fprintf(stderr, "boxsim: the design has stopped (its message above); the box ends\n");
        return 3;
    }
    return 0;
}
