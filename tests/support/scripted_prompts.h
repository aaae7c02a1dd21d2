#pragma once
#include "widgets/prompts.h"

#include <QDialog>
#include <QString>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

// Answers the program's dialogs from a script and records every message, so no test blocks.
class ScriptedPrompts : public Prompts {
public:
    ScriptedPrompts() { setPrompts(this); }
    ~ScriptedPrompts() override { setPrompts(nullptr); }

    std::vector<std::pair<MsgKind, QString>> messages;
    std::deque<QString> fileAnswers; // answers to openFile / saveFile; "" = cancel
    std::vector<QString> fileTitles;
    std::vector<bool> saveAsksOverwrite; // per saveFile call: whether the dialog would ask
    // Answers to confirm(); No when the script has run out.
    std::deque<bool> confirmAnswers;
    std::vector<QString> confirmTexts;
    // Each modal dialog pops one handler, which may work the dialog and returns its result.
    std::deque<std::function<int(QDialog&)>> modalAnswers;
    std::vector<QString> modalTitles;

    QStringList texts() const;

    void message(MsgKind kind, const QString& text) override;
    QString openFile(QWidget*, const QString& title, const QString&, const QString&) override;
    QString saveFile(QWidget*, const QString& title, const QString&, const QString&,
                     bool askOverwrite) override;
    bool confirm(const QString& text) override;
    int execModal(QDialog& dialog) override;
};
