#include "shell/TolmMain.h"

TTolmForm* TolmForm = nullptr;

TTolmForm::TTolmForm(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("TOLMERA/VESKARO"));
}
