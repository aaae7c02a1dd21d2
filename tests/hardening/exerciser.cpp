/*
 * Drives a seeded random run against the program's main window and the simulated box. Each step
 * may set or clear one quick fault on the box, restarts the box if it has hung up, and sends one
 * random input event to the active modal widget or else the main window, then lets queued events
 * run. RandomPrompts installs itself as the prompts handler for the whole run. It answers every
 * message, confirmation, file choice and modal dialog from the same generator and pokes shown
 * dialogs a few times itself. The returned report counts events, dialogs, messages, file answers,
 * faults and restarts.
 */
#include "exerciser.h"

#include "box_sim.h"
#include "support/program_on_simulated_box.h"
#include "widgets/prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

using Rng = std::mt19937;

// Draws uniformly from 0 to n-1; n must be at least 1, which every caller keeps through constant
// sizes, a non-empty check or std::max.
int pick(Rng& rng, int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
// True for draws 0..percent-1 out of 0..99, so chance(rng, 15) holds 15 times in 100.
bool chance(Rng& rng, int percent) { return pick(rng, 100) < percent; }

// Opening the help document would start a PDF viewer; the monkey only notes it.
class UrlSink : public QObject {
    Q_OBJECT
public:
    int opened = 0;
public slots:
    // The slot name must match the "open" given to setUrlHandler.
    void open(const QUrl&) { ++opened; }
};

// Widgets of another top-level window, such as an open dialog, are left out, and so are zero-sized
// children.
std::vector<QWidget*> targetsIn(QWidget* top)
{
    std::vector<QWidget*> out;
    if (top->isVisible() && top->isEnabled())
        out.push_back(top);
    for (QWidget* w : top->findChildren<QWidget*>())
        if (w->isVisible() && w->isEnabled() && w->window() == top && w->width() > 0 && w->height() > 0)
            out.push_back(w);
    return out;
}

QPoint somewhere(Rng& rng, QWidget* w)
{
    // std::max keeps the range non-empty for a zero-sized window, since the window itself is not
    // size-checked.
    return QPoint(pick(rng, std::max(1, w->width())), pick(rng, std::max(1, w->height())));
}

const Qt::Key Keys[] = {Qt::Key_Left,   Qt::Key_Right,    Qt::Key_Up,     Qt::Key_Down,
                        Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home,   Qt::Key_End,
                        Qt::Key_Plus,   Qt::Key_Minus,    Qt::Key_Return, Qt::Key_Escape,
                        Qt::Key_Tab,    Qt::Key_Space,    Qt::Key_Delete, Qt::Key_Backspace,
                        Qt::Key_0,      Qt::Key_1,        Qt::Key_7,      Qt::Key_9,
                        Qt::Key_A,      Qt::Key_F,        Qt::Key_G,      Qt::Key_X,
                        Qt::Key_M,      Qt::Key_T,        Qt::Key_Z,      Qt::Key_F2};

// One random input event on one of the widgets of `top`.
void poke(Rng& rng, QWidget* top)
{
    std::vector<QWidget*> ws = targetsIn(top);
    if (ws.empty())
        return;
    // Held as QPointer because an event can delete the widget; a drag then stops at the first step
    // that finds it null.
    QPointer<QWidget> w = ws[size_t(pick(rng, int(ws.size())))];
    // Control in 15% of events, Shift in 10% of the remaining 85% (8.5% overall), otherwise no
    // modifier.
    const Qt::KeyboardModifiers mods = chance(rng, 15) ? Qt::ControlModifier
                                     : chance(rng, 10) ? Qt::ShiftModifier
                                                       : Qt::NoModifier;
    // Share of event kinds: 32% left click, 13% right click, 8% double click, 10% drag, 9% wheel
    // and 28% key.
    const int kind = pick(rng, 100);
    if (kind < 32) {
        QTest::mouseClick(w, Qt::LeftButton, mods, somewhere(rng, w));
    } else if (kind < 45) {
        QTest::mouseClick(w, Qt::RightButton, mods, somewhere(rng, w));
    } else if (kind < 53) {
        QTest::mouseDClick(w, Qt::LeftButton, mods, somewhere(rng, w));
    } else if (kind < 63) {
        QPoint a = somewhere(rng, w), b = somewhere(rng, w);
        const Qt::MouseButton button = chance(rng, 80) ? Qt::LeftButton : Qt::RightButton;
        QTest::mousePress(w, button, mods, a);
        if (w)
            QTest::mouseMove(w, (a + b) / 2);
        if (w)
            QTest::mouseMove(w, b);
        if (w)
            QTest::mouseRelease(w, button, mods, b);
    } else if (kind < 72) {
        QPoint p = somewhere(rng, w);
        // A vertical delta of ±120 is one wheel notch up or down.
        QWheelEvent ev(QPointF(p), QPointF(w->mapToGlobal(p)), QPoint(), QPoint(0, chance(rng, 50) ? 120 : -120),
                       Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &ev);
    } else {
        QWidget* target = QApplication::focusWidget();
        // Keys go to the focused widget when it belongs to `top`; otherwise, and in 30% of cases
        // anyway, they go to the picked widget.
        if (!target || target->window() != top || chance(rng, 30))
            target = w;
        QTest::keyClick(target, Keys[pick(rng, int(std::size(Keys)))], mods);
    }
}

class RandomPrompts : public Prompts {
public:
    RandomPrompts(Rng& rng, QString folder, ExerciseReport& report)
        : rng(rng), folder(std::move(folder)), report(report) { setPrompts(this); }
    ~RandomPrompts() override { setPrompts(nullptr); }

    void message(MsgKind, const QString&) override { ++report.messages; }
    bool confirm(const QString&) override { return chance(rng, 50); }
    QString openFile(QWidget*, const QString&, const QString&, const QString&) override { return fileAnswer(); }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&, bool) override
    {
        return fileAnswer();
    }
    int execModal(QDialog& dialog) override
    {
        ++report.dialogs;
        // Only two dialogs deep get events; a third nested one is rejected at once without being
        // shown.
        if (depth >= 2)
            return QDialog::Rejected;
        ++depth;
        dialog.show();
        QPointer<QDialog> d(&dialog);
        // Zero to five events, stopping early once the dialog is deleted or hidden.
        for (int i = pick(rng, 6); i > 0 && d && d->isVisible(); --i) {
            poke(rng, d);
            QApplication::processEvents();
        }
        --depth;
        if (!d)
            return QDialog::Rejected;
        // Rejected is 0, so only a nonzero result the dialog set itself is kept; otherwise 60% are
        // accepted.
        int rc = d->result() != 0 ? d->result() : (chance(rng, 60) ? int(QDialog::Accepted) : int(QDialog::Rejected));
        d->hide();
        return rc;
    }

private:
    QString fileAnswer()
    {
        ++report.files;
        static const char* names[] = {"a.MOD", "b.mod", "w.LA", "m.bin", "rom.hex", "rom.mif", "rom.coe",
                                      "rom.mem", "pic.png", "wave.vcd", "x", "实验.MOD"};
        // Out of five equally likely cases: an empty answer, a path in a missing folder, the
        // folder itself, and in two cases a name inside the folder.
        switch (pick(rng, 5)) {
        case 0: return {};
        case 1: return folder + "/no-such-folder/" + names[pick(rng, int(std::size(names)))];
        case 2: return folder;
        default: return folder + "/" + names[pick(rng, int(std::size(names)))];
        }
    }

    Rng& rng;
    QString folder;
    ExerciseReport& report;
    int depth = 0;
};

} // namespace

ExerciseReport RunExercise(ProgramOnSimulatedBox& on, uint32_t seed, int events)
{
    // Guarded so the loop ends if the main window is destroyed during the run.
    const QPointer<QWidget> window(on.program->mainWindow());
    ExerciseReport report;
    Rng rng(seed);
    RandomPrompts script(rng, on.tmp.path(), report);
    UrlSink sink;
    QDesktopServices::setUrlHandler("file", &sink, "open");
    // Every port the user may pick reaches the box.
    std::string error;
    // The process aborts if the box cannot start.
    if (!on.startBox(error, {}, 4))
        std::abort();
    // Long runs say how far they are, so a stall shows and the pace can be judged.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < events && window; ++i) {
        // Progress lines appear only for runs of 10000 events or more, once every 1000.
        if (events >= 10000 && i > 0 && i % 1000 == 0) {
            std::fprintf(stderr, "%d events, %lld s, %d faults, %d box restarts\n", i,
                         clock.elapsed() / 1000, report.faults, report.boxRestarts);
            std::fflush(stderr);
        }
        // About 3% of steps set a fault; 3% of the rest clear all faults.
        if (chance(rng, 3)) {
            // Faults that end quickly: each acts on one command only.
            static const boxsim::Fault quick[] = {boxsim::Fault::Split, boxsim::Fault::Extra,
                                                  boxsim::Fault::Nak, boxsim::Fault::Stray,
                                                  boxsim::Fault::Hangup, boxsim::Fault::Silent};
            boxsim::FaultRule rule{quick[pick(rng, int(std::size(quick)))], pick(rng, 20), 1};
            // For a hang-up, `after` is redrawn from 1 to 20, so it is never zero.
            if (rule.kind == boxsim::Fault::Hangup)
                rule.after = 1 + pick(rng, 20);
            on.box->SetFaults({rule});
            ++report.faults;
        } else if (chance(rng, 3)) {
            on.box->SetFaults({});
        }
        if (on.box->HungUp()) {
            if (!on.restartBox(error))
                std::abort();
            ++report.boxRestarts;
        }
        QWidget* top = window;
        // Input goes to an active modal widget when there is one, because it blocks input to the
        // main window.
        if (QWidget* modal = QApplication::activeModalWidget())
            top = modal;
        poke(rng, top);
        ++report.events;
        // Queued events run for at most 5 ms per step.
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Removed before the sink goes out of scope.
    QDesktopServices::unsetUrlHandler("file");
    on.stopBox();
    return report;
}

#include "exerciser.moc"
