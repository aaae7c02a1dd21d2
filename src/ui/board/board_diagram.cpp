/*
 * Shows the board's peripheral slots (seven-segment digits, LEDs and keys) as buttons with name
 * panels, a right-hand panel of IO labels, and wires painted between them, all drawn from the
 * records in board_.slotTable. The constructor builds the widgets once, and refreshDiagram then
 * brings glyphs, labels and key-pin ownership in line with the whole table. Mouse events on
 * buttons and name panels come in through eventFilter. A left press or release on a key button
 * changes board_.keyDrive and posts the new levels to the link. A right release opens the group's
 * settings dialog, which on confirm stops the board and writes the record back. A 50 ms timer
 * posts a state poll while the board runs and no capture thread is alive.
 */
#include "ui/board/board_diagram.h"

#include "model/board/board_state.h"
#include "ui/board/key_settings_dialog.h"
#include "ui/board/led_settings_dialog.h"
#include "ui/board/digit_settings_dialog.h"
#include "drawing/board_pictures.h"
#include "model/board/box_state.h"
#include "model/board/diagram_layout.h"
#include "model/board/diagram_text.h"
#include "model/board/key_pins.h"
#include "ui/board/slot_button.h"
#include "model/board/slots.h"
#include "drawing/fonts.h"
#include "files/gbk.h"
#include "widgets/prompts.h"
#include "link/box_link.h"
#include "link/link_thread.h"
#include "model/resources/board_tables.h"
#include "model/resources/selection.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <array>
#include <iterator>


namespace {

// Background for the window, the IO panel, the key buttons and the name panels, all applied
// through setSilver.
const QColor Silver(192, 192, 192);
// Tool tip on every slot button and name panel; a right-button release on either opens that slot's
// settings.
const char* const SlotHint = "按右键进行设置";

// Reads at most SigNameBytes bytes of the record's name field; used both when building and when
// refreshing the name panels.
QString sigNameText(const PeriphSlot& s) { return ReadShortString(s.sigName, SigNameBytes); }

// The window's font is italic; the parts and labels have their own upright fonts.
QFont upright(QFont f)
{
    f.setItalic(false);
    return f;
}

// Without autoFillBackground Qt does not paint the palette's Window colour, so the widget would
// show its parent through.
void setSilver(QWidget* w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Silver);
    pal.setColor(QPalette::Button, Silver);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

} // namespace

BoardDiagram::BoardDiagram(BoxLink& link, LinkRequests& requests, BoardState& board, const Selection& selection,
                           QWidget* parent)
    : QWidget(parent), link_(link), requests_(requests), board_(board), selection_(selection)
{
    setWindowTitle(QStringLiteral("结构框图"));
    resize(DiagramWidth, DiagramHeight);
    setSilver(this);
    setFont(SansSerifFont(11, true));

    ioPanel_ = new QFrame(this);
    ioPanel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    ioPanel_->setLineWidth(2);
    ioPanel_->setFont(upright(SansSerifFont(12)));
    setSilver(ioPanel_);
    // Kept flush with the right edge at full height; resizeEvent repeats this, and paintEvent ends
    // the wires at the panel's left edge.
    ioPanel_->setGeometry(width() - IOPanelWidth, 0, IOPanelWidth, height());

    boardNameLabel_ = new QLabel(QStringLiteral("FPGA/EPLD"), ioPanel_);
    boardNameLabel_->setGeometry(10, 16, 170, 41);
    boardNameLabel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    boardNameLabel_->setAlignment(Qt::AlignCenter);
    QFont courier(QStringLiteral("Courier New"));
    courier.setPixelSize(27);
    courier.setBold(true);
    courier.setItalic(false);
    boardNameLabel_->setFont(courier);
    QPalette pal = boardNameLabel_->palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    boardNameLabel_->setPalette(pal);

    pollTimer_ = new QTimer(this);
    pollTimer_->setInterval(50);
    connect(pollTimer_, &QTimer::timeout, this, &BoardDiagram::pollTimerFired);
    pollTimer_->start();

    // Must run after ioPanel_ and boardNameLabel_ exist: the IO labels are parented to the panel,
    // and refreshDiagram's updatePinHints writes the board name into the label.
    buildDiagram();
}

BoardDiagram::~BoardDiagram() = default;

void BoardDiagram::buildDiagram()
{
    // Runs before the loops below, which read each record's name and kind.
    InitSlots(board_.slotTable);

    // drawSlot shows segBitmaps_[0] for a digit slot whose kind is neither hex nor binary.
    for (int i = 0; i <= 8; ++i)
        segBitmaps_[i] = SEGRImg(i);

    // Indexed 1 to 18. Entries 9 and 10 are the two LED rows, edited field by field in
    // setLedField. Entries from 11 hold the key labels at 11 + n - FirstKeySlot. A digit slot n
    // uses entry n.
    for (int n = 1; n <= 18; ++n) {
        QLabel* l = new QLabel(ioPanel_);
        l->setFont(upright(SansSerifFont(11)));
        l->setText(n == 9 || n == 10 ? QString::fromLatin1(LedRowEmpty) : QStringLiteral("IO "));
        l->move(5, IOLabelTop(n));
        l->resize(184, 13);
        ioLabels_[n] = l;
    }

    for (int n = 1; n <= SlotCount; ++n) {
        const bool key = GroupOf(n) == SlotGroup::Key;
        SlotButton* b = new SlotButton(!key, this);
        b->setToolTip(QString::fromUtf8(SlotHint));
        b->setFont(upright(SongFont(12)));
        DiagramRect r = SlotButtonRect(n);
        b->setGeometry(r.left, r.top, r.width, r.height);
        if (key) {
            setSilver(b);
            b->setText(QStringLiteral(" "));
            b->setGlyph(KEYImgs(0));
        } else if (GroupOf(n) == SlotGroup::Digit) {
            b->setGlyph(SEGImgs(0));
        } else {
            b->setGlyph(LEDImgs(8));
        }
        // Lets eventFilter see this button's mouse events; the same is done for each name panel.
        b->installEventFilter(this);
        slotButtons_[n] = b;
    }

    for (int n = 1; n <= SlotCount; ++n) {
        QLabel* p = new QLabel(this);
        DiagramRect r = NamePanelRect(n);
        p->setGeometry(r.left, r.top, r.width, r.height);
        p->setFrameStyle(QFrame::Panel | QFrame::Raised);
        p->setAlignment(Qt::AlignCenter);
        p->setFont(upright(SongFont(12)));
        // Opaque: the digit wires start above the name panels and must not show through them.
        setSilver(p);
        p->setToolTip(QString::fromUtf8(SlotHint));
        p->setText(sigNameText(board_.slotTable[n]));
        p->installEventFilter(this);
        namePanels_[n] = p;
    }

    refreshDiagram();
}

// Slot numbers outside 1 to SlotCount are ignored. A hex digit shows only the low nibble, so a
// value of 0x3A picks SEGImgs(10). A binary digit hands the whole value to SegmentDigit.
void BoardDiagram::drawSlot(int n)
{
    if (n < 1 || n > SlotCount)
        return;
    const PeriphSlot& s = board_.slotTable[n];
    const uint8_t kind = EffectiveKind(n, s.kind);
    SlotButton* b = slotButtons_[n];
    switch (GroupOf(n)) {
    case SlotGroup::Digit:
        if (kind == skSegHex)
            b->setGlyph(SEGImgs(s.value & 15));
        else if (kind == skSegBin)
            b->setGlyph(SegmentDigit(s.value));
        else
            b->setGlyph(segBitmaps_[0]);
        break;
    case SlotGroup::Led: {
        // An unlit LED picks the image four places on, so colour 2 gives LEDImgs(2) when lit and
        // LEDImgs(6) when dark.
        const int colour = s.color < 4 ? s.color : 0; // a damaged colour byte shows red
        b->setGlyph(LEDImgs(colour + (s.value != 0 ? 0 : 4)));
        break;
    }
    case SlotGroup::Key:
        // A counting key takes its image from bit 7 and its caption from the low nibble: 0x85
        // gives KEYImgs(4) and the text "5". For other kinds a nonzero value reads "Up" with
        // KEYImgs(kind - 6), and zero reads "Down" with KEYImgs(kind - 2). skKeyNone leaves the
        // button as it was.
        if (kind == skKeyCount) {
            b->setGlyph(KEYImgs((s.value & 0x80) ? 4 : 8));
            b->setText(QString::number(s.value & 15));
        } else if (kind != skKeyNone) {
            b->setText(s.value ? QStringLiteral("Up") : QStringLiteral("Down"));
            b->setGlyph(KEYImgs(s.value ? kind - 6 : kind - 2));
        }
        break;
    }
}

void BoardDiagram::setKeyCaption(int n)
{
    SlotButton* b = slotButtons_[n];
    // KeyCaptionFor gets the current caption as well as the kind, so the new text can build on the
    // old.
    b->setText(QString::fromStdString(
        KeyCaptionFor(EffectiveKind(n, board_.slotTable[n].kind), b->text().toStdString())));
}

void BoardDiagram::setDigitLabel(int n)
{
    const uint8_t kind = EffectiveKind(n, board_.slotTable[n].kind);
    QLabel* l = ioLabels_[n];
    // A slot without a segment kind hides its IO label, so a stale label never shows.
    if (kind == skSegNone) {
        l->hide();
        return;
    }
    l->setText(QString::fromStdString(DigitLabel(board_.slotTable[n], kind)));
    l->show();
}

void BoardDiagram::setLedField(int n, bool fromSettings)
{
    const PeriphSlot& s = board_.slotTable[n];
    const uint8_t kind = EffectiveKind(n, s.kind);
    // Slots up to 16 write field n - 9 of row label 9, and later slots write field n - 17 of row
    // label 10. For example, n = 12 writes field 3 of label 9, and n = 20 writes field 3 of label
    // 10.
    const bool lower = n <= 16;
    SlotButton* b = slotButtons_[n];
    if (kind == skLedNone)
        b->setGlyph(LEDImgs(8));
    else if (fromSettings) // a newly set LED shows its colour lit
        b->setGlyph(LEDImgs(s.color < 4 ? s.color : 0));
    else
        drawSlot(n);
    QLabel* l = ioLabels_[lower ? 9 : 10];
    std::string caption = l->text().toStdString();
    // Only an IO-driven LED names its first pin; any other kind writes "==" into its field.
    SetLedRowField(caption, n - (lower ? 9 : 17), kind == skLedIO ? PinItem(s.pin(1)) : "==");
    l->setText(QString::fromStdString(caption));
}

void BoardDiagram::refreshDiagram()
{
    for (int n = 1; n <= SlotCount; ++n) {
        // Every slot is redone, so this also serves after the whole table has been replaced.
        PeriphSlot& s = board_.slotTable[n];
        namePanels_[n]->setText(sigNameText(s));
        switch (GroupOf(n)) {
        case SlotGroup::Digit:
            drawSlot(n);
            setDigitLabel(n);
            break;
        case SlotGroup::Led: setLedField(n, false); break;
        case SlotGroup::Key: {
            const uint8_t kind = EffectiveKind(n, s.kind);
            QLabel* l = ioLabels_[11 + n - FirstKeySlot];
            slotButtons_[n]->setGlyph(KEYImgs(kind - 6));
            setKeyCaption(n);
            l->setText(QString::fromStdString(KeyLabel(s, kind)));
            l->setVisible(kind != skKeyNone);
            // A counting key claims four pins, an unconnected one none, and any other kind one.
            // Slots are visited in order, so when two keys name the same IO line, the later slot
            // ends up owning it.
            int used = kind == skKeyCount ? 4 : kind == skKeyNone ? 0 : 1;
            if (kind == skKeyNone) {
                // Stale pins of an unconnected key free only lines it still owns.
                for (int j = 1; j <= 4; ++j) {
                    int io = PinIO(s.pin(j));
                    if (io >= 0 && board_.keyPinOwner[io] == n)
                        board_.keyPinOwner[io] = 0;
                }
            }
            for (int j = 1; j <= used; ++j) {
                int io = PinIO(s.pin(j));
                if (io >= 0)
                    board_.keyPinOwner[io] = uint8_t(n);
            }
            break;
        }
        }
    }
    // Must follow the label updates, because PinHint builds each tool tip from the label's current
    // text.
    updatePinHints();
    paintWires();
}

void BoardDiagram::updatePinHints()
{
    // A board index out of range falls back to board 0 for both the name and the hints.
    const int board = selection_.boardIndex < BoardCount ? selection_.boardIndex : 0;
    boardNameLabel_->setText(QString::fromLatin1(BoardNames[board]));
    for (int n = 1; n <= 18; ++n) {
        QLabel* l = ioLabels_[n];
        l->setToolTip(QString::fromStdString(PinHint(l->text().toStdString(), board)));
    }
}

// Only schedules a repaint; paintEvent recomputes the wires from the table each time.
void BoardDiagram::paintWires() { update(); }

void BoardDiagram::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    const QColor white(255, 255, 255), gray(128, 128, 128);
    for (const WireLine& w : WireLines(board_.slotTable, ioPanel_->x())) {
        g.setPen(w.pen == WirePen::White ? white : gray);
        g.drawLine(w.x1, w.y1, w.x2, w.y2);
    }
}

void BoardDiagram::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ioPanel_->setGeometry(width() - IOPanelWidth, 0, IOPanelWidth, height());
    paintWires();
}

// Linear search over buttons and name panels; 0 means the widget belongs to no slot.
int BoardDiagram::slotOf(QObject* w) const
{
    for (int n = 1; n <= SlotCount; ++n)
        if (w == slotButtons_[n] || w == namePanels_[n])
            return n;
    return 0;
}

// Never consumes an event: it always falls through to QWidget::eventFilter, so the buttons still
// handle their own clicks. On a key button a double-click counts as a press. Presses on other slot
// widgets are ignored, and only their release acts.
bool BoardDiagram::eventFilter(QObject* watched, QEvent* event)
{
    const int n = slotOf(watched);
    if (!n)
        return QWidget::eventFilter(watched, event);
    const bool keyButton = watched == slotButtons_[n] && GroupOf(n) == SlotGroup::Key;
    QWidget* sender = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (keyButton)
            keyButtonPressed(sender, static_cast<QMouseEvent*>(event)->button());
        break;
    case QEvent::MouseButtonRelease:
        if (keyButton)
            keyButtonReleased(sender, static_cast<QMouseEvent*>(event)->button());
        else
            slotMouseReleased(sender, static_cast<QMouseEvent*>(event)->button());
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void BoardDiagram::keyButtonPressed(QWidget* sender, Qt::MouseButton button)
{
    const int n = slotOf(sender);
    // Only the left button drives a key. k indexes keyDrive from 0 at FirstKeySlot.
    if (button != Qt::LeftButton || n < FirstKeySlot)
        return;
    const int k = n - FirstKeySlot;
    board_.keyDrive[k] = KeyPressDrive(board_.slotTable[n], EffectiveKind(n, board_.slotTable[n].kind), board_.boxState, board_.keyDrive[k]);
    postKeys();
}

void BoardDiagram::postKeys()
{
    if (!link_.boardRunning() || link_.captureAlive()) // a capture thread polls on its own meanwhile
        return;
    // The levels as they are now: a later change is a job of its own behind this one.
    std::array<uint8_t, KeyDriveBytes> keys{};
    // Copied when posting, so each queued job sends the levels of its own click and not whatever
    // keyDrive holds when the job runs.
    std::copy(std::begin(board_.keyDrive), std::end(board_.keyDrive), keys.begin());
    requests_.post({[keys](BoxLink& link, const std::atomic<bool>&) { link.sendKeys(keys); }, {}});
}

void BoardDiagram::keyButtonReleased(QWidget* sender, Qt::MouseButton button)
{
    const int n = slotOf(sender);
    if (n < FirstKeySlot)
        return;
    // Other buttons on a key button behave as on any slot widget, so a right release opens the
    // key's settings.
    if (button != Qt::LeftButton) {
        slotMouseReleased(sender, button);
        return;
    }
    const int k = n - FirstKeySlot;
    board_.keyDrive[k] = KeyReleaseDrive(EffectiveKind(n, board_.slotTable[n].kind), board_.keyDrive[k]);
    postKeys();
}

void BoardDiagram::slotMouseReleased(QWidget* sender, Qt::MouseButton button)
{
    const int n = slotOf(sender);
    if (!n)
        return;
    // Pin hints and wires are refreshed after any release, not only after the settings dialog.
    if (button == Qt::RightButton)
        settingsFlow(n);
    updatePinHints();
    paintWires();
}

// Runs a group's settings dialog on a copy of the record; true when it was confirmed.
template <class Dialog>
bool BoardDiagram::editInDialog(std::unique_ptr<Dialog>& dialog, const PeriphSlot& record,
                                PeriphSlot& edited)
{
    // Parented to the top-level window, so an open dialog never keeps the program alive.
    if (!dialog)
        dialog = std::make_unique<Dialog>(window());
    dialog->setSlot(record);
    const bool ok = prompts().execModal(*dialog) == QDialog::Accepted;
    // Read even when cancelled; settingsFlow discards it unless ok is true.
    edited = dialog->slot();
    return ok;
}

void BoardDiagram::settingsFlow(int n)
{
    PeriphSlot edited{};
    bool ok = false;
    switch (GroupOf(n)) {
    case SlotGroup::Digit: ok = editInDialog(digitSettings_, board_.slotTable[n], edited); break;
    case SlotGroup::Led: ok = editInDialog(ledSettings_, board_.slotTable[n], edited); break;
    case SlotGroup::Key: ok = editInDialog(keySettings_, board_.slotTable[n], edited); break;
    }
    if (!ok)
        return;

    // Only on confirm: the stop is queued before the table changes, so the link handles it ahead
    // of any later jobs posted from this window.
    requests_.post({[](BoxLink& link, const std::atomic<bool>&) { link.stopBoard(); }, {}});
    // The previous record goes to CheckKeyPins, which works out the pin ownership from the old and
    // the new pins and returns any conflicts as messages.
    const PeriphSlot old = board_.slotTable[n];
    board_.slotTable[n] = edited;
    namePanels_[n]->setText(sigNameText(board_.slotTable[n]));

    switch (GroupOf(n)) {
    case SlotGroup::Digit:
        drawSlot(n);
        setDigitLabel(n);
        break;
    case SlotGroup::Led: setLedField(n, true); break;
    case SlotGroup::Key: {
        KeyPinResult r = CheckKeyPins(n, old, board_.slotTable[n], board_.keyPinOwner);
        QLabel* l = ioLabels_[11 + n - FirstKeySlot];
        l->setText(QString::fromStdString(r.label));
        l->setVisible(r.labelVisible);
        for (const std::string& m : r.messages)
            prompts().message(MsgKind::Error, QString::fromStdString(m));
        // The glyph and caption are set directly here, because drawSlot is not called for keys in
        // this flow.
        slotButtons_[n]->setGlyph(KEYImgs(EffectiveKind(n, board_.slotTable[n].kind) - 6));
        setKeyCaption(n);
        break;
    }
    }
}

// Fires every 50 ms. Like postKeys, it stays quiet while the board is stopped or a capture thread
// is alive.
void BoardDiagram::pollTimerFired()
{
    // Skipped while anything is pending, so polls never pile up behind a box that does not
    // answer. The reply reaches the views through the link's stateReceived.
    if (link_.boardRunning() && !link_.captureAlive())
        requests_.postIfIdle({[](BoxLink& link, const std::atomic<bool>&) {
                                  StateSnapshot state{};
                                  link.pollState(state);
                              },
                              {}});
}
