/*
 * A fixed-size dialog that edits one byte. Each change to the text is read at once into the stored
 * value. OK reads the text again and closes only on a complete value. The value set before opening
 * goes into every read as the value to fall back on, so a text that is not yet a value leaves the
 * reading to decide what remains.
 */
#include "ui/memory/byte_edit_dialog.h"

#include "drawing/fonts.h"
#include "widgets/prompts.h"
#include "model/memory/number_box.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>


namespace {
// The warning for a text that is no complete value when OK is pressed.
QString OkWarning(const numbox::Reading& r, const QString& text)
{
    // A partial reading gets the dialog's own message, with the typed text in upper case ("ab"
    // shows as "AB"). Any other incomplete reading shows the warning the reader returned.
    if (r.status == numbox::ReadStatus::Partial)
        return "Error Number " + text.toUpper();
    return QString::fromStdU16String(r.warning);
}
} // namespace

ByteEditDialog::ByteEditDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Change"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFont(SongFont(12));
    setFixedSize(329, 104);

    valueLabel_ = new QLabel(QStringLiteral("New value"), this);
    valueLabel_->setGeometry(16, 14, 120, 14);
    valueEdit_ = new QLineEdit(this);
    valueEdit_->setObjectName(QStringLiteral("valueEdit"));
    valueEdit_->setGeometry(16, 32, 297, 21);
    valueLabel_->setBuddy(valueEdit_);
    okButton_ = new QPushButton(QStringLiteral("Change"), this);
    okButton_->setGeometry(152, 68, 75, 25);
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton_->setGeometry(238, 68, 75, 25);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(valueEdit_, &QLineEdit::textChanged, this, [this] { valueEdited(); });
}

void ByteEditDialog::valueEdited()
{
    // This is the live read: the current value goes in as the fallback, and the result is cut to
    // its low byte. A warning pops up while typing, but the dialog stays open.
    const auto r = numbox::ReadBox(numbox::BoxKind::Value, valueEdit_->text().toStdU16String(), newValue_);
    newValue_ = uint8_t(r.value);
    if (!r.warning.empty())
        prompts().message(MsgKind::Warning, QString::fromStdU16String(r.warning));
}

void ByteEditDialog::accept()
{
    // The text is read again instead of trusting newValue_, so OK judges the text exactly as it
    // stands. On failure accept writes nothing, and focus goes back to the edit.
    const auto r = numbox::ReadBox(numbox::BoxKind::Value, valueEdit_->text().toStdU16String(), newValue_);
    if (!r.complete()) {
        prompts().message(MsgKind::Warning, OkWarning(r, valueEdit_->text()));
        valueEdit_->setFocus();
        return;
    }
    newValue_ = uint8_t(r.value);
    QDialog::accept();
}
