#include "shell/UProgress.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressBar>

#include <algorithm>

TProgForm* ProgForm = nullptr;

namespace {
constexpr int ClientWidth = 382, ClientHeight = 32, BarHeight = 17;

// Lets the window system map and paint the dialog while its caller keeps the thread busy.
// Neither the user nor a timer (the 50 ms status poll) may run in between: the caller is in the
// middle of a transfer.
void FlushPaint()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::X11ExcludeTimers);
}
} // namespace

TProgForm::TProgForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Waitting"));
    setFixedSize(ClientWidth, ClientHeight);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(0, ClientHeight - BarHeight, ClientWidth, BarHeight);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
}

void TProgForm::ShowProgress(uint16_t Max, const QString& Caption)
{
    setWindowTitle(Caption);
    ProgressBar1->setRange(0, Max);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    show();
    raise();
    FlushPaint();
}

void TProgForm::StepProgress()
{
    ProgressBar1->setValue(std::min(ProgressBar1->value() + 1, ProgressBar1->maximum()));
    ProgressBar1->repaint();
    FlushPaint();
}

void TProgForm::HideProgress()
{
    ProgressBar1->hide();
    hide();
}

void ShowProgress(uint16_t Max, const QString& Caption)
{
    if (ProgForm)
        ProgForm->ShowProgress(Max, Caption);
}
void StepProgress()
{
    if (ProgForm)
        ProgForm->StepProgress();
}
void HideProgress()
{
    if (ProgForm)
        ProgForm->HideProgress();
}
