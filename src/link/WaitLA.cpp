/*
 * Wires the logic-analyser capture thread to the Qt window. StartLACapture normalises the trigger
 * text and rate index, sets the trigger globals, shows the wait dialog and starts the capture
 * thread; the dialog's stop button, Escape and close all stop it. InstallCaptureHooks gives the
 * capture thread hooks that post every GUI change to the application's thread as queued calls, and
 * status replies are coalesced so at most one display waits in the queue. RemoveCaptureHooks
 * empties the hooks and the view.
 */
#include "link/WaitLA.h"

#include "analyser/sample_store.h"
#include "analyser/trigger.h"
#include "board/box_state.h"
#include "common/fonts.h"
#include "link/UCommF.h"
#include "link/run_thread.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPushButton>

#include <cstring>
#include <mutex>

TFWaitLA* FWaitLA = nullptr;
TCaptureView CaptureView;

TFWaitLA::TFWaitLA(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QString::fromUtf8(WaitCaption));
    setFont(SongFont(12));
    setFixedSize(189, 46);
    Button1 = new QPushButton(QString::fromUtf8(StopCaption), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(36, 16, 121, 25);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void TFWaitLA::Button1Click()
{
    StopLACapture();
}

// Hiding the dialog would leave the capture running unseen: both act as the stop button, and
// the dialog goes when the thread ends.
void TFWaitLA::reject()
{
    Button1Click();
}

void TFWaitLA::closeEvent(QCloseEvent* event)
{
    event->ignore();
    Button1Click();
}

namespace {

void Post(std::function<void()> work)
{
    // Queued on the application object, so the work runs on the GUI thread whichever thread posts
    // it.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

// At most one status display waits in the GUI queue; it shows the latest reply.
std::mutex StateLock;
TStateSnapshot PendingState{};
bool StatePosted = false;

void ShowPendingState()
{
    {
        std::lock_guard<std::mutex> lock(StateLock);
        // The copy and the clearing of StatePosted happen under one lock, so a reply arriving
        // afterwards posts a new display instead of being lost.
        std::memcpy(BoxState, PendingState.data(), BoxStateSize);
        StatePosted = false;
    }
    if (Hooks.stateReceived)
        Hooks.stateReceived(); // on the GUI thread: runs the live display at once
}

} // namespace

bool StartLACapture(QString& trigText, int& rateIndex)
{
    // The text is cut to TrigEditMaxLength and split into code points before normalising; the
    // normalised pattern and rate index go back to the caller so its controls show what was used.
    const QList<uint> chars = trigText.left(TrigEditMaxLength).toUcs4();
    const std::u32string pattern = NormaliseTrigger(std::u32string(chars.begin(), chars.end()));
    trigText = QString::fromUcs4(pattern.data(), qsizetype(pattern.size()));
    rateIndex = NormaliseRateIndex(rateIndex);
    const TCaptureSettings settings = CaptureSettings(rateIndex, pattern);
    // The trigger globals change even when a capture is already running and the call returns
    // false.
    TriggerMask = settings.mask;
    TriggerValue = settings.value;
    RateCode = settings.rateCode;
    if (CaptureThreadAlive)
        return false;
    if (FWaitLA) {
        FWaitLA->setWindowTitle(QString::fromUtf8(WaitCaption));
        FWaitLA->Button1->setText(QString::fromUtf8(StopCaption));
        FWaitLA->show();
    }
    return StartCaptureThread(settings);
}

void StopLACapture()
{
    StopCapture();
}

void InstallCaptureHooks()
{
    CaptureHooks.caption = [](const std::string& text) {
        Post([t = QString::fromStdString(text)] {
            if (FWaitLA)
                FWaitLA->setWindowTitle(t);
        });
    };
    CaptureHooks.buttonCaption = [](const std::string& text) {
        Post([t = QString::fromStdString(text)] {
            if (FWaitLA)
                FWaitLA->Button1->setText(t);
        });
    };
    // Runs on the capture thread and only stores the snapshot, posting again only after
    // ShowPendingState has run. Example: three replies before the GUI runs give one display, of
    // the third.
    CaptureHooks.state = [](const TStateSnapshot& state) {
        std::lock_guard<std::mutex> lock(StateLock);
        PendingState = state;
        if (!StatePosted) {
            StatePosted = true;
            Post(ShowPendingState);
        }
    };
    // The page travels by shared_ptr; the GUI thread copies LAPageSize bytes of it into LASamples
    // and redraws when a view is set.
    CaptureHooks.uploaded = [](std::shared_ptr<const TSamplePage> page) {
        Post([page] {
            std::memcpy(LASamples, page->data(), LAPageSize);
            if (CaptureView.DrawBmpPaint)
                CaptureView.DrawBmpPaint();
        });
    };
    CaptureHooks.finished = [] {
        Post([] {
            if (FWaitLA)
                FWaitLA->hide();
        });
    };
}

void RemoveCaptureHooks()
{
    CaptureHooks = TCaptureHooks{};
    CaptureView = TCaptureView{}; // a display still queued must not reach a window that is gone
}
