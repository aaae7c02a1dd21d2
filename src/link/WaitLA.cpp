#include "link/WaitLA.h"

TFWaitLA* FWaitLA = nullptr;

TFWaitLA::TFWaitLA(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("正在采样..."));
}
