#include "board/UKEYSet.h"

TFKEYSet* FKEYSet = nullptr;

TFKEYSet::TFKEYSet(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("键设置"));
}
