/*
 * Answers the program's prompts from queues: each call records what was asked, then pops the front
 * answer of its queue, falling back to cancel, No or Rejected once the queue is empty.
 */
#include "support/scripted_prompts.h"

#include <stdexcept>

QStringList ScriptedPrompts::texts() const
{
    QStringList out;
    for (const auto& m : messages)
        out << m.second;
    return out;
}

void ScriptedPrompts::message(MsgKind kind, const QString& text) { messages.emplace_back(kind, text); }

QString ScriptedPrompts::openFile(QWidget*, const QString& title, const QString&, const QString&)
{
    fileTitles.push_back(title);
    // A script that has run out reads as a cancelled file dialog.
    if (fileAnswers.empty())
        return {};
    QString a = fileAnswers.front();
    fileAnswers.pop_front();
    return a;
}

QString ScriptedPrompts::saveFile(QWidget* w, const QString& title, const QString& f,
                                  const QString& s, bool askOverwrite)
{
    // The file queue is shared with openFile, so open and save answers are taken in one order.
    saveAsksOverwrite.push_back(askOverwrite);
    return openFile(w, title, f, s);
}

bool ScriptedPrompts::confirm(const QString& text)
{
    confirmTexts.push_back(text);
    if (confirmAnswers.empty())
        return false;
    bool a = confirmAnswers.front();
    confirmAnswers.pop_front();
    return a;
}

int ScriptedPrompts::execModal(QDialog& dialog)
{
    modalTitles.push_back(dialog.windowTitle());
    if (modalAnswers.empty())
        return QDialog::Rejected;
    // Popped before the handler runs, so a handler that opens another modal dialog gets the next
    // answer.
    auto answer = std::move(modalAnswers.front());
    modalAnswers.pop_front();
    // Show it as exec() would, so prepareForShow-style handlers run.
    dialog.show();
    int rc = answer(dialog);
    dialog.hide();
    return rc;
}
