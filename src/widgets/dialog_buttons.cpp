/*
 * Places a dialog's OK and Cancel buttons, 75 x 25 each, and returns them through the reference
 * parameters; OK is the default, so Enter accepts, and each click closes the dialog.
 */
#include "widgets/dialog_buttons.h"

#include <QDialog>
#include <QPushButton>

void AddOkCancelButtons(QDialog* dialog, int okLeft, int cancelLeft, int top, QPushButton*& ok,
                        QPushButton*& cancel)
{
    ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setGeometry(okLeft, top, 75, 25);
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setGeometry(cancelLeft, top, 75, 25);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}
