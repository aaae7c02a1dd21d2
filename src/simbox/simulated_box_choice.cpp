/*
 * Turns a SimulatedBoxChoice into boxsim's argument list, reads and writes it under one settings
 * group using the same five keys, finds module names in Verilog text and builds boxsim's path from
 * a folder.
 */
#include "simbox/simulated_box_choice.h"

#include <QRegularExpression>
#include <QSettings>

QStringList BoxsimArguments(const SimulatedBoxChoice& choice)
{
    QStringList args{QStringLiteral("--board-code"), QString::number(choice.board)};
    // The demo, or an own design with no sources, gets only the board code: board 3 gives
    // "--board-code 3".
    if (!choice.ownDesign || choice.sources.isEmpty())
        return args;
    // Each source is a separate argument after --design.
    args << QStringLiteral("--design") << choice.sources;
    if (!choice.top.isEmpty())
        args << QStringLiteral("--top") << choice.top;
    if (!choice.pins.isEmpty())
        args << QStringLiteral("--pins") << choice.pins;
    args << QStringLiteral("--exit-on-stop");
    return args;
}

QStringList ModulesIn(const QString& verilog)
{
    QString text = verilog;
    // Comments are removed first, so the word module inside a comment is not counted. The lazy
    // match ends each block comment at its first close, and DotMatchesEverything lets it span
    // lines.
    static const QRegularExpression comments(QStringLiteral(R"(//[^\n]*|/\*.*?\*/)"),
                                             QRegularExpression::DotMatchesEverythingOption);
    text.remove(comments);
    static const QRegularExpression module(QStringLiteral(R"(\b(?:macro)?module\s+([A-Za-z_][A-Za-z0-9_$]*))"));
    QStringList names;
    for (auto it = module.globalMatch(text); it.hasNext();) {
        const QString name = it.next().captured(1);
        // Duplicates are dropped and the order of first appearance is kept.
        if (!names.contains(name))
            names << name;
    }
    return names;
}

SimulatedBoxChoice LoadSimulatedBoxChoice(QSettings& settings)
{
    SimulatedBoxChoice c;
    settings.beginGroup(QStringLiteral("simulatedBox"));
    c.sources = settings.value(QStringLiteral("sources")).toStringList();
    // ownDesign is true only when there are sources, in line with the demo fallback of
    // BoxsimArguments.
    c.ownDesign = settings.value(QStringLiteral("ownDesign")).toBool() && !c.sources.isEmpty();
    c.pins = settings.value(QStringLiteral("pins")).toString();
    c.top = settings.value(QStringLiteral("top")).toString();
    bool ok = false;
    const int board = settings.value(QStringLiteral("board")).toInt(&ok);
    // A non-number, or a code outside 0..7, falls back to 0.
    c.board = ok && board >= 0 && board <= 7 ? board : 0;
    settings.endGroup();
    return c;
}

void SaveSimulatedBoxChoice(QSettings& settings, const SimulatedBoxChoice& choice)
{
    settings.beginGroup(QStringLiteral("simulatedBox"));
    settings.setValue(QStringLiteral("ownDesign"), choice.ownDesign);
    settings.setValue(QStringLiteral("sources"), choice.sources);
    settings.setValue(QStringLiteral("pins"), choice.pins);
    settings.setValue(QStringLiteral("top"), choice.top);
    settings.setValue(QStringLiteral("board"), choice.board);
    settings.endGroup();
}

QString BoxsimBeside(const QString& programFileFolder)
{
    QString folder = programFileFolder;
    // The folder "lib" gives "lib/boxsim", and an empty folder gives a bare "boxsim".
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("boxsim");
}
