#include "widgets/prompts.h"

#include "files/recent_folders.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// "Mode Files|*.MOD" style filters: the extension of the first pattern.
QString defaultExtension(const QString& filter)
{
    int star = filter.indexOf("*.");
    if (star < 0)
        return {};
    QString ext;
    for (int i = star + 2; i < filter.size() && filter[i].isLetterOrNumber(); ++i)
        ext += filter[i];
    return ext;
}

QString qtFilter(const QString& filter)
{
    // "Text|*.x|Other|*.y" -> "Text (*.x);;Other (*.y)"
    QStringList parts = filter.split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
    return out.isEmpty() ? filter : out.join(";;");
}

// A name typed without an extension gets the filter's, in both dialogs, before the save dialog
// asks about replacing an existing file.
QString runFileDialog(QWidget* parent, const QString& title, const QString& filter,
                      const QString& startName, bool save, bool askOverwrite)
{
    QFileDialog dialog(parent, title, QString(), qtFilter(filter));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(defaultExtension(filter));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !askOverwrite);
    // The suffix follows the filter the user picks, so a name typed under "*.mif" gets .mif.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& f) { dialog.setDefaultSuffix(defaultExtension(f)); });
    // Without a name of the caller's, the dialog starts where a file of its kind was last chosen.
    const QString kind = FileKindOfFilter(filter);
    const QString start = startName.isEmpty() ? LastFolder(kind) : startName;
    if (!start.isEmpty() && QFileInfo(start).isDir())
        dialog.setDirectory(start);
    else if (!start.isEmpty())
        dialog.selectFile(start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    RememberFolder(kind, dialog.selectedFiles().first());
    return dialog.selectedFiles().first();
}

class QtPrompts final : public Prompts {
public:
    void message(MsgKind kind, const QString& text) override
    {
        QWidget* parent = QApplication::activeWindow();
        const QString& title = messageTitle();
        switch (kind) {
        case MsgKind::Error: QMessageBox::critical(parent, title, text); break;
        case MsgKind::Warning: QMessageBox::warning(parent, title, text); break;
        case MsgKind::Information: QMessageBox::information(parent, title, text); break;
        }
    }
    QString openFile(QWidget* parent, const QString& title, const QString& filter,
                     const QString& startName) override
    {
        return runFileDialog(parent, title, filter, startName, false, false);
    }
    QString saveFile(QWidget* parent, const QString& title, const QString& filter,
                     const QString& startName, bool askOverwrite) override
    {
        return runFileDialog(parent, title, filter, startName, true, askOverwrite);
    }
    bool confirm(const QString& text) override
    {
        return QMessageBox::question(QApplication::activeWindow(), messageTitle(), text,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes;
    }
    int execModal(QDialog& dialog) override { return dialog.exec(); }
};

QtPrompts realPrompts;
QString title;
Prompts* current = &realPrompts;

} // namespace

Prompts& prompts() { return *current; }
void setMessageTitle(const QString& t) { title = t; }
const QString& messageTitle() { return title; }
void setPrompts(Prompts* p) { current = p ? p : &realPrompts; }
