#pragma once
#include "link/box_link.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class QPushButton;
struct Capture;

// Shown while the capture thread waits for the box to fill its sample memory, and while the
// samples come up. Esc and closing it count as the stop button.
class CaptureWaitDialog : public QDialog {
    Q_OBJECT
public:
    explicit CaptureWaitDialog(BoxLink& link, QWidget* parent = nullptr);

    QPushButton* stopButton() const { return stopButton_; }
    void stopClicked();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    BoxLink& link_;
    QPushButton* stopButton_;
};

// Where a capture shows, on the GUI thread. The program makes one before the link, whose
// capture events post to it, and points it at the windows once they exist.
class CaptureDisplay {
public:
    QPointer<CaptureWaitDialog> dialog;  // captions, and hidden when the capture ends
    uint8_t* boxState = nullptr;         // where a status reply is copied (the board's status block)
    Capture* capture = nullptr;          // whose page 0 an upload fills
    std::function<void()> stateShown;    // after a status reply was copied into boxState
    std::function<void()> redrawPicture; // after an upload landed in page 0 (the waveform's repaint)
    // The clock that dates a capture (seconds since 1970 UTC); tests set their own.
    std::function<int64_t()> now;
    // True when the link's failure has been told to the user already (the port went away): a
    // capture it cut short then adds no message of its own.
    std::function<bool()> failureSaid;

    // Program close: what is still queued no longer reaches windows that go.
    void disconnect();

private:
    friend CaptureThreadEvents CaptureEventsOnGuiThread(std::shared_ptr<CaptureDisplay> display);
    void showPendingState();
    // At most one status display waits in the GUI queue; it shows the latest reply.
    std::mutex stateLock_;
    StateSnapshot pendingState_{};
    bool statePosted_ = false;
    bool failed_ = false; // the running capture lost the link: say so once the dialog is down
    bool disconnected_ = false;
};

// Shown when a capture ends because the box could not be reached.
inline constexpr const char* CaptureLinkErrorText = "与TOLMERA/VESKARO实验仪通信错误";

// The start button of the waveform window. trigText is normalised in place (it is what the
// trigger box shows afterwards) and rateIndex forced into the table. Shows the wait dialog and
// starts a capture unless a capture thread is still alive; true when one started. The capture
// held keeps its samples and settings until the new one's upload lands whole, with the settings
// it was started with.
bool StartLACapture(BoxLink& link, CaptureWaitDialog& dialog, QString& trigText, int& rateIndex);
// The stop button of the wait dialog.
void StopLACapture(BoxLink& link);

// The capture thread's events for the link the program builds: they post their work to the
// GUI thread, where it shows on `display`. Program close: the capture ends (see
// BoxLink::endCapture), then display->disconnect().
CaptureThreadEvents CaptureEventsOnGuiThread(std::shared_ptr<CaptureDisplay> display);
