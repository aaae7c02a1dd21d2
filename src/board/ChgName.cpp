#include "board/ChgName.h"

TChgNForm* ChgNForm = nullptr;

TChgNForm::TChgNForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral(""));
}
