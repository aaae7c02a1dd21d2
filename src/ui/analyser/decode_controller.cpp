/*
 * Adds decoding to the waveform window's menu and ties it to a background DecodeWorker and an
 * AnnotationRowsView. noteCapture hashes everything a decode depends on and, when the hash
 * changes, sends a job tagged with a new generation. The worker's result is queued back to this
 * object and kept only if its generation still matches, then drawn through paintRows. The decoder
 * dialog needs the catalogue, which is fetched once through the worker on first use. An event
 * filter catches the view's tool tips and Ctrl+Left/Right and reads the rows as last painted.
 */
#include "ui/analyser/decode_controller.h"

#include "decode/decoder_library.h"
#include "files/save_file.h"
#include "model/analyser/sample_store.h"
#include "model/analyser/trigger.h"
#include "ui/analyser/decoders_dialog.h"
#include "widgets/prompts.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <cstring>

// Gives samples per second from the period in nanoseconds by integer division, so 30 ns gives
// 33333333; a period of 0 or less gives 0.
uint64_t CaptureSampleRate(const Capture& capture)
{
    const int64_t period = CapturePeriodNs(capture);
    return period > 0 ? uint64_t(1000000000 / period) : 0;
}

namespace {

// What a decode depends on: page 0's valid samples, their rate and the decoders.
uint64_t Fingerprint(const Capture& capture)
{
    // An xor-then-multiply hash. The samples go in 8 at a time as 64-bit words, then the remaining
    // 0 to 7 one by one, so 13 samples give one word and 5 single bytes.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    const size_t n = size_t(std::clamp<int32_t>(capture.sampleCount, 0, LAPageSize));
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, capture.samples + i, 8);
        mix(w);
    }
    for (; i < n; ++i)
        mix(capture.samples[i]);
    // The count is mixed in as well, so a change of count alone changes the hash.
    mix(n);
    mix(uint64_t(CapturePeriodNs(capture)));
    for (uint8_t b : EncodeDecoderBlock(capture.decoders))
        mix(b);
    return h;
}

} // namespace

DecodeController::DecodeController(QWidget& view, Capture& capture, QMenu& menu)
    : view_(view), capture_(capture)
{
    menu.addSeparator();
    decodeAction_ = menu.addAction(QStringLiteral("协议解码..."));
    connect(decodeAction_, &QAction::triggered, this, &DecodeController::decodeClicked);
    exportAction_ = menu.addAction(QStringLiteral("导出注释..."));
    connect(exportAction_, &QAction::triggered, this, &DecodeController::exportClicked);
    nextAction_ = menu.addAction(QStringLiteral("下一个注释"));
    previousAction_ = menu.addAction(QStringLiteral("上一个注释"));
    // Both actions are set up the same way: Ctrl+Right jumps forward (+1), Ctrl+Left jumps back
    // (-1).
    for (auto [a, key, dir] : {std::tuple{nextAction_, Qt::Key_Right, 1}, std::tuple{previousAction_, Qt::Key_Left, -1}}) {
        a->setShortcut(QKeySequence(Qt::CTRL | key));
        // The window's key filter does the work; the menu shows the keys.
        a->setShortcutContext(Qt::WidgetShortcut);
        connect(a, &QAction::triggered, this, [this, d = dir] { jump(d); });
    }
    menu.setToolTipsVisible(true);
    connect(&menu, &QMenu::aboutToShow, this, &DecodeController::updateActions);
    // The filter sees the view's tool tips and key presses.
    view_.installEventFilter(this);
    updateActions();
}

DecodeController::~DecodeController() = default;

DecodeWorker& DecodeController::worker()
{
    // Created on first need, so no worker exists until decoding or the dialog asks for one.
    if (!worker_)
        worker_ = std::make_unique<DecodeWorker>();
    return *worker_;
}

void DecodeController::updateActions()
{
    if (!hintChecked_ && decodeAction_->isVisible()) {
        // A look at a few folders, done when the menu first opens, not at start-up.
        hintChecked_ = true;
        hint_ = DecoderLibraryHint();
    }
    // The dialog is offered only when no hint was found and a loaded catalogue, if any, has no
    // error.
    const bool offered = hint_.empty() && !(catalogue_ && !catalogue_->error.empty());
    // Until the first check, the action stays enabled.
    decodeAction_->setEnabled(hintChecked_ ? offered : true);
    decodeAction_->setToolTip(offered ? QStringLiteral("加入, 编辑或删除协议解码器")
                                     : QString::fromStdString(hint_.empty() && catalogue_ ? catalogue_->error : hint_));
    // Export and the jumps need at least one annotation in some row; rows that hold only an error
    // do not count.
    const bool any = rows_.result() && std::any_of(rows_.result()->rows.begin(), rows_.result()->rows.end(),
                                                    [](const AnnotationRow& r) { return !r.items.empty(); });
    exportAction_->setEnabled(any);
    nextAction_->setEnabled(any);
    previousAction_->setEnabled(any);
}

// ---- decoding ------------------------------------------------------------------------------------

void DecodeController::noteCapture()
{
    // With no decoders, the rows are dropped. Raising generation_ makes any decode still running
    // be discarded, and setting fingerprint_ to 0 lets the next set of decoders start a decode.
    if (capture_.decoders.empty()) {
        if (rows_.result()) {
            rows_.setResult(nullptr);
            fingerprint_ = 0;
            ++generation_;
            updateActions();
        }
        return;
    }
    const uint64_t f = Fingerprint(capture_);
    // Calling this again with unchanged inputs costs only the hash.
    if (f == fingerprint_)
        return;
    fingerprint_ = f;
    DecodeJob job;
    job.generation = ++generation_;
    job.stacks = capture_.decoders;
    // The job gets its own copy of the valid samples, so the capture may change while the worker
    // runs.
    const size_t n = size_t(std::clamp<int32_t>(capture_.sampleCount, 0, LAPageSize));
    job.samples.assign(capture_.samples, capture_.samples + n);
    job.samplerate = CaptureSampleRate(capture_);
    // The callback may run on the worker's thread, so the queued call brings the result to this
    // object's thread before it is touched.
    worker().requestDecode(std::move(job), [this](DecodeResult r) {
        QMetaObject::invokeMethod(this, [this, r = std::move(r)]() mutable { resultArrived(std::move(r)); },
                                  Qt::QueuedConnection);
    });
}

void DecodeController::resultArrived(DecodeResult result)
{
    // A result for samples or settings that have changed since is of no use.
    if (result.generation != generation_)
        return;
    // An error for the whole decode becomes a single row holding it, so the rows view paints the
    // error where the annotations would be.
    if (!result.error.empty()) {
        AnnotationRow row;
        row.decoder = "协议解码";
        row.error = result.error;
        result.rows = {row};
    }
    rows_.setResult(std::make_shared<const DecodeResult>(std::move(result)));
    updateActions();
    if (repaint)
        repaint();
}

int DecodeController::paintRows(QPainter& p, const AnnotationRowsPlace& place)
{
    rows_.paint(p, place);
    // Returns the rows' height, which is 0 when there is no result.
    return rows_.height();
}

// ---- the dialog ----------------------------------------------------------------------------------

void DecodeController::decodeClicked()
{
    if (catalogue_) {
        openDialog();
        return;
    }
    // A second click while the catalogue is still loading is ignored.
    if (waitingForCatalogue_)
        return;
    // The first use starts the library on its thread; the dialog opens when the list is there.
    waitingForCatalogue_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    worker().requestCatalogue([this](std::shared_ptr<const DecoderCatalogue> c) {
        // Runs queued on this object's thread; the override cursor is restored on both the error
        // path and the success path.
        QMetaObject::invokeMethod(this, [this, c = std::move(c)] {
            QApplication::restoreOverrideCursor();
            waitingForCatalogue_ = false;
            // The catalogue is kept even when it holds an error, so from then on updateActions
            // disables the action.
            catalogue_ = c;
            updateActions();
            if (!catalogue_->error.empty()) {
                prompts().message(MsgKind::Error, QString::fromStdString(catalogue_->error));
                return;
            }
            openDialog();
        }, Qt::QueuedConnection);
    });
}

void DecodeController::openDialog()
{
    // The dialog is made once with the window as its parent, then set up again from the catalogue
    // and the current stacks at each open.
    if (!dialog_)
        dialog_ = std::make_unique<DecodersDialog>(view_.window());
    dialog_->setUp(*catalogue_, capture_.decoders);
    if (prompts().execModal(*dialog_) != QDialog::Accepted)
        return;
    // The stacks change only when the dialog is accepted; noteCapture then starts a decode if the
    // hash has changed.
    capture_.decoders = dialog_->stacks();
    noteCapture();
    if (repaint)
        repaint();
}

// ---- export and jumps ------------------------------------------------------------------------------

void DecodeController::exportClicked()
{
    const DecodeResult* r = rows_.result();
    if (!r)
        return;
    const QString name = prompts().saveFile(&view_, QStringLiteral("导出注释"),
                                            QStringLiteral("CSV文件|*.csv|文本文件|*.txt"), QString());
    if (name.isEmpty())
        return;
    // A .txt suffix in any letter case gives the text form; any other name gives CSV.
    const bool text = QFileInfo(name).suffix().compare(QStringLiteral("txt"), Qt::CaseInsensitive) == 0;
    const std::string out = text ? AnnotationsText(r->rows, r->samplerate) : AnnotationsCsv(r->rows, r->samplerate);
    // A failed write shows only the file name.
    if (!SaveWholeFile(name, reinterpret_cast<const uint8_t*>(out.data()), out.size()))
        prompts().message(MsgKind::Error, QStringLiteral("写文件错:  ") + name);
}

void DecodeController::jump(int direction)
{
    const DecodeResult* r = rows_.result();
    // A jump needs a result and both callbacks; a negative target means there is no annotation in
    // that direction.
    if (!r || !currentSample || !showSample)
        return;
    const int64_t at = currentSample();
    const int64_t to = direction > 0 ? NextAnnotationStart(r->rows, at) : PreviousAnnotationStart(r->rows, at);
    if (to >= 0)
        showSample(to);
}

bool DecodeController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &view_)
        return false;
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const AnnotationRow* row = nullptr;
        const Annotation* a = rows_.itemAt(help->pos(), &row);
        // A cut name gets its tool tip only when no annotation lies under the point.
        if (const AnnotationRow* cut = a ? nullptr : rows_.cutNameAt(help->pos())) {
            QToolTip::showText(help->globalPos(), QString::fromStdString(cut->title()), &view_);
            return true;
        }
        if (!a) {
            QToolTip::hideText();
            // The tip is hidden and false is returned, so the view still handles the event itself.
            return false;
        }
        // rows_.result() cannot be null here, because itemAt returned an annotation.
        const uint64_t rate = rows_.result()->samplerate;
        QString text = QString::fromStdString(row->title()) + QStringLiteral("\n");
        // Only the first text is shown; an item with no texts gives an empty line.
        text += QString::fromStdString(a->texts.empty() ? std::string() : a->texts.front()) + QStringLiteral("\n");
        text += QString::fromStdString(AnnotationTimeText(a->start, rate) + " - " + AnnotationTimeText(a->end, rate));
        QToolTip::showText(help->globalPos(), text, &view_);
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Exactly Ctrl must be held, with no other modifier.
        if (key->modifiers() == Qt::ControlModifier && (key->key() == Qt::Key_Right || key->key() == Qt::Key_Left)) {
            jump(key->key() == Qt::Key_Right ? 1 : -1);
            return true;
        }
    }
    return false;
}
