#include "board/ULEDSet.h"

TFLEDSet* FLEDSet = nullptr;

TFLEDSet::TFLEDSet(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("发光管设置"));
}
