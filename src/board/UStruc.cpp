/*
 * Defines the global StrucForm pointer, which starts out null, and a widget constructor that does
 * nothing but set a fixed window title.
 */
#include "board/UStruc.h"

TStrucForm* StrucForm = nullptr;

TStrucForm::TStrucForm(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("结构框图"));
}
