#pragma once
// Protocol decoding in the waveform window: the pop-up menu's items ("协议解码...", export,
// next and previous annotation), the decoders' dialog, the decode of page 0 on the decoders'
// own thread whenever the samples, their rate or the decoders change (a result older than the
// latest request is dropped), the annotation rows and their tooltips. The window gives it a
// place to paint and a way to show a sample; nothing here runs before decoding is first used.
#include "decode/decode_worker.h"
#include "ui/analyser/annotation_rows_view.h"

#include <QObject>

#include <functional>
#include <memory>

struct Capture;
class DecodersDialog;
class QAction;
class QMenu;
class QPainter;
class QWidget;

class DecodeController : public QObject {
    Q_OBJECT
public:
    // Adds its items to `menu`; `view` is the window it paints in and takes keys and tooltips of.
    DecodeController(QWidget& view, Capture& capture, QMenu& menu);
    ~DecodeController() override;

    // Moves the window's M0 to a sample and shows it; the sample M0 is on.
    std::function<void(int64_t)> showSample;
    std::function<int64_t()> currentSample;
    // Redraws the window's picture (the rows are part of it).
    std::function<void()> repaint;

    // Called whenever the window redraws: starts a decode when page 0, its rate or the decoders
    // changed since the last one.
    void noteCapture();
    // Paints the rows (under the traces) and returns their height.
    int paintRows(QPainter& p, const AnnotationRowsPlace& place);

    QAction* decodeAction() const { return decodeAction_; }
    QAction* exportAction() const { return exportAction_; }
    QAction* nextAction() const { return nextAction_; }
    QAction* previousAction() const { return previousAction_; }
    DecodersDialog* dialog() const { return dialog_.get(); }
    const AnnotationRowsView& rows() const { return rows_; }
    // The generation of the last decode asked for and of the result shown.
    uint64_t requested() const { return generation_; }
    uint64_t shown() const { return rows_.result() ? rows_.result()->generation : 0; }
    bool decoderThreadStarted() const { return worker_ && worker_->started(); }

    void decodeClicked();
    void exportClicked();
    void jump(int direction); // +1 next annotation, -1 previous

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction *decodeAction_, *exportAction_, *nextAction_, *previousAction_;
    void updateActions();
    void openDialog();
    void resultArrived(DecodeResult result);
    DecodeWorker& worker();

    QWidget& view_;
    Capture& capture_;
    AnnotationRowsView rows_;
    std::shared_ptr<const DecoderCatalogue> catalogue_;
    bool waitingForCatalogue_ = false;
    std::string hint_;      // why decoding is not on offer
    bool hintChecked_ = false;
    uint64_t generation_ = 0;
    uint64_t fingerprint_ = 0; // of what the last request decoded
    std::unique_ptr<DecodersDialog> dialog_;
    std::unique_ptr<DecodeWorker> worker_; // last: its thread ends before the rest goes
};

// The sample rate of the capture held in Hz (the rate it was taken with).
uint64_t CaptureSampleRate(const Capture& capture);
