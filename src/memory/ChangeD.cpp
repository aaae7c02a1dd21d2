#include "memory/ChangeD.h"

TChangeF* ChangeF = nullptr;

TChangeF::TChangeF(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Change"));
}
