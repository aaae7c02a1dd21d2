/*
 * Drives the transfer progress dialog: showProgress resets the bar to a new range and shows the
 * window, stepProgress advances it one block, and hideProgress takes it away. A cancel, by the
 * button or by Esc, goes through reject, which leaves the window up and calls the cancelled
 * callback at most once per showing.
 */
#include "shell/progress_dialog.h"

#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace {
constexpr int ClientWidth = 382, ClientHeight = 68;
constexpr int BarTop = 10, BarHeight = 17, Margin = 8;
constexpr int ButtonWidth = 80, ButtonHeight = 24, ButtonTop = 36;
} // namespace

ProgressDialog::ProgressDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Waitting"));
    setFixedSize(ClientWidth, ClientHeight);
    progressBar_ = new QProgressBar(this);
    progressBar_->setGeometry(Margin, BarTop, ClientWidth - 2 * Margin, BarHeight);
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    cancelButton_ = new QPushButton(QStringLiteral("取消"), this);
    cancelButton_->setObjectName(QStringLiteral("progressCancel"));
    cancelButton_->setGeometry((ClientWidth - ButtonWidth) / 2, ButtonTop, ButtonWidth, ButtonHeight);
    cancelButton_->setAutoDefault(false);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { reject(); });
}

void ProgressDialog::showProgress(uint16_t max, const QString& caption)
{
    setWindowTitle(caption);
    progressBar_->setRange(0, max);
    progressBar_->setValue(0);
    progressBar_->show();
    // Re-enabled for each transfer, because reject disabled it when the last one was cancelled.
    cancelButton_->setEnabled(true);
    show();
    raise();
}

void ProgressDialog::stepProgress()
{
    // Clamped, so steps past the end leave the bar full: with max 4, a fifth step keeps it at 4.
    progressBar_->setValue(std::min(progressBar_->value() + 1, progressBar_->maximum()));
}

void ProgressDialog::hideProgress()
{
    progressBar_->hide();
    hide();
}

// The dialog stays until the transfer says it has ended; 取消 is asked once.
void ProgressDialog::reject()
{
    // Esc also lands here, so a hidden dialog, or one already cancelled, does nothing and
    // QDialog's own reject never closes it.
    if (!isVisible() || !cancelButton_->isEnabled())
        return;
    cancelButton_->setEnabled(false);
    if (cancelled_)
        cancelled_();
}
