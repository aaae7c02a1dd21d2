#pragma once
#include <QDialog>
#include <cstdint>

class QProgressBar;

// The small progress dialog of the memory transfers. The caller runs its whole loop between
// ShowProgress and HideProgress without returning to the event loop.
class ProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProgressDialog(QWidget* parent = nullptr);

    QProgressBar* progressBar;

    void ShowProgress(uint16_t Max, const QString& Caption);
    void StepProgress();
    void HideProgress();
};
