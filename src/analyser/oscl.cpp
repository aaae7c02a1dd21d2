#include "analyser/oscl.h"

TLAForm* LAForm = nullptr;

TLAForm::TLAForm(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("逻辑分析窗口"));
}
