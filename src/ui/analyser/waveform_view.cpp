/*
 * The waveform window: it owns a TraceView (view_), a WaveformPainter (painter_), two ScrollBar32
 * bars, a tool strip of buttons and read-outs, and the trace pop-up menu, and turns every click,
 * key, wheel turn and menu item into a call on view_ or the capture followed by redrawPicture.
 * redrawPicture is the one repaint path: it syncs the axis range, places the view, pushes the view
 * into the horizontal bar, paints the picture and read-outs, and only then asks for an update;
 * paintEvent just copies the painted images. Mouse y values have RulerHeight taken off so they
 * match the painter's coordinates under the ruler. Menu entries with keys replay a key event into
 * keyPressEvent, so both share one path.
 */
#include "ui/analyser/waveform_view.h"

#include "drawing/fonts.h"
#include "files/la_file.h"
#include "model/analyser/measure.h"
#include "model/analyser/sample_store.h"
#include "model/analyser/trigger.h"
#include "ui/analyser/capture_files.h"
#include "ui/analyser/capture_wait_dialog.h"
#include "ui/analyser/decode_controller.h"
#include "ui/analyser/rename_dialog.h"
#include "ui/analyser/scroll_bar_32.h"
#include "widgets/gbk_name_edit.h"
#include "widgets/prompts.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The strip sits at the bottom left; the horizontal bar starts just right of it and the overview
// strip sits under that bar.
constexpr int ToolBarWidth = 257, ToolBarHeight = 45;
// Where the program's settings keep "标记固定在采样点".
const QString MarkersPinnedKey = QStringLiteral("waveform/markersPinned");

// Group g's samples start g * LAPageSize into capture.samples; the count is clamped to [0,
// LAPageSize], so a negative sampleCount reads as no samples.
SamplePage Page(const Capture& capture, int group)
{
    return {capture.samples + size_t(group) * LAPageSize, std::clamp<int32_t>(capture.sampleCount, 0, LAPageSize)};
}

// Small tool bar pictures, drawn once.
QIcon Glyph(char kind)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // '>' is a green play triangle, 'W' a framed bar, and anything else a magnifier whose '+'
    // glyph adds the vertical stroke, so any other kind draws minus.
    if (kind == '>') {
        QPainterPath path;
        path.moveTo(4, 2);
        path.lineTo(14, 8);
        path.lineTo(4, 14);
        path.closeSubpath();
        p.fillPath(path, QColor(0, 128, 0));
    } else if (kind == 'W') {
        p.setPen(QPen(Qt::black, 1.5));
        p.drawRect(QRectF(1.5, 4.5, 13, 7));
        p.drawLine(QPointF(4, 8), QPointF(12, 8));
    } else {
        p.setPen(QPen(Qt::black, 1.6));
        p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
        p.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
        p.drawLine(QPointF(3.8, 6), QPointF(8.2, 6));
        if (kind == '+')
            p.drawLine(QPointF(6, 3.8), QPointF(6, 8.2));
    }
    return QIcon(pm);
}

} // namespace

WaveformView::WaveformView(BoxLink& link, Capture& capture, QWidget* parent)
    : QWidget(parent), link_(link), capture_(capture)
{
    setWindowTitle(QStringLiteral("逻辑分析窗口"));
    setFont(SongFont(12));
    // Move events then arrive with no button held, which the hover read-out and the divider cursor
    // need.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole widget itself, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);

    vBar_ = new ScrollBar32(this);
    vBar_->setObjectName(QStringLiteral("vBar"));
    vBar_->setKind(sbVertical);
    vBar_->setLargeChange(10);
    vBar_->setSmallChange(5);
    // Start values only; layoutView later sets the range to 0..1000 and a page from the height,
    // keeping the position.
    vBar_->setParams(45, 0, 100, 1);
    vBar_->setFocusPolicy(Qt::NoFocus);
    hBar_ = new ScrollBar32(this);
    hBar_->setObjectName(QStringLiteral("hBar"));
    hBar_->setLargeChange(100);
    hBar_->setFocusPolicy(Qt::NoFocus);
    // Wired after the start values, so the rows start unshifted.
    vBar_->onChange = [this](ScrollBar32*) {
        // Scrolling down by n moves the rows n pixels up.
        rowsOffset_ = -vBar_->position();
        redrawPicture();
    };
    hBar_->onChange = [this](ScrollBar32*) {
        // Set by syncBar while it pushes the view into the bar, so the bar's own limiting of that
        // value is not fed back into scrollTo.
        if (syncingBar_)
            return;
        view_.scrollTo(hBar_->position());
        redrawPicture();
    };

    // The picture is handed over through a callback, so the files code always reads the latest
    // painted image.
    files_ = std::make_unique<CaptureFiles>(*this, capture_, [this]() -> const QImage& { return painter_.picture(); });
    buildToolBar();
    buildMenu();
    // Needs traceMenu_, so it comes after buildMenu; buildMenu in turn uses files_, which must
    // already exist.
    decoders_ = std::make_unique<DecodeController>(*this, capture_, *traceMenu_);
    decoders_->currentSample = [this] { return int64_t(view_.marker(MarkerM0).pos); };
    decoders_->showSample = [this](int64_t s) { // M0 to an annotation, in view
        view_.showSample(int32_t(s));
        redrawPicture();
    };
    decoders_->repaint = [this] { redrawPicture(); };
    // Parented to the top-level window, so an open dialog never keeps the program alive.
    waitDialog_ = std::make_unique<CaptureWaitDialog>(link_, window());
    renameDialog_ = std::make_unique<RenameDialog>(window());
    // The saved pin setting is read before the menu tick is set; setChecked fires toggled only
    // when the state changes, and setMarkersPinned then writes the same value back.
    view_.setMarkersPinned(QSettings().value(MarkersPinnedKey, false).toBool());
    pinMarkersAction_->setChecked(view_.markersPinned());
    resize(640, 480);
    // resetView ends with layoutView, which sizes the painter's picture; before that redrawPicture
    // draws nothing.
    resetView();
}

WaveformView::~WaveformView() = default;

void WaveformView::buildToolBar()
{
    toolStrip_ = new QWidget(this);
    toolStrip_->setObjectName(QStringLiteral("toolStrip"));
    toolStrip_->resize(ToolBarWidth, ToolBarHeight);
    // Every button gets a 25-pixel square on the strip's top row and takes no focus, so keys keep
    // reaching the window.
    auto button = [this](const char* name, int x, const QString& hint, char glyph) {
        auto* b = new QToolButton(toolStrip_);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, 0, 25, 25);
        b->setToolTip(hint);
        b->setIcon(Glyph(glyph));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    QToolButton* zoomIn = button("zoomInButton", 2, QStringLiteral("放大"), '+');
    QToolButton* zoomOut = button("zoomOutButton", 26, QStringLiteral("缩小"), '-');
    QToolButton* whole = button("wholeViewButton", 50, QStringLiteral("全景"), 'W');
    startCaptureButton_ = button("startCaptureButton", 88, QString::fromUtf8(StartCaptureHint), '>');
    connect(zoomIn, &QToolButton::clicked, this, [this] {
        view_.zoomIn();
        redrawPicture();
    });
    connect(zoomOut, &QToolButton::clicked, this, [this] {
        view_.zoomOut();
        redrawPicture();
    });
    connect(whole, &QToolButton::clicked, this, [this] {
        view_.wholeView();
        redrawPicture();
    });
    connect(startCaptureButton_, &QToolButton::clicked, this, [this] { startCaptureClicked(); });

    triggerEdit_ = new QLineEdit(QString::fromUtf8(TrigEditInitialText), toolStrip_);
    triggerEdit_->setObjectName(QStringLiteral("triggerEdit"));
    triggerEdit_->setGeometry(120, 2, 65, 20);
    triggerEdit_->setToolTip(QString::fromUtf8(TrigEditHint));
    triggerEdit_->setMaxLength(TrigEditMaxLength);
    sampleRateBox_ = new QComboBox(toolStrip_);
    sampleRateBox_->setObjectName(QStringLiteral("sampleRateBox"));
    sampleRateBox_->setGeometry(192, 2, 64, 20);
    sampleRateBox_->setToolTip(QString::fromUtf8(LACLKSHint));
    for (const RateItem& r : RateTable)
        sampleRateBox_->addItem(QString::fromUtf8(r.text));
    // No rate is chosen yet; resetView then picks DefaultRateItem, and that change runs the
    // handler below.
    sampleRateBox_->setCurrentIndex(-1);
    // The selector is the rate of the next capture. The times of the capture held follow it only
    // while nothing says how that capture was taken.
    connect(sampleRateBox_, &QComboBox::currentIndexChanged, this, [this] {
        followSelectorIfUntimed();
        redrawPicture();
    });

    // Sunken read-out panels on the strip's second row, under the buttons; fitReadouts widens them
    // later.
    auto panel = [this](const char* name, int x, int w, const QString& hint, QColor colour) {
        auto* l = new QLabel(toolStrip_);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(x, 25, w, 20);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        l->setToolTip(hint);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, colour);
        l->setPalette(pal);
        return l;
    };
    m0Label_ = panel("m0Label", 2, 73, QStringLiteral("M0位置"), Qt::red);
    m1Label_ = panel("m1Label", 76, 73, QStringLiteral("M1位置"), QColor(0, 128, 0));
    markerSpanLabel_ = panel("markerSpanLabel", 152, 103, QStringLiteral("M1-M0 时差"), Qt::black);
}

void WaveformView::buildMenu()
{
    traceMenu_ = new QMenu(this);
    traceMenu_->setObjectName(QStringLiteral("traceMenu"));
    // Adds one named menu action; a null handler leaves the entry for text only, or for a handler
    // connected separately.
    auto item = [this](QMenu* menu, const char* name, const QString& text, std::function<void()> handler,
                       const QKeySequence& key = {}) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            // The window's own key handling does the work; the menu shows the keys and takes
            // them only while it is open.
            a->setShortcutContext(Qt::WidgetShortcut);
        }
        if (handler)
            connect(a, &QAction::triggered, this, std::move(handler));
        return a;
    };
    // The keys' own actions, shared by the menu and the keyboard.
    auto key = [this](int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        return [this, k, mods] {
            QKeyEvent e(QEvent::KeyPress, k, mods);
            keyPressEvent(&e);
        };
    };
    // Disabled: it only shows the text prepareTraceMenu gives it.
    captureInfoAction_ = item(traceMenu_, "captureInfoAction", {}, nullptr);
    captureInfoAction_->setEnabled(false);
    traceMenu_->addSeparator();
    item(traceMenu_, "setM0Action", QStringLiteral("设置 M0"), [this] {
        // Only when the right click that opened the menu was past the name column; x becomes a
        // plot x before it reaches the view.
        if (lastX_ < nameWidth_)
            return;
        view_.setM0AtX(lastX_ - nameWidth_);
        redrawPicture();
    });
    traceMenu_->addSeparator();
    QMenu* go = traceMenu_->addMenu(QStringLiteral("转到"));
    item(go, "goToTriggerAction", QStringLiteral("触发点"), key(Qt::Key_T), QKeySequence(Qt::Key_T));
    item(go, "goToM0Action", QStringLiteral("M0"), key(Qt::Key_0), QKeySequence(Qt::Key_0));
    item(go, "goToM1Action", QStringLiteral("M1"), key(Qt::Key_1), QKeySequence(Qt::Key_1));
    QMenu* view = traceMenu_->addMenu(QStringLiteral("视图"));
    item(view, "zoomInAction", QStringLiteral("放大"), key(Qt::Key_Plus), QKeySequence(Qt::Key_Plus));
    item(view, "zoomOutAction", QStringLiteral("缩小"), key(Qt::Key_Minus), QKeySequence(Qt::Key_Minus));
    item(view, "wholeViewAction", QStringLiteral("全景"), key(Qt::Key_F), QKeySequence(Qt::Key_F));
    view->addSeparator();
    item(view, "panLeftAction", QStringLiteral("左移"), key(Qt::Key_Left), QKeySequence(Qt::Key_Left));
    item(view, "panRightAction", QStringLiteral("右移"), key(Qt::Key_Right), QKeySequence(Qt::Key_Right));
    item(view, "pageLeftAction", QStringLiteral("左移一页"), key(Qt::Key_PageUp), QKeySequence(Qt::Key_PageUp));
    item(view, "pageRightAction", QStringLiteral("右移一页"), key(Qt::Key_PageDown), QKeySequence(Qt::Key_PageDown));
    item(view, "homeAction", QStringLiteral("到开头"), key(Qt::Key_Home), QKeySequence(Qt::Key_Home));
    item(view, "endAction", QStringLiteral("到结尾"), key(Qt::Key_End), QKeySequence(Qt::Key_End));
    view->addSeparator();
    // The marker entries have no text here; prepareTraceMenu names them after the selected marker
    // each time the menu opens.
    swapMarkerAction_ = item(view, "swapMarkerAction", {}, key(Qt::Key_M), QKeySequence(Qt::Key_M));
    markerLeftAction_ = item(view, "markerLeftAction", {}, key(Qt::Key_Left, Qt::ShiftModifier),
                             QKeySequence(Qt::SHIFT | Qt::Key_Left));
    markerRightAction_ = item(view, "markerRightAction", {}, key(Qt::Key_Right, Qt::ShiftModifier),
                              QKeySequence(Qt::SHIFT | Qt::Key_Right));
    pinMarkersAction_ = item(view, "pinMarkersAction", QStringLiteral("标记固定在采样点"), nullptr);
    pinMarkersAction_->setCheckable(true);
    // toggled rather than triggered, so the setChecked in the constructor also passes through
    // setMarkersPinned.
    connect(pinMarkersAction_, &QAction::toggled, this, [this](bool on) { setMarkersPinned(on); });

    // menuGroup_ is -1 when the menu was not opened over a group, and toggleBus then does nothing.
    busToggleAction_ = item(traceMenu_, "busToggleAction", {}, [this] { toggleBus(menuGroup_); });
    renameChannelAction_ = item(traceMenu_, "renameChannelAction", {}, [this] { renameChannelClicked(); });
    countsSeparator_ = traceMenu_->addSeparator();
    countsSeparator_->setObjectName(QStringLiteral("countsSeparator"));
    // The measurement entries carry no handler; showMeasurements fills their text and shows them.
    risingEdgesAction_ = item(traceMenu_, "risingEdgesAction", {}, nullptr);
    fallingEdgesAction_ = item(traceMenu_, "fallingEdgesAction", {}, nullptr);
    frequencyAction_ = item(traceMenu_, "frequencyAction", {}, nullptr);
    periodAction_ = item(traceMenu_, "periodAction", {}, nullptr);
    dutyAction_ = item(traceMenu_, "dutyAction", {}, nullptr);
    highPulseAction_ = item(traceMenu_, "highPulseAction", {}, nullptr);
    lowPulseAction_ = item(traceMenu_, "lowPulseAction", {}, nullptr);
    traceMenu_->addSeparator();
    QMenu* backup = traceMenu_->addMenu(QStringLiteral("备份"));
    backupGroupAAction_ = item(backup, "backupGroupAAction", {}, [this] {
        CopyGroupToBackup(capture_, 0);
        redrawPicture();
    });
    item(traceMenu_, "loadFileAction", QStringLiteral("调入波形文件"), [this] {
        // A failed or cancelled open leaves the capture and picture as they were.
        if (!files_->openCaptureFile())
            return;
        // A loaded capture that does not record its timing takes the selector's rate.
        followSelectorIfUntimed();
        redrawPicture();
    });
    item(traceMenu_, "saveFileAction", QStringLiteral("保存波形文件"), [this] { files_->saveCaptureFile(); });
    for (const CaptureFiles::Export& e : files_->exports())
        item(traceMenu_, e.name, e.menuText, [this, &e] { files_->runExport(e); });
    QMenu* open = traceMenu_->addMenu(QStringLiteral("打开VCD/sigrok文件"));
    files_->captureChanged = [this] { redrawPicture(); };
    // Makes one handler per target group, 0 the main group and 1 the backup.
    auto openInto = [this](int group) { return [this, group] { files_->openWaveIntoGroup(group); }; };
    openWaveMainAction_ = item(open, "openWaveMainAction", {}, openInto(0));
    openWaveBackupAction_ = item(open, "openWaveBackupAction", {}, openInto(1));
}

// ---- start state and layout -------------------------------------------------------------------

void WaveformView::resetView()
{
    rowsOffset_ = 0;
    nameWidth_ = 88;
    // Same picture width as layoutView works out, so the view gets a plausible plot span before
    // the first layout.
    const int picW = std::max(1, width() - vBar_->width() - 1);
    // The 8 is the plot's right margin, as in WaveformPainter::plotSpan.
    view_.setPlotSpan(picW - 8 - nameWidth_);
    // The range is set before reset, so the reset view is built over the capture's real span.
    syncRange();
    view_.reset();
    // An index outside the rate table, including the -1 left by buildToolBar, falls back to
    // DefaultRateItem.
    if (sampleRateBox_->currentIndex() < 0 || sampleRateBox_->currentIndex() >= RateItemCount)
        sampleRateBox_->setCurrentIndex(DefaultRateItem);
    followSelectorIfUntimed();
    layoutView();
}

void WaveformView::layoutView()
{
    const int cw = width(), ch = height();
    const int vbw = vBar_->width();
    const int hbh = hBar_->height();
    toolStrip_->move(0, ch - ToolBarHeight);
    // The picture leaves room for the vertical bar and the tool strip plus one pixel each, and
    // never goes below 1 by 1.
    const QSize pic(std::max(1, cw - vbw - 1), std::max(1, ch - ToolBarHeight - 1));
    vBar_->setGeometry(cw - vbw, 0, vbw, pic.height());
    // The page grows with the square of the height over the range of 1000; for a 400-pixel
    // picture, 400 * 400 / 1000 = 160.
    vBar_->setParams(vBar_->position(), 0, 1000, int32_t(RoundEven(double(pic.height()) * pic.height() / 1000.0)));
    const int tw = toolStrip_->width();
    hBar_->setGeometry(tw + 1, ch - ToolBarHeight, std::max(1, cw - tw - vbw), hbh);
    // The overview strip sits 15 pixels in from each end of the bar and below it; in a narrow or
    // short window it comes out empty and the painter keeps no overview.
    overviewRect_ = QRect(hBar_->x() + 15, hBar_->y() + hbh + 3, std::max(0, hBar_->width() - 30),
                          std::max(0, ToolBarHeight - hbh - 6));
    painter_.resize(pic, overviewRect_.size());
    // The plot's width sets the samples a page holds, so the bar reaches the last sample at any width.
    view_.setPlotSpan(painter_.plotSpan(nameWidth_));
    redrawPicture();
}

// The bar shows the view's first sample and page; the view limits the first sample as the bar
// would, so the bar never moves it back.
void WaveformView::syncBar()
{
    // Guards the bar's onChange, which would otherwise scroll the view to the value being pushed.
    syncingBar_ = true;
    hBar_->setParams(view_.first(), 0, view_.sampleRange(), view_.visibleSamples());
    syncingBar_ = false;
}

// The axis reaches the end of the group that lasts longest, so every group's end can be seen.
void WaveformView::syncRange()
{
    // Both groups are taken on the main group's axis, so their ends compare in the same samples.
    view_.setSampleRange(AxisSpan(GroupOnMainAxis(capture_, 0), GroupOnMainAxis(capture_, 1)));
}

void WaveformView::resizeEvent(QResizeEvent*) { layoutView(); }

void WaveformView::followSelectorIfUntimed()
{
    // Only while the capture has no recorded settings; a timed capture keeps its own rate whatever
    // the selector says.
    if (!capture_.settings[0].known)
        capture_.settings[0].rateCode = RateTable[NormaliseRateIndex(sampleRateBox_->currentIndex())].code;
}

void WaveformView::setMarkersPinned(bool pinned)
{
    view_.setMarkersPinned(pinned);
    // Saved at once, so the next window starts with the same choice.
    QSettings().setValue(MarkersPinnedKey, pinned);
    redrawPicture();
}

// ---- painting ---------------------------------------------------------------------------------

void WaveformView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Fills the areas the images do not cover (the bars' and strip's background), as the opaque
    // attribute requires.
    p.fillRect(rect(), palette().window());
    p.drawImage(0, 0, painter_.picture());
    if (!painter_.overview().isNull())
        p.drawImage(overviewRect_.topLeft(), painter_.overview());
}

void WaveformView::redrawPicture()
{
    // No picture before the first layout, so nothing is synced or painted yet.
    if (painter_.picture().isNull())
        return;
    decoders_->noteCapture();
    // Range first, then place, which limits the first sample to that range; the bar is then fed
    // the final values, and the painter reads the view after all three.
    syncRange();
    view_.place();
    syncBar();
    painter_.paint(view_, capture_, *decoders_, nameWidth_, rowsOffset_, font());
    showReadouts();
    // May grow the read-outs and re-run layoutView, which calls back here; the second pass finds
    // nothing to grow.
    fitReadouts();
    update();
}

void WaveformView::showReadouts()
{
    const int64_t period = CapturePeriodNs(capture_);
    // The read-outs are limited by group 0's sample count.
    const int64_t trigger = view_.marker(MarkerTrigger).pos, count = Page(capture_, 0).count;
    m1Label_->setText(QString::fromStdString(MarkerReadout("M1", view_.marker(MarkerM1).pos, trigger, period, count)));
    m0Label_->setText(QString::fromStdString(MarkerReadout("M0", view_.marker(MarkerM0).pos, trigger, period, count)));
    // dM is signed: M1 before M0 gives a negative time.
    markerSpanLabel_->setText(QStringLiteral("dM: ") +
                              durationText(int64_t(view_.marker(MarkerM1).pos) - view_.marker(MarkerM0).pos));
}

// Times are shown relative to the trigger marker, so samples before it read negative.
QString WaveformView::timeOfSample(int64_t sample) const { return durationText(sample - view_.marker(MarkerTrigger).pos); }

QString WaveformView::durationText(int64_t samples) const
{
    // Samples times the period in nanoseconds; 25 samples at a 40 ns period give 1000 ns.
    return QString::fromStdString(TimeText(samples * CapturePeriodNs(capture_)));
}

// The read-outs grow to their text (never shrink, so they do not jitter while a marker moves);
// the tool strip and the bar beside it follow.
void WaveformView::fitReadouts()
{
    QLabel* panels[3] = {m0Label_, m1Label_, markerSpanLabel_};
    int x = 2;
    bool grew = false;
    for (QLabel* l : panels) {
        // Text width plus both frames plus 6 pixels of padding.
        const int need = l->fontMetrics().horizontalAdvance(l->text()) + 2 * l->frameWidth() + 6;
        int w = l->width();
        if (need > w) {
            w = need;
            grew = true;
        }
        // Panels are laid left to right from x = 2 with a one-pixel gap, so a wider one pushes
        // those after it.
        l->setGeometry(x, 25, w, 20);
        x += w + 1;
    }
    if (!grew)
        return;
    // Never narrower than the start width, so the horizontal bar and overview move right only.
    toolStrip_->resize(std::max(ToolBarWidth, x), ToolBarHeight);
    // layingOut_ stops a relayout started from inside layoutView from running again.
    if (!layingOut_) {
        layingOut_ = true;
        layoutView();
        layingOut_ = false;
    }
}

// ---- mouse ------------------------------------------------------------------------------------

bool WaveformView::inPlot(int x, int y) const
{
    // All bounds are strict: the name column, the 8-pixel right margin, the 20 pixels above the
    // rows and 8 at the bottom are outside the plot.
    return nameWidth_ < x && x < painter_.pictureWidth() - 8 && 20 < y && y < painter_.pictureHeight() - 8;
}

void WaveformView::mousePressEvent(QMouseEvent* e)
{
    // Only a plain left press with no other button or modifier starts anything.
    if (e->button() != Qt::LeftButton || e->buttons() != Qt::LeftButton || e->modifiers() != Qt::NoModifier)
        return;
    const int x = e->position().toPoint().x(), y = e->position().toPoint().y() - RulerHeight;
    lastX_ = x;
    lastY_ = y;
    // Within one pixel of the name column's edge, below the top band, the press grabs the divider.
    if (std::abs(x - nameWidth_) < 2 && y > 20) {
        dividerDrag_ = true;
        return;
    }
    if (inPlot(x, y)) {
        // The band starts in plot coordinates and is drawn by XOR, so drawing it again removes it.
        view_.beginBand(x - nameWidth_, y);
        painter_.xorBand(view_.band(), nameWidth_);
        update();
        return;
    }
    // Outside the plot a press on a marker's tag starts dragging that marker; elsewhere it does
    // nothing.
    const int tag = view_.markerTagAt(x - nameWidth_, y);
    if (tag >= 0)
        view_.beginDrag(tag);
}

void WaveformView::mouseMoveEvent(QMouseEvent* e)
{
    const int x = e->position().toPoint().x(), y = e->position().toPoint().y() - RulerHeight;
    const int dx = x - lastX_;
    setCursor(std::abs(x - nameWidth_) < 2 && y > 20 ? Qt::SplitHCursor : Qt::ArrowCursor);
    // The hover read-out only shows while no button is held.
    if (e->buttons() == Qt::NoButton)
        showHover(x, y, e->globalPosition().toPoint());
    if (e->buttons() == Qt::LeftButton && e->modifiers() == Qt::NoModifier) {
        if (dividerDrag_) {
            // The name column stays between 20 and 100 pixels wide.
            nameWidth_ = std::clamp(nameWidth_ + dx, 20, 100);
            // The plot's width changed, and with it the samples a page holds.
            layoutView();
        } else if (view_.dragging()) {
            // dx is the move since the last event, so the marker follows the mouse step by step.
            view_.dragBy(dx);
            redrawPicture();
        } else if (view_.band().active && inPlot(x, y)) {
            // Erase the old band by drawing it again, move its corner, draw the new one; the band
            // only follows while the mouse stays in the plot.
            painter_.xorBand(view_.band(), nameWidth_);
            view_.dragBandTo(x - nameWidth_, y);
            painter_.xorBand(view_.band(), nameWidth_);
            update();
        }
    }
    // Updated on every move, so dx never spans more than one event.
    lastX_ = x;
    lastY_ = y;
}

void WaveformView::mouseReleaseEvent(QMouseEvent*)
{
    // Any release ends a marker drag, a divider drag and a band.
    if (view_.dragging()) {
        view_.endDrag();
        redrawPicture();
    }
    dividerDrag_ = false;
    if (!view_.band().active)
        return;
    view_.endBand();
    // The full repaint replaces the picture, which also clears the XOR band.
    redrawPicture();
}

void WaveformView::mouseDoubleClickEvent(QMouseEvent* e)
{
    lastX_ = e->position().toPoint().x();
    lastY_ = e->position().toPoint().y() - RulerHeight;
    for (int g = 0; g < 2; ++g) {
        const LAGroup& grp = capture_.groups[g];
        const int top = grp.rowTop + 6 + rowsOffset_;
        // Only the name column of a group's rows, from 6 pixels below its rowTop, toggles that
        // group.
        if (3 < lastX_ && lastX_ < nameWidth_ && top < lastY_ && lastY_ < top + grp.rowHeight) {
            toggleBus(g);
            return;
        }
    }
}

void WaveformView::toggleBus(int group)
{
    if (group < 0)
        return;
    LAGroup& grp = capture_.groups[group];
    // Flips between channel rows and one bus row and recomputes the row height from the group's
    // rowUnit.
    grp.bus = grp.bus ? 0 : 1;
    grp.rowHeight = ComputeRowHeight(grp.rowUnit, grp.bus);
    redrawPicture();
}

void WaveformView::contextMenuEvent(QContextMenuEvent* e)
{
    lastX_ = e->pos().x();
    lastY_ = e->pos().y() - RulerHeight;
    // The menu is rebuilt for the place clicked before it is shown; popup does not wait for a
    // choice.
    prepareTraceMenu();
    traceMenu_->popup(e->globalPos());
}

void WaveformView::wheelEvent(QWheelEvent* e)
{
    const QPoint d = e->angleDelta();
    // The larger axis counts, at 120 per notch; a partial notch from a fine-grained wheel or pad
    // divides to 0 and is ignored.
    const int notches = (std::abs(d.y()) >= std::abs(d.x()) ? d.y() : d.x()) / 120;
    if (notches == 0)
        return;
    if (e->modifiers() & Qt::ControlModifier) {
        // Ctrl zooms by notches about the mouse's plot x.
        view_.zoomAbout(view_.zoomPosition() + notches, int(e->position().x()) - nameWidth_);
        redrawPicture();
    } else if (e->modifiers() & Qt::ShiftModifier) {
        // Shift scrolls the rows one line per notch, turning up for line up.
        for (int i = 0; i < std::abs(notches); ++i)
            vBar_->scrollMessage(notches > 0 ? scLineUp : scLineDown);
    } else {
        // A notch scrolls 30 pixels' worth of samples, at least one; turning up moves to earlier
        // samples.
        const int32_t step = std::max<int32_t>(1, VisibleSamples(30, view_.scale()));
        view_.scrollTo(view_.first() - notches * step);
        redrawPicture();
    }
    e->accept();
}

void WaveformView::showHover(int x, int y, QPoint global)
{
    // Outside the plot the tip is hidden, but only if one was shown.
    if (!(nameWidth_ <= x && x <= nameWidth_ + view_.plotWidth() && 20 < y && y < painter_.pictureHeight() - 8)) {
        if (!hoverText_.isEmpty())
            QToolTip::hideText();
        hoverText_.clear();
        return;
    }
    const int32_t sample = view_.sampleAtX(x - nameWidth_);
    // The group under the mouse (the main group where none is), read at that time at its own
    // period.
    int group = 0;
    for (int g = 0; g < 2; ++g) {
        const LAGroup& grp = capture_.groups[g];
        const int top = grp.rowTop + 6 + rowsOffset_;
        // Where no group's rows are under the mouse, group 0 is read.
        if (top < y && y < top + grp.rowHeight)
            group = g;
    }
    bool noData;
    const uint8_t v = GroupOnMainAxis(capture_, group).read(sample, noData);
    QString levels;
    // Bits 7 to 0 with a space after bit 4: 0xA5 shows as 1010 0101, and no data shows dashes.
    for (int ch = 7; ch >= 0; --ch) {
        levels += noData ? QLatin1Char('-') : QLatin1Char((v >> ch & 1) ? '1' : '0');
        if (ch == 4)
            levels += QLatin1Char(' ');
    }
    hoverText_ = timeOfSample(sample) + QStringLiteral("   ") + GroupName(capture_, group) + QStringLiteral(" 7..0: ") + levels;
    // Offset from the cursor so the tip does not sit under it.
    QToolTip::showText(global + QPoint(14, 18), hoverText_, this);
}

// ---- keyboard ---------------------------------------------------------------------------------

void WaveformView::keyPressEvent(QKeyEvent* e)
{
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    // Arrow keys move ten pixels' worth of samples, at least one.
    const int32_t tenPixels = std::max<int32_t>(1, VisibleSamples(10, view_.scale()));
    // Read before the switch, so each case works from the view as it was when the key came.
    const int32_t first = view_.first(), page = view_.visibleSamples();
    switch (e->key()) {
    case Qt::Key_Plus:
    // = is the unshifted plus key.
    case Qt::Key_Equal: view_.zoomIn(); break;
    case Qt::Key_Minus: view_.zoomOut(); break;
    case Qt::Key_F: view_.wholeView(); break;
    case Qt::Key_Left:
        if (shift)
            view_.moveMarker(-1);
        else
            view_.scrollTo(first - tenPixels);
        break;
    case Qt::Key_Right:
        if (shift)
            view_.moveMarker(1);
        else
            view_.scrollTo(first + tenPixels);
        break;
    case Qt::Key_PageUp: view_.scrollTo(first - page); break;
    case Qt::Key_PageDown: view_.scrollTo(first + page); break;
    case Qt::Key_Home: view_.scrollTo(0); break;
    // Scrolling to the whole range leaves it to the view to limit the first sample to the last
    // page.
    case Qt::Key_End: view_.scrollTo(view_.sampleRange()); break;
    case Qt::Key_Up: vBar_->scrollMessage(scLineUp); break;
    case Qt::Key_Down: vBar_->scrollMessage(scLineDown); break;
    case Qt::Key_T: view_.goToMarker(MarkerTrigger); break;
    case Qt::Key_0: view_.goToMarker(MarkerM0); break;
    case Qt::Key_1: view_.goToMarker(MarkerM1); break;
    case Qt::Key_M: view_.swapSelectedMarker(); break;
    // Unhandled keys go to the base class and skip the redraw.
    default: QWidget::keyPressEvent(e); return;
    }
    redrawPicture();
    e->accept();
}

// ---- pop-up menu ------------------------------------------------------------------------------

QString WaveformView::captureInfoText() const
{
    QString text = QStringLiteral("采样率 ") + QString::fromStdString(RateText(CapturePeriodNs(capture_)));
    const GroupSettings& s = capture_.settings[0];
    // The backup taken at another rate is timed by its own: the menu says which.
    const QString backup = GroupPeriodsDiffer(capture_)
                               ? QStringLiteral(" · 备份组 ") + QString::fromStdString(RateText(CapturePeriodNs(capture_, 1)))
                               : QString();
    // Without recorded settings there is no trigger or time to show.
    if (!s.known)
        return text + QStringLiteral(" · 未记录采样设置") + backup;
    // A capture loaded from a file names its source instead of the trigger.
    if (!s.source.empty())
        return text + QStringLiteral(" · 文件 ") + QString::fromStdString(s.source) + backup;
    text += QStringLiteral(" · 触发 ") + QString::fromLatin1(s.triggerText);
    // A takenAt of 0 means no time was recorded.
    if (s.takenAt != 0)
        text += QStringLiteral(" · ") +
                QDateTime::fromSecsSinceEpoch(s.takenAt).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return text + backup;
}

void WaveformView::prepareTraceMenu()
{
    captureInfoAction_->setText(captureInfoText());
    // Every per-row entry is hidden first; only those for the row under the click are shown again.
    for (QAction* a : {busToggleAction_, renameChannelAction_, risingEdgesAction_, fallingEdgesAction_, frequencyAction_,
                       periodAction_, dutyAction_, highPulseAction_, lowPulseAction_, countsSeparator_})
        a->setVisible(false);
    menuGroup_ = -1;
    for (int g = 0; g < 2; ++g) {
        const LAGroup& grp = capture_.groups[g];
        const int top = grp.rowTop + 8 + rowsOffset_;
        // The group whose rows hold the click, from 8 pixels below its rowTop, left of the right
        // margin.
        if (!(0 < lastX_ && lastX_ < painter_.pictureWidth() - 8 && top < lastY_ && lastY_ < top + grp.rowHeight))
            continue;
        menuGroup_ = g;
        busToggleAction_->setText((grp.bus ? QStringLiteral("展开: ") : QStringLiteral("收缩: ")) + GroupName(capture_, g));
        busToggleAction_->setVisible(true);
        // A bus row offers only the expand entry.
        if (grp.bus)
            break;
        // The row is split into eight equal bands, the top one channel 7: with rowHeight 160 each
        // band is 20, and a click 45 pixels down lands in band 2, channel 5; a click on a band
        // border leaves channel 7.
        const int band = grp.rowHeight / 8;
        int d = 0;
        for (int k = 0; k < 8; ++k)
            if (top + k * band < lastY_ && lastY_ < top + (k + 1) * band)
                d = k;
        menuChannel_ = 7 - d;
        // Only group 0's channels can be renamed.
        if (g == 0) {
            renameChannelAction_->setText(QStringLiteral("重命名: ") + ChannelName(capture_, 0, menuChannel_));
            renameChannelAction_->setVisible(true);
        }
        showMeasurements(g, menuChannel_);
        break;
    }
    backupGroupAAction_->setText(QStringLiteral("组 A: ") + GroupName(capture_, 0));
    openWaveMainAction_->setText(QStringLiteral("到主组: ") + GroupName(capture_, 0) + QStringLiteral("..."));
    openWaveBackupAction_->setText(QStringLiteral("到备份组: ") + GroupName(capture_, 1) + QStringLiteral("..."));
    const int selected = view_.selectedMarker();
    const QString sel = selected == MarkerM0 ? QStringLiteral("M0") : QStringLiteral("M1");
    // The swap entry names the marker it would switch to.
    swapMarkerAction_->setText(QStringLiteral("改选 ") + (selected == MarkerM0 ? QStringLiteral("M1") : QStringLiteral("M0")));
    markerLeftAction_->setText(sel + QStringLiteral(" 左移一个采样"));
    markerRightAction_->setText(sel + QStringLiteral(" 右移一个采样"));
}

// Counts and pulses of one channel between the markers (up to the last sample), timed by its
// group.
void WaveformView::showMeasurements(int g, int channel)
{
    const int32_t m0 = view_.marker(MarkerM0).pos, m1 = view_.marker(MarkerM1).pos;
    // With both markers on one sample nothing is measured, and the entries stay hidden.
    if (m0 == m1)
        return;
    // The markers stand on the main group's axis; a group at another period is measured on its
    // own samples between the markers' times.
    const ChannelReadings r = ReadChannelOnMainAxis(capture_, g, channel, std::min(m0, m1), std::max(m0, m1));
    const QString tag = QStringLiteral(" <") + ChannelName(capture_, g, channel) + QStringLiteral(">: ");
    auto show = [&tag](QAction* a, const QString& what, const std::string& text) {
        a->setText(what + tag + QString::fromStdString(text));
        // An empty text hides its entry; the two counts always have text, so they always show.
        a->setVisible(!text.empty());
    };
    countsSeparator_->setVisible(true);
    show(risingEdgesAction_, QStringLiteral("上升沿"), std::to_string(r.counts.rising));
    show(fallingEdgesAction_, QStringLiteral("下降沿"), std::to_string(r.counts.falling));
    show(frequencyAction_, QStringLiteral("频率"), r.frequency);
    show(periodAction_, QStringLiteral("周期"), r.period);
    show(dutyAction_, QStringLiteral("占空比"), r.duty);
    show(highPulseAction_, QStringLiteral("高电平脉宽"), r.highPulses);
    show(lowPulseAction_, QStringLiteral("低电平脉宽"), r.lowPulses);
}

void WaveformView::renameChannelClicked()
{
    RenameDialog& dlg = *renameDialog_;
    // Renames the group 0 channel chosen when the menu was opened.
    dlg.setWindowTitle(QStringLiteral("重命名: ") + ChannelName(capture_, 0, menuChannel_));
    dlg.okButton()->setText(QStringLiteral("好"));
    dlg.cancelButton()->setText(QStringLiteral("取消"));
    dlg.promptLabel()->setText(QStringLiteral("重命名"));
    // The edit limits the name to LANameBytes bytes, and starts empty.
    dlg.nameEdit()->setMaxBytes(LANameBytes);
    dlg.nameEdit()->clear();
    // A cancelled dialog leaves the name as it was.
    if (prompts().execModal(dlg) == QDialog::Rejected)
        return;
    SetChannelName(capture_, 0, menuChannel_, dlg.nameEdit()->text());
    redrawPicture();
}

// The capture normalises the pattern and the rate item, sets the bytes for the capture thread
// and starts unless a capture is running; the tool bar shows what it took.
void WaveformView::startCaptureClicked()
{
    QString text = triggerEdit_->text();
    int rate = sampleRateBox_->currentIndex();
    // The text and rate are passed in to be changed; what the capture normalised is written back
    // to the tool bar.
    StartLACapture(link_, *waitDialog_, text, rate);
    triggerEdit_->setText(text);
    // Set only when it changed, since setting it runs the selector's change handler and a redraw.
    if (sampleRateBox_->currentIndex() != rate)
        sampleRateBox_->setCurrentIndex(rate);
}
