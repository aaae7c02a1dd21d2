/*
 * Defines the global IO pin view pointer and gives the view its caption.
 */
#include "resources/IOPIN.h"

TIOForm* IOForm = nullptr;

TIOForm::TIOForm(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("IO管脚定义"));
}
