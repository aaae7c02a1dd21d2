/*
 * Builds a fixed-size name prompt: a label above a name edit, and OK and Cancel buttons that end
 * the modal run with accept or reject. OK is the default button, so Enter accepts. Each time the
 * dialog shows, focus moves to the edit so typing goes straight into it.
 */
#include "board/ChgName.h"

#include "board/gbk_name_edit.h"
#include "common/fonts.h"

#include <QLabel>
#include <QPushButton>

TChgNForm* ChgNForm = nullptr;

TChgNForm::TChgNForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(256, 101);
    setFont(SongFont(12));
    Label1 = new QLabel(this);
    Label1->setGeometry(16, 16, 225, 14);
    // A limit of 0 leaves the name without a byte limit unless the caller sets one.
    Edit1 = new TGbkNameEdit(0, this);
    Edit1->setGeometry(16, 32, 225, 21);
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setGeometry(85, 65, 75, 25);
    OkBtn->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Cancel->setGeometry(175, 65, 75, 25);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TChgNForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TChgNForm::FormShow() { Edit1->setFocus(); }
