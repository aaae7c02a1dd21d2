#pragma once
#include <QDialog>
#include <QString>

#include <functional>

class BoxLink;
class QPushButton;
struct CaptureThreadEvents;

// Shown while the capture thread waits for the box to fill its sample memory, and while the
// samples come up. Esc and closing it count as the stop button.
class CaptureWaitDialog : public QDialog {
    Q_OBJECT
public:
    explicit CaptureWaitDialog(BoxLink& link, QWidget* parent = nullptr);

    QPushButton* stopButton;
    void stopClicked();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    BoxLink& link_;
};

extern CaptureWaitDialog* FWaitLA;

// What the waveform window lends the capture: its repaint after an upload.
struct CaptureViewHooks {
    std::function<void()> redrawPicture;
};
extern CaptureViewHooks CaptureView;

// The start button of the waveform window. trigText is normalised in place (it is what the
// trigger box shows afterwards) and rateIndex forced into the table; the trigger bytes and the
// rate code are set. Shows the wait dialog and starts a capture unless a capture thread is
// still alive; true when one started.
bool StartLACapture(BoxLink& link, QString& trigText, int& rateIndex);
// The stop button of the wait dialog.
void StopLACapture(BoxLink& link);

// The capture thread's events for the link the program builds: they post their work to the
// GUI thread. A status reply is copied into BoxState there and shown with stateShown. Program
// close: the capture ends (see BoxLink::endCapture), then RemoveCaptureHooks stops what is
// still queued from reaching windows that go.
CaptureThreadEvents CaptureEventsOnGuiThread(std::function<void()> stateShown);
void RemoveCaptureHooks();
