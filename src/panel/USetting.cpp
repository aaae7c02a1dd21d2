#include "panel/USetting.h"

TSeting* Seting = nullptr;

TSeting::TSeting(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("设置"));
}
