/*
 * Lays out a fixed-size prompt at fixed pixel positions: a label, a name edit, and OK and Cancel
 * buttons that accept and reject the dialog.
 */
#include "ui/analyser/rename_dialog.h"

#include "widgets/gbk_name_edit.h"
#include "drawing/fonts.h"

#include <QLabel>
#include <QPushButton>


RenameDialog::RenameDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString());
    // The fixed-size hint and setFixedSize keep the dialog from being resized, so the absolute
    // geometries below stay valid.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(256, 101);
    setFont(SongFont(12));
    promptLabel_ = new QLabel(this);
    promptLabel_->setGeometry(16, 16, 225, 14);
    nameEdit_ = new GbkNameEdit(0, this);
    nameEdit_->setGeometry(16, 32, 225, 21);
    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setGeometry(85, 65, 75, 25);
    okButton_->setDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton_->setGeometry(175, 65, 75, 25);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

void RenameDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Focus is given after the base show so the name edit takes typing as soon as the dialog
    // appears, each time it is shown.
    prepareForShow();
}

void RenameDialog::prepareForShow() { nameEdit_->setFocus(); }
