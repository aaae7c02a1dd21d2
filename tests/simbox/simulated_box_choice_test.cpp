// What the program asks the simulated box to run: boxsim's arguments for each choice, the
// modules a source offers as its top, and the choice kept in the settings.
#include "simbox/simulated_box_choice.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The board code always comes first. The design options and --exit-on-stop are added only when
// ownDesign is set and there are sources. The second case shows that a remembered file, pin file
// and top are dropped when ownDesign is false.
TEST(SimulatedBoxChoice, ArgumentsForEachChoice)
{
    struct Case {
        const char* what;
        SimulatedBoxChoice choice;
        QStringList args;
    };
    // Each choice is brace-initialised as ownDesign, sources, pin file, top module and board code.
    // A path holding a space, "/d/sub dir/count.v", must stay one argument.
    const Case cases[] = {
        {"the demo", {false, {}, {}, {}, 0}, {"--board-code", "0"}},
        {"the demo keeps no design the user once chose", {false, {"/d/a.v"}, "/d/a.ucf", "a", 3},
         {"--board-code", "3"}},
        {"a design of one file", {true, {"/d/blink.v"}, {}, {}, 0},
         {"--board-code", "0", "--design", "/d/blink.v", "--exit-on-stop"}},
        {"several files, a top module, a pin file and a board",
         {true, {"/d/top.v", "/d/sub dir/count.v"}, "/d/pins.qsf", "top", 6},
         {"--board-code", "6", "--design", "/d/top.v", "/d/sub dir/count.v", "--top", "top", "--pins",
          "/d/pins.qsf", "--exit-on-stop"}},
        {"a design without sources is the demo", {true, {}, {}, {}, 1}, {"--board-code", "1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BoxsimArguments(c.choice), c.args) << c.what;
}

// ModulesIn has to skip line and block comments, accept macromodule, allow digits and $ in names,
// keep a repeated name once, ignore a stray endmodule and not match module inside a word such as
// submodule_x. The names keep their source order.
TEST(SimulatedBoxChoice, ModulesOfferedFromASource)
{
    struct Case {
        const char* text;
        QStringList modules;
    };
    const Case cases[] = {
        {"module blink (input CLK0);\nendmodule\n", {"blink"}},
        {"module top(input a); sub u(a); endmodule\nmodule sub(input a);\nendmodule\n", {"top", "sub"}},
        {"// module old(\n/* module gone;\n module also_gone; */\nmodule kept;\nendmodule", {"kept"}},
        {"macromodule m_1$x (input a); endmodule endmodule", {"m_1$x"}},
        {"module a; endmodule module a; endmodule", {"a"}},
        {"wire submodule_x; // no module here", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModulesIn(QString::fromUtf8(c.text)), c.modules) << c.text;
}

TEST(SimulatedBoxChoice, KeptInTheSettingsAndABrokenEntryGivesTheDemo)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    const SimulatedBoxChoice mine{true, {"/home/s/lab 1/top.v", "/home/s/lab 1/alu.v"}, "/home/s/lab 1/top.ucf",
                                  "top", 2};
    {
        // Each QSettings lives in its own scope, so the first one writes the file when destroyed,
        // before a fresh one reads it back.
        QSettings s(file, QSettings::IniFormat);
        SaveSimulatedBoxChoice(s, mine);
    }
    {
        QSettings s(file, QSettings::IniFormat);
        EXPECT_EQ(LoadSimulatedBoxChoice(s), mine);
    }
    struct Case {
        const char* what;
        const char* key;
        QVariant value;
        SimulatedBoxChoice expected;
    };
    // A bad board resets only the board to 0 and keeps the rest, while an empty source list turns
    // the whole choice into the demo with ownDesign false.
    SimulatedBoxChoice badBoard = mine;
    badBoard.board = 0;
    SimulatedBoxChoice noSources = mine;
    noSources.ownDesign = false;
    noSources.sources.clear();
    const Case cases[] = {
        {"a board code out of range", "simulatedBox/board", 9, badBoard},
        {"a board that is no number", "simulatedBox/board", "XCS05", badBoard},
        {"a design without sources", "simulatedBox/sources", QStringList(), noSources},
    };
    for (const Case& c : cases) {
        QSettings s(file, QSettings::IniFormat);
        // Each case starts again from a full save of mine, so only the one key it overwrites is
        // broken.
        SaveSimulatedBoxChoice(s, mine);
        s.setValue(QString::fromLatin1(c.key), c.value);
        EXPECT_EQ(LoadSimulatedBoxChoice(s), c.expected) << c.what;
    }
    // This file is never written, so every key is missing and the load gives the default choice.
    QSettings empty(dir.filePath(QStringLiteral("none.ini")), QSettings::IniFormat);
    EXPECT_EQ(LoadSimulatedBoxChoice(empty), SimulatedBoxChoice{}) << "nothing kept: the demo on board 0";
}

TEST(SimulatedBoxChoice, BoxsimIsLookedForBesideTheProgram)
{
    // The result has one slash whether or not the folder ends with one.
    EXPECT_EQ(BoxsimBeside(QStringLiteral("/usr/bin/")), QStringLiteral("/usr/bin/boxsim"));
    EXPECT_EQ(BoxsimBeside(QStringLiteral("/opt/t/build")), QStringLiteral("/opt/t/build/boxsim"));
}
