#include "ui/analyser/rename_dialog.h"

#include "widgets/gbk_name_edit.h"
#include "drawing/fonts.h"

#include <QLabel>
#include <QPushButton>


RenameDialog::RenameDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(256, 101);
    setFont(SongFont(12));
    promptLabel = new QLabel(this);
    promptLabel->setGeometry(16, 16, 225, 14);
    nameEdit = new GbkNameEdit(0, this);
    nameEdit->setGeometry(16, 32, 225, 21);
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setGeometry(85, 65, 75, 25);
    okButton->setDefault(true);
    Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Cancel->setGeometry(175, 65, 75, 25);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void RenameDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    prepareForShow();
}

void RenameDialog::prepareForShow() { nameEdit->setFocus(); }
