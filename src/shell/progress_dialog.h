#pragma once
#include <QDialog>
#include <cstdint>
#include <functional>

class QProgressBar;
class QPushButton;

// The small progress dialog of the transfers. The transfer runs on the link thread; its steps
// arrive as queued events, so the window stays live meanwhile. 取消 (or Esc) asks the transfer
// to end between two blocks; the dialog goes when the transfer reports its end.
class ProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProgressDialog(QWidget* parent = nullptr);

    QProgressBar* progressBar() const { return progressBar_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    // What 取消 does; set by the program.
    void setCancelled(std::function<void()> cancelled) { cancelled_ = std::move(cancelled); }

    void showProgress(uint16_t max, const QString& caption);
    void stepProgress();
    void hideProgress();

    void reject() override;

private:
    QProgressBar* progressBar_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    std::function<void()> cancelled_;
};
