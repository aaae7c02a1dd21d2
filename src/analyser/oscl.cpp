#include "analyser/oscl.h"

#include "common/fonts.h"

TLAForm* LAForm = nullptr;

TLAForm::TLAForm(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("逻辑分析窗口"));
    setFont(SongFont(12));
}
