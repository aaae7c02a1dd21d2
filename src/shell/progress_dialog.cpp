#include "shell/progress_dialog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressBar>

#include <algorithm>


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

ProgressDialog::ProgressDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Waitting"));
    setFixedSize(ClientWidth, ClientHeight);
    progressBar = new QProgressBar(this);
    progressBar->setGeometry(0, ClientHeight - BarHeight, ClientWidth, BarHeight);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
}

void ProgressDialog::ShowProgress(uint16_t Max, const QString& Caption)
{
    setWindowTitle(Caption);
    progressBar->setRange(0, Max);
    progressBar->setValue(0);
    progressBar->show();
    show();
    raise();
    FlushPaint();
}

void ProgressDialog::StepProgress()
{
    progressBar->setValue(std::min(progressBar->value() + 1, progressBar->maximum()));
    progressBar->repaint();
    FlushPaint();
}

void ProgressDialog::HideProgress()
{
    progressBar->hide();
    hide();
}
