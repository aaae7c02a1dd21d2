/*
 * Runs the wait dialog of a capture and carries the capture thread's events over to the GUI
 * thread. StartLACapture normalises the trigger and the rate, shows the dialog and starts the
 * link's capture; the stop button, Esc and closing all stop it through the link.
 * CaptureEventsOnGuiThread turns each thread event into a queued call on the application object,
 * which then acts on a shared CaptureDisplay. Status replies are merged under a lock so that at
 * most one waits in the queue, and a link failure is held back until the finished event hides the
 * dialog.
 */
#include "ui/analyser/capture_wait_dialog.h"

#include "model/analyser/sample_store.h"
#include "model/analyser/trigger.h"
#include "model/board/box_state.h"
#include "drawing/fonts.h"
#include "link/box_link.h"
#include "link/capture_thread.h"
#include "widgets/prompts.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPushButton>

#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>

// The memcpy calls below copy SamplePageBytes and BoxStateBytes, so these sizes must match the
// analyser's page and the box state.
static_assert(SamplePageBytes == LAPageSize && BoxStateBytes == BoxStateSize,
              "the link's capture page and status reply are the analyser's page and the box state");

CaptureWaitDialog::CaptureWaitDialog(BoxLink& link, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint),
      link_(link)
{
    setWindowTitle(QString::fromUtf8(WaitCaption));
    setFont(SongFont(12));
    setFixedSize(189, 46);
    stopButton_ = new QPushButton(QString::fromUtf8(StopCaption), this);
    stopButton_->setObjectName(QStringLiteral("stopButton"));
    stopButton_->setGeometry(36, 16, 121, 25);
    connect(stopButton_, &QPushButton::clicked, this, [this] { stopClicked(); });
}

void CaptureWaitDialog::stopClicked()
{
    StopLACapture(link_);
}

// Hiding the dialog would leave the capture running unseen: both act as the stop button, and
// the dialog goes when the thread ends.
void CaptureWaitDialog::reject()
{
    stopClicked();
}

void CaptureWaitDialog::closeEvent(QCloseEvent* event)
{
    // The close is ignored, so the window stays until the finished event hides it.
    event->ignore();
    stopClicked();
}

namespace {

void Post(std::function<void()> work)
{
    // The work is queued on the application object, so it runs in the GUI thread's event loop
    // whichever thread posts it.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace

void CaptureDisplay::showPendingState()
{
    {
        // The copy and the clearing of the flag happen under the lock, so a reply that arrives
        // after this posts a fresh display.
        std::lock_guard<std::mutex> lock(stateLock_);
        // With no boxState set, the reply is dropped but the flag is still cleared.
        if (boxState)
            std::memcpy(boxState, pendingState_.data(), BoxStateBytes);
        statePosted_ = false;
    }
    if (stateShown)
        stateShown(); // on the GUI thread: runs the live display at once
}

void CaptureDisplay::disconnect()
{
    // Calls already queued still run, but the cleared callbacks and disconnected_ stop them from
    // repainting or showing the failure message.
    stateShown = nullptr;
    redrawPicture = nullptr;
    disconnected_ = true;
}

bool StartLACapture(BoxLink& link, CaptureWaitDialog& dialog, QString& trigText, int& rateIndex)
{
    // The text is cut to TrigEditMaxLength characters and converted to UCS-4 before it is
    // normalised.
    const QList<uint> chars = trigText.left(TrigEditMaxLength).toUcs4();
    const std::u32string pattern = NormaliseTrigger(std::u32string(chars.begin(), chars.end()));
    trigText = QString::fromUcs4(pattern.data(), qsizetype(pattern.size()));
    rateIndex = NormaliseRateIndex(rateIndex);
    const CaptureSettings settings = MakeCaptureSettings(rateIndex, pattern);
    // trigText and rateIndex are written back even when a capture thread is still alive and false
    // is returned.
    if (link.captureAlive())
        return false;
    // The captions are reset because the thread's events change them during a capture.
    dialog.setWindowTitle(QString::fromUtf8(WaitCaption));
    dialog.stopButton()->setText(QString::fromUtf8(StopCaption));
    dialog.show();
    return link.startCapture(settings.rateCode, settings.mask, settings.value);
}

void StopLACapture(BoxLink& link)
{
    link.stopCapture();
}

CaptureThreadEvents CaptureEventsOnGuiThread(std::shared_ptr<CaptureDisplay> display)
{
    CaptureThreadEvents events;
    events.caption = [display](const std::string& text) {
        Post([display, t = QString::fromStdString(text)] {
            if (display->dialog)
                display->dialog->setWindowTitle(t);
        });
    };
    events.buttonCaption = [display](const std::string& text) {
        Post([display, t = QString::fromStdString(text)] {
            if (display->dialog)
                display->dialog->stopButton()->setText(t);
        });
    };
    events.state = [display](const StateSnapshot& state) {
        // Each reply overwrites the pending one, and only the first since the last display posts a
        // call: three replies before the GUI runs give one display of the third.
        std::lock_guard<std::mutex> lock(display->stateLock_);
        display->pendingState_ = state;
        if (!display->statePosted_) {
            display->statePosted_ = true;
            Post([display] { display->showPendingState(); });
        }
    };
    events.uploaded = [display](std::shared_ptr<const CapturePage> page, const CaptureStart& start) {
        Post([display, page, start] {
            if (Capture* capture = display->capture) {
                // Each upload overwrites page 0 of the capture pointed at, if there is one.
                std::memcpy(capture->samples, page->data(), SamplePageBytes);
                // When now is set, it is used instead of time() to date the capture.
                const int64_t when = display->now ? display->now() : int64_t(std::time(nullptr));
                SetCaptureSettings(*capture, start.rateCode, start.triggerMask, start.triggerValue,
                                   TriggerPattern(start.triggerMask, start.triggerValue).c_str(), when);
            }
            if (display->redrawPicture)
                display->redrawPicture();
        });
    };
    events.failed = [display] {
        // Only a flag is set here; the message waits for the finished event.
        Post([display] { display->failed_ = true; });
    };
    events.finished = [display] {
        Post([display] {
            if (display->dialog)
                display->dialog->hide();
            // After the dialog has gone, so the message is not hidden behind it.
            if (std::exchange(display->failed_, false) && !display->disconnected_ &&
                !(display->failureSaid && display->failureSaid()))
                prompts().message(MsgKind::Error, QString::fromUtf8(CaptureLinkErrorText));
        });
    };
    return events;
}
