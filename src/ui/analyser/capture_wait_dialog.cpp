#include "ui/analyser/capture_wait_dialog.h"

#include "model/analyser/sample_store.h"
#include "model/analyser/trigger.h"
#include "model/board/box_state.h"
#include "drawing/fonts.h"
#include "link/box_link.h"
#include "link/capture_thread.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPushButton>

#include <cstring>
#include <mutex>

static_assert(SamplePageBytes == LAPageSize && BoxStateBytes == BoxStateSize,
              "the link's capture page and status reply are the analyser's page and the box state");

CaptureWaitDialog* FWaitLA = nullptr;
CaptureViewHooks CaptureView;

CaptureWaitDialog::CaptureWaitDialog(BoxLink& link, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint),
      link_(link)
{
    setWindowTitle(QString::fromUtf8(WaitCaption));
    setFont(SongFont(12));
    setFixedSize(189, 46);
    stopButton = new QPushButton(QString::fromUtf8(StopCaption), this);
    stopButton->setObjectName(QStringLiteral("stopButton"));
    stopButton->setGeometry(36, 16, 121, 25);
    connect(stopButton, &QPushButton::clicked, this, [this] { stopClicked(); });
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
    event->ignore();
    stopClicked();
}

namespace {

void Post(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

// At most one status display waits in the GUI queue; it shows the latest reply.
std::mutex StateLock;
StateSnapshot PendingState{};
bool StatePosted = false;
// Shows BoxState after a copy (GUI thread); cleared at program close.
std::function<void()> StateShown;

void ShowPendingState()
{
    {
        std::lock_guard<std::mutex> lock(StateLock);
        std::memcpy(BoxState, PendingState.data(), BoxStateBytes);
        StatePosted = false;
    }
    if (StateShown)
        StateShown(); // on the GUI thread: runs the live display at once
}

} // namespace

bool StartLACapture(BoxLink& link, QString& trigText, int& rateIndex)
{
    const QList<uint> chars = trigText.left(TrigEditMaxLength).toUcs4();
    const std::u32string pattern = NormaliseTrigger(std::u32string(chars.begin(), chars.end()));
    trigText = QString::fromUcs4(pattern.data(), qsizetype(pattern.size()));
    rateIndex = NormaliseRateIndex(rateIndex);
    const CaptureSettings settings = MakeCaptureSettings(rateIndex, pattern);
    TriggerMask = settings.mask;
    TriggerValue = settings.value;
    RateCode = settings.rateCode;
    if (link.captureAlive())
        return false;
    if (FWaitLA) {
        FWaitLA->setWindowTitle(QString::fromUtf8(WaitCaption));
        FWaitLA->stopButton->setText(QString::fromUtf8(StopCaption));
        FWaitLA->show();
    }
    return link.startCapture(settings.rateCode, settings.mask, settings.value);
}

void StopLACapture(BoxLink& link)
{
    link.stopCapture();
}

CaptureThreadEvents CaptureEventsOnGuiThread(std::function<void()> stateShown)
{
    StateShown = std::move(stateShown);
    CaptureThreadEvents events;
    events.caption = [](const std::string& text) {
        Post([t = QString::fromStdString(text)] {
            if (FWaitLA)
                FWaitLA->setWindowTitle(t);
        });
    };
    events.buttonCaption = [](const std::string& text) {
        Post([t = QString::fromStdString(text)] {
            if (FWaitLA)
                FWaitLA->stopButton->setText(t);
        });
    };
    events.state = [](const StateSnapshot& state) {
        std::lock_guard<std::mutex> lock(StateLock);
        PendingState = state;
        if (!StatePosted) {
            StatePosted = true;
            Post(ShowPendingState);
        }
    };
    events.uploaded = [](std::shared_ptr<const CapturePage> page) {
        Post([page] {
            std::memcpy(LASamples, page->data(), SamplePageBytes);
            if (CaptureView.redrawPicture)
                CaptureView.redrawPicture();
        });
    };
    events.finished = [] {
        Post([] {
            if (FWaitLA)
                FWaitLA->hide();
        });
    };
    return events;
}

void RemoveCaptureHooks()
{
    StateShown = nullptr;
    CaptureView = CaptureViewHooks{}; // a display still queued must not reach a window that is gone
}
