#pragma once
// What the simulated box runs when the program starts it: the built-in demo, or a design of the
// user's own (Verilog sources, an optional pin file, the top module, the board). Remembered in
// the program's settings.
#include <QString>
#include <QStringList>

class QSettings;

struct SimulatedBoxChoice {
    bool ownDesign = false; // false: the built-in demo
    QStringList sources;    // .v files
    QString pins;           // a .ucf or .qsf, or empty
    QString top;            // the top module, or empty when the sources hold one
    int board = 0;          // the board code 0..7, whose pin table the pin file goes through

    bool operator==(const SimulatedBoxChoice&) const = default;
};

// boxsim's arguments for the choice (a list, never a command line for a shell). A design ends
// the box when it stops itself, so the program sees it end.
QStringList BoxsimArguments(const SimulatedBoxChoice& choice);

// The module names a Verilog text declares, in order ("module name", comments left out).
QStringList ModulesIn(const QString& verilog);

// The choice kept under "simulatedBox/" in settings; a missing or broken entry gives the demo.
SimulatedBoxChoice LoadSimulatedBoxChoice(QSettings& settings);
void SaveSimulatedBoxChoice(QSettings& settings, const SimulatedBoxChoice& choice);

// The boxsim program beside the program file (whose folder ends in "/").
QString BoxsimBeside(const QString& programFileFolder);
