/*
 * Gives the Qt implementation of the Prompts interface: message boxes, open and save dialogs, and
 * modal dialog runs. The file filters are written as "Text|*.ext" pairs and are converted to Qt's
 * filter syntax before each dialog. A save adds the filter's first extension when the chosen name
 * has none. prompts() hands out whichever implementation is current, and setPrompts swaps it, so
 * callers never hold a QtPrompts directly.
 */
#include "common/prompts.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// Adds an extension only when a name was chosen and has none. With "Mode Files|*.MOD", "a" becomes
// "a.MOD", while "a.txt" and an empty name from a cancelled dialog are returned unchanged.
QString withDefaultExtension(const QString& name, const QString& filter)
{
    if (name.isEmpty() || !QFileInfo(name).suffix().isEmpty())
        return name;
    // "Mode Files|*.MOD" style filters: take the extension of the first pattern.
    int star = filter.indexOf("*.");
    if (star < 0)
        return name;
    QString ext;
    // Only letters and digits are collected, so a filter like "*.*" yields no extension and the
    // name stays as it is.
    for (int i = star + 2; i < filter.size() && filter[i].isLetterOrNumber(); ++i)
        ext += filter[i];
    return ext.isEmpty() ? name : name + "." + ext;
}

// Text and pattern are taken in pairs, and an unpaired last element is dropped. A filter without
// '|' produces no pairs and is returned untouched.
QString qtFilter(const QString& filter)
{
    // "Text|*.x|Other|*.y" -> "Text (*.x);;Other (*.y)"
    QStringList parts = filter.split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
    return out.isEmpty() ? filter : out.join(";;");
}

class QtPrompts final : public Prompts {
public:
    void message(MsgKind kind, const QString& text) override
    {
        // The dialog is parented to whichever window is active, which may be null, and carries the
        // application's display name as its title.
        QWidget* parent = QApplication::activeWindow();
        QString title = QApplication::applicationDisplayName();
        switch (kind) {
        case MsgKind::Error: QMessageBox::critical(parent, title, text); break;
        case MsgKind::Warning: QMessageBox::warning(parent, title, text); break;
        case MsgKind::Information: QMessageBox::information(parent, title, text); break;
        }
    }
    QString openFile(QWidget* parent, const QString& title, const QString& filter,
                     const QString& startName) override
    {
        return QFileDialog::getOpenFileName(parent, title, startName, qtFilter(filter));
    }
    QString saveFile(QWidget* parent, const QString& title, const QString& filter,
                     const QString& startName) override
    {
        return withDefaultExtension(
            QFileDialog::getSaveFileName(parent, title, startName, qtFilter(filter)), filter);
    }
    int execModal(QDialog& dialog) override { return dialog.exec(); }
};

QtPrompts realPrompts;
Prompts* current = &realPrompts;

} // namespace

Prompts& prompts() { return *current; }
// Passing null restores the built-in Qt implementation, so prompts() never dereferences a null
// pointer.
void setPrompts(Prompts* p) { current = p ? p : &realPrompts; }
