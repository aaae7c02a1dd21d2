#include "panel/UAnalog.h"

TAnaForm* AnaForm = nullptr;

TAnaForm::TAnaForm(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral(""));
}
