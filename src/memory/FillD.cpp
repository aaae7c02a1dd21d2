#include "memory/FillD.h"

TFillForm* FillForm = nullptr;

TFillForm::TFillForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Fill"));
    setFixedSize(268, 159);
}
