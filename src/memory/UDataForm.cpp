/*
 * Defines the global editor pointer and a constructor that only sets the window title.
 */
#include "memory/UDataForm.h"

TDataBase* DataBase = nullptr;

TDataBase::TDataBase(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("存储器"));
}
