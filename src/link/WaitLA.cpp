#include "link/WaitLA.h"

#include "common/fonts.h"

#include <QPushButton>

TFWaitLA* FWaitLA = nullptr;

TFWaitLA::TFWaitLA(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("正在采样..."));
    setFont(SongFont(12));
    setFixedSize(189, 46);
    Button1 = new QPushButton(QStringLiteral("终止采样"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(36, 16, 121, 25);
}
