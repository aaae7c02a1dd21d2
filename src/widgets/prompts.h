#pragma once
#include <QString>
#include <functional>

class QDialog;
class QWidget;

// Every message box, file dialog and modal dialog goes through this seam, so tests can answer
// them from a script and no test ever blocks on a modal window.
enum class MsgKind { Error, Warning, Information };

class Prompts {
public:
    virtual ~Prompts() = default;
    // A message box with one OK button.
    virtual void message(MsgKind kind, const QString& text) = 0;
    // An open or save file dialog; an empty result means the user cancelled.
    virtual QString openFile(QWidget* parent, const QString& title, const QString& filter,
                             const QString& startName) = 0;
    // The save dialog asks about replacing an existing file unless the caller asks it not to,
    // because the caller asks in its own words (once is enough).
    virtual QString saveFile(QWidget* parent, const QString& title, const QString& filter,
                             const QString& startName, bool askOverwrite = true) = 0;
    // A question with Yes and No buttons; true for Yes.
    virtual bool confirm(const QString& text) = 0;
    // Runs a dialog modally and returns its result code (QDialog::Accepted / Rejected).
    virtual int execModal(QDialog& dialog) = 0;
};

// The application title, shown in the title bar of every message box.
void setMessageTitle(const QString& title);
const QString& messageTitle();

// The installed seam; the real Qt dialogs unless a test installed another.
Prompts& prompts();
// Installs p (not owned) or, with nullptr, the real dialogs again.
void setPrompts(Prompts* p);
