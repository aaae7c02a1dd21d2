/*
 * Backs the one-byte change dialog. The constructor lays out a fixed-size form whose OK button
 * goes to the overridden accept and whose text box reports each edit to CEditChange. Both read the
 * text through numbox::ReadBox as a value. The edit handler stores whatever it reads into NewValue
 * and shows any warning, while accept stores it only when the reading is complete.
 */
#include "memory/ChangeD.h"

#include "common/fonts.h"
#include "common/prompts.h"
#include "memory/number_box.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TChangeF* ChangeF = nullptr;

namespace {
// The warning for a text that is no complete value when OK is pressed.
QString OkWarning(const numbox::Reading& r, const QString& text)
{
    // A partial reading gets a fixed message naming the typed text in capitals; every other
    // incomplete status shows the reader's own warning.
    if (r.status == numbox::ReadStatus::Partial)
        return "Error Number " + text.toUpper();
    return QString::fromStdU16String(r.warning);
}
} // namespace

TChangeF::TChangeF(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Change"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFont(SongFont(12));
    setFixedSize(329, 104);

    VLabel = new QLabel(QStringLiteral("New value"), this);
    VLabel->setGeometry(16, 14, 120, 14);
    CEdit = new QLineEdit(this);
    CEdit->setObjectName(QStringLiteral("CEdit"));
    CEdit->setGeometry(16, 32, 297, 21);
    VLabel->setBuddy(CEdit);
    OKBtn = new QPushButton(QStringLiteral("Change"), this);
    OKBtn->setGeometry(152, 68, 75, 25);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setGeometry(238, 68, 75, 25);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(CEdit, &QLineEdit::textChanged, this, [this] { CEditChange(); });
}

void TChangeF::CEditChange()
{
    const auto r = numbox::ReadBox(numbox::BoxKind::Value, CEdit->text().toStdU16String(), NewValue);
    // Stored on every edit, whatever the status; the cast keeps only the low eight bits.
    NewValue = uint8_t(r.value);
    if (!r.warning.empty())
        prompts().message(MsgKind::Warning, QString::fromStdU16String(r.warning));
}

void TChangeF::accept()
{
    const auto r = numbox::ReadBox(numbox::BoxKind::Value, CEdit->text().toStdU16String(), NewValue);
    if (!r.Complete()) {
        prompts().message(MsgKind::Warning, OkWarning(r, CEdit->text()));
        CEdit->setFocus();
        return;
    }
    NewValue = uint8_t(r.value);
    QDialog::accept();
}
