/*
 * Defines the global devices view pointer; the constructor sets its caption and size.
 */
#include "resources/UDevForm.h"

TDevForm* DevForm = nullptr;

TDevForm::TDevForm(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("外部设备"));
    resize(669, 533);
}
