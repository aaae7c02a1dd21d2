#include "board/USEGSet.h"

TFSEGSet* FSEGSet = nullptr;

TFSEGSet::TFSEGSet(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("八段发光管设置"));
}
