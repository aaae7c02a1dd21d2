// "运行我的设计": the sources added through the file dialog, the top modules they offer, the pin
// file, the board (the program's own unless the design names one), and the choice it gives.
#include "ui/panel/design_dialog.h"

#include "support/scripted_prompts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

namespace {

QStringList Offered(const DesignDialog& d)
{
    QStringList items;
    for (int i = 0; i < d.topBox()->count(); ++i)
        items << d.topBox()->itemText(i);
    return items;
}

} // namespace

TEST(DesignDialog, SourcesOfferTheirModulesAndTheChoiceComesBackWhole)
{
    QTemporaryDir dir;
    const QString top = dir.filePath(QStringLiteral("top.v")), alu = dir.filePath(QStringLiteral("alu.v")),
                  pins = dir.filePath(QStringLiteral("top.qsf"));
    std::ofstream(top.toStdString()) << "// module commented(\nmodule top(input CLK0);\n  alu a();\nendmodule\n";
    std::ofstream(alu.toStdString()) << "module alu;\nendmodule\nmodule alu_test;\nendmodule\n";
    std::ofstream(pins.toStdString()) << "set_location_assignment PIN_60 -to led[0]\n";

    ScriptedPrompts script;
    DesignDialog d;
    d.setChoice(SimulatedBoxChoice{}, 6);
    EXPECT_EQ(d.boardBox()->currentIndex(), 6) << "the board the program shows";
    EXPECT_EQ(d.sourceList()->count(), 0);
    EXPECT_FALSE(d.runButton()->isEnabled()) << "nothing to run";
    EXPECT_EQ(Offered(d), QStringList{QStringLiteral("（自动）")});

    script.fileAnswers = {top, QString(), alu, top, pins};
    d.addSourceClicked();
    d.addSourceClicked(); // cancelled
    d.addSourceClicked();
    d.addSourceClicked(); // the same file again
    EXPECT_EQ(d.sourceList()->count(), 2);
    EXPECT_TRUE(d.runButton()->isEnabled());
    EXPECT_EQ(Offered(d), (QStringList{QStringLiteral("（自动）"), "top", "alu", "alu_test"}));
    d.topBox()->setCurrentIndex(1);
    d.pinsClicked();

    const SimulatedBoxChoice chosen = d.choice();
    EXPECT_EQ(chosen, (SimulatedBoxChoice{true, {top, alu}, pins, "top", 6}));

    // Shown again later (from the settings): the design's own board and top module.
    DesignDialog again;
    again.setChoice(SimulatedBoxChoice{true, {top, alu}, pins, "alu_test", 2}, 6);
    EXPECT_EQ(again.choice(), (SimulatedBoxChoice{true, {top, alu}, pins, "alu_test", 2}));
    // The source that declares the chosen top goes: Verilator chooses again.
    again.sourceList()->setCurrentRow(1);
    again.removeSourceClicked();
    EXPECT_EQ(again.choice(), (SimulatedBoxChoice{true, {top}, pins, {}, 2}));
    again.clearPinsClicked();
    EXPECT_TRUE(again.choice().pins.isEmpty());
    again.sourceList()->setCurrentRow(0);
    again.removeSourceClicked();
    EXPECT_FALSE(again.runButton()->isEnabled());
}
