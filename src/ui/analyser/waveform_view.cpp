#include "ui/analyser/waveform_view.h"
#include "drawing/trace_raster.h"

#include "ui/analyser/scroll_bar_32.h"
#include "files/la_file.h"
#include "model/analyser/measure.h"
#include "model/analyser/trigger.h"
#include "model/analyser/sample_store.h"
#include "files/vcd.h"
#include "files/capture_csv.h"
#include "files/sigrok_session.h"
#include "files/wave_open.h"
#include "ui/analyser/rename_dialog.h"
#include "widgets/gbk_name_edit.h"
#include "drawing/fonts.h"
#include "widgets/prompts.h"
#include "files/save_file.h"
#include "ui/analyser/capture_wait_dialog.h"
#include "ui/analyser/decode_controller.h"

#include <QBuffer>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <ctime>


namespace {

constexpr int ToolBarWidth = 257, ToolBarHeight = 45;
constexpr int32_t NotInWholeView = 65535;
constexpr int32_t HBarMax = 32768;
const QString LAFilter = QStringLiteral("波形文件|*.LA|*.*|*.*");

QColor Bgr(uint32_t c) { return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }

SamplePage Page(const Capture& capture, int group)
{
    return {capture.samples + size_t(group) * LAPageSize, std::clamp<int32_t>(capture.sampleCount, 0, LAPageSize)};
}

QString Hex2(uint8_t v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper(); }

// Small tool bar pictures, drawn once.
QIcon Glyph(char kind)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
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
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);

    VBar = new ScrollBar32(this);
    VBar->setObjectName(QStringLiteral("VBar"));
    VBar->SetKind(sbVertical);
    VBar->SetLargeChange(10);
    VBar->SetSmallChange(5);
    VBar->SetParams(45, 0, 100, 1);
    VBar->setFocusPolicy(Qt::NoFocus);
    HBar = new ScrollBar32(this);
    HBar->setObjectName(QStringLiteral("HBar"));
    HBar->SetLargeChange(100);
    HBar->setFocusPolicy(Qt::NoFocus);
    // Wired after the start values, so the rows start unshifted.
    VBar->OnChange = [this](ScrollBar32*) { verticalScrolled(); };
    HBar->OnChange = [this](ScrollBar32*) { horizontalScrolled(); };

    buildToolBar();
    buildMenu();
    decoders_ = std::make_unique<DecodeController>(*this, capture_, *traceMenu);
    decoders_->currentSample = [this] { return int64_t(FMarkers[0].Pos); };
    decoders_->showSample = [this](int64_t s) { // M0 to an annotation, in view
        FMarkers[0].Pos = int32_t(s);
        FSelectedMarker = 0;
        const int32_t visible = VisibleSamples(plotWidth(), FScale);
        if (s < FFirstSample || s >= int64_t(FFirstSample) + visible)
            ScrollToSample(int32_t(std::max<int64_t>(0, s - visible / 4)));
        redrawPicture();
    };
    decoders_->repaint = [this] { redrawPicture(); };
    // Parented to the top-level window, so an open dialog never keeps the program alive.
    waitDialog_ = std::make_unique<CaptureWaitDialog>(link_, window());
    renameDialog_ = std::make_unique<RenameDialog>(window());
    resize(640, 480);
    resetView();
}

WaveformView::~WaveformView() = default;

void WaveformView::buildToolBar()
{
    toolStrip = new QWidget(this);
    toolStrip->setObjectName(QStringLiteral("toolStrip"));
    toolStrip->resize(ToolBarWidth, ToolBarHeight);
    auto button = [this](const char* name, int x, const QString& hint, char glyph) {
        auto* b = new QToolButton(toolStrip);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, 0, 25, 25);
        b->setToolTip(hint);
        b->setIcon(Glyph(glyph));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    zoomInButton = button("zoomInButton", 2, QStringLiteral("放大"), '+');
    zoomOutButton = button("zoomOutButton", 26, QStringLiteral("缩小"), '-');
    wholeViewButton = button("wholeViewButton", 50, QStringLiteral("全景"), 'W');
    startCaptureButton = button("startCaptureButton", 88, QString::fromUtf8(StartCaptureHint), '>');
    connect(zoomInButton, &QToolButton::clicked, this, [this] { zoomInClicked(); });
    connect(zoomOutButton, &QToolButton::clicked, this, [this] { zoomOutClicked(); });
    connect(wholeViewButton, &QToolButton::clicked, this, [this] { wholeViewClicked(); });
    connect(startCaptureButton, &QToolButton::clicked, this, [this] { startCaptureClicked(); });

    TrigEdit = new QLineEdit(QString::fromUtf8(TrigEditInitialText), toolStrip);
    TrigEdit->setObjectName(QStringLiteral("TrigEdit"));
    TrigEdit->setGeometry(120, 2, 65, 20);
    TrigEdit->setToolTip(QString::fromUtf8(TrigEditHint));
    TrigEdit->setMaxLength(TrigEditMaxLength);
    sampleRateBox = new QComboBox(toolStrip);
    sampleRateBox->setObjectName(QStringLiteral("sampleRateBox"));
    sampleRateBox->setGeometry(192, 2, 64, 20);
    sampleRateBox->setToolTip(QString::fromUtf8(LACLKSHint));
    for (const RateItem& r : RateTable)
        sampleRateBox->addItem(QString::fromUtf8(r.text));
    sampleRateBox->setCurrentIndex(-1);
    // The selector is the rate of the next capture. The times of the capture held follow it only
    // while nothing says how that capture was taken.
    connect(sampleRateBox, &QComboBox::currentIndexChanged, this, [this] {
        followSelectorIfUntimed();
        redrawPicture();
    });

    auto panel = [this](const char* name, int x, int w, const QString& hint, QColor colour) {
        auto* l = new QLabel(toolStrip);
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
    m0Label = panel("m0Label", 2, 73, QStringLiteral("M0位置"), Qt::red);
    m1Label = panel("m1Label", 76, 73, QStringLiteral("M1位置"), QColor(0, 128, 0));
    markerSpanLabel = panel("markerSpanLabel", 152, 103, QStringLiteral("M1-M0 时差"), Qt::black);
}

void WaveformView::buildMenu()
{
    traceMenu = new QMenu(this);
    traceMenu->setObjectName(QStringLiteral("traceMenu"));
    auto item = [this](QMenu* menu, void (WaveformView::*handler)(), const QKeySequence& key = {}) {
        QAction* a = menu->addAction(QString());
        if (!key.isEmpty()) {
            a->setShortcut(key);
            // The window's own key handling does the work; the menu shows the keys and takes
            // them only while it is open.
            a->setShortcutContext(Qt::WidgetShortcut);
        }
        if (handler)
            connect(a, &QAction::triggered, this, handler);
        return a;
    };
    captureInfoAction = item(traceMenu, nullptr);
    captureInfoAction->setEnabled(false);
    traceMenu->addSeparator();
    setM0Action = item(traceMenu, &WaveformView::setM0Clicked);
    traceMenu->addSeparator();
    QMenu* go = new QMenu(traceMenu);
    goToMenuAction = traceMenu->addMenu(go);
    goToTriggerAction = item(go, &WaveformView::goToTriggerClicked, QKeySequence(Qt::Key_T));
    goToM0Action = item(go, &WaveformView::goToM0Clicked, QKeySequence(Qt::Key_0));
    goToM1Action = item(go, &WaveformView::goToM1Clicked, QKeySequence(Qt::Key_1));
    QMenu* view = new QMenu(traceMenu);
    view->setTitle(QStringLiteral("视图"));
    traceMenu->addMenu(view);
    zoomInAction = item(view, &WaveformView::zoomInClicked, QKeySequence(Qt::Key_Plus));
    zoomOutAction = item(view, &WaveformView::zoomOutClicked, QKeySequence(Qt::Key_Minus));
    wholeViewAction = item(view, &WaveformView::wholeViewClicked, QKeySequence(Qt::Key_F));
    view->addSeparator();
    panLeftAction = item(view, nullptr, QKeySequence(Qt::Key_Left));
    panRightAction = item(view, nullptr, QKeySequence(Qt::Key_Right));
    pageLeftAction = item(view, nullptr, QKeySequence(Qt::Key_PageUp));
    pageRightAction = item(view, nullptr, QKeySequence(Qt::Key_PageDown));
    homeAction = item(view, nullptr, QKeySequence(Qt::Key_Home));
    endAction = item(view, nullptr, QKeySequence(Qt::Key_End));
    view->addSeparator();
    swapMarkerAction = item(view, nullptr, QKeySequence(Qt::Key_M));
    markerLeftAction = item(view, nullptr, QKeySequence(Qt::SHIFT | Qt::Key_Left));
    markerRightAction = item(view, nullptr, QKeySequence(Qt::SHIFT | Qt::Key_Right));
    // The keys' own actions, shared by the menu and the keyboard.
    const std::pair<QAction*, int> keys[] = {
        {panLeftAction, Qt::Key_Left},     {panRightAction, Qt::Key_Right}, {pageLeftAction, Qt::Key_PageUp},
        {pageRightAction, Qt::Key_PageDown}, {homeAction, Qt::Key_Home},    {endAction, Qt::Key_End},
        {swapMarkerAction, Qt::Key_M}};
    for (auto [a, key] : keys)
        connect(a, &QAction::triggered, this, [this, key = key] {
            QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
            keyPressEvent(&e);
        });
    connect(markerLeftAction, &QAction::triggered, this, [this] { MoveSelectedMarker(-1); });
    connect(markerRightAction, &QAction::triggered, this, [this] { MoveSelectedMarker(1); });

    busToggleAction = item(traceMenu, &WaveformView::busToggleClicked);
    renameChannelAction = item(traceMenu, &WaveformView::renameChannelClicked);
    countsSeparator = traceMenu->addSeparator();
    risingEdgesAction = item(traceMenu, nullptr);
    fallingEdgesAction = item(traceMenu, nullptr);
    frequencyAction = item(traceMenu, nullptr);
    periodAction = item(traceMenu, nullptr);
    dutyAction = item(traceMenu, nullptr);
    highPulseAction = item(traceMenu, nullptr);
    lowPulseAction = item(traceMenu, nullptr);
    traceMenu->addSeparator();
    QMenu* backup = new QMenu(traceMenu);
    backupMenuAction = traceMenu->addMenu(backup);
    backupGroupAAction = item(backup, &WaveformView::backupGroupAClicked);
    loadFileAction = item(traceMenu, &WaveformView::loadFileClicked);
    saveFileAction = item(traceMenu, &WaveformView::saveFileClicked);
    exportVcdAction = item(traceMenu, &WaveformView::exportVcdClicked);
    exportVcdVectorsAction = item(traceMenu, nullptr);
    connect(exportVcdVectorsAction, &QAction::triggered, this, [this] { exportVcd(true); });
    exportSigrokAction = item(traceMenu, &WaveformView::exportSigrokClicked);
    exportCsvAction = item(traceMenu, &WaveformView::exportCsvClicked);
    exportPngAction = item(traceMenu, &WaveformView::exportPngClicked);
    QMenu* open = new QMenu(traceMenu);
    openWaveMenuAction = traceMenu->addMenu(open);
    openWaveMainAction = item(open, nullptr);
    openWaveBackupAction = item(open, nullptr);
    connect(openWaveMainAction, &QAction::triggered, this, [this] { openWaveClicked(0); });
    connect(openWaveBackupAction, &QAction::triggered, this, [this] { openWaveClicked(1); });
}

// ---- start state and layout -------------------------------------------------------------------

void WaveformView::resetView()
{
    FFirstSample = 0;
    FVOffset = 0;
    FNameWidth = 88;
    FWholeSavedZoom = NotInWholeView;
    const int picW = std::max(1, width() - VBar->width() - 1);
    setZoom(ZoomPositionFitting((picW - 8 - FNameWidth) / 32768.0));
    const uint32_t colours[3] = {0x0000FF, 0x008000, 0xFF0000};
    for (int i = 0; i < 3; ++i) {
        FMarkers[i] = LAMarker{};
        FMarkers[i].Colour = colours[i];
    }
    if (sampleRateBox->currentIndex() < 0 || sampleRateBox->currentIndex() >= RateItemCount)
        sampleRateBox->setCurrentIndex(DefaultRateItem);
    followSelectorIfUntimed();
    layoutView();
}

void WaveformView::setZoom(int position)
{
    ZoomPosition = std::clamp(position, 0, ZoomPositions - 1);
    FScale = ZoomScales[ZoomPosition];
    ZoomCode = ZoomCodes[ZoomPosition];
}

void WaveformView::layoutView()
{
    const int cw = width(), ch = height();
    const int vbw = VBar->width();
    const int hbh = HBar->height();
    toolStrip->move(0, ch - ToolBarHeight);
    const QSize pic(std::max(1, cw - vbw - 1), std::max(1, ch - ToolBarHeight - 1));
    if (FPicture.size() != pic) {
        FPicture = QImage(pic, QImage::Format_RGB32);
        // One list entry per step and three points per entry, for this width.
        const size_t entries = size_t(StepListSize(pic.width(), 1));
        FSteps.reserve(entries);
        FPoints.reserve(4 * entries + 1);
        FQPoints.reserve(4 * entries + 1);
        FLines.reserve(6 * entries);
        FQLines.reserve(6 * entries);
        FTexts.reserve(entries);
    }
    VBar->setGeometry(cw - vbw, 0, vbw, pic.height());
    VBar->SetParams(VBar->Position(), 0, 1000,
                    int32_t(RoundEven(double(pic.height()) * pic.height() / 1000.0)));
    const int tw = toolStrip->width();
    HBar->setGeometry(tw + 1, ch - ToolBarHeight, std::max(1, cw - tw - vbw), hbh);
    updateHBarPage();
    FOverviewRect = QRect(HBar->x() + 15, HBar->y() + hbh + 3, std::max(0, HBar->width() - 30),
                          std::max(0, ToolBarHeight - hbh - 6));
    if (FOverview.size() != FOverviewRect.size())
        FOverview = FOverviewRect.isEmpty() ? QImage() : QImage(FOverviewRect.size(), QImage::Format_RGB32);
    syncFirstSample();
    redrawPicture();
}

// The page is the samples that fit the plot, so the bar reaches the last sample at any width.
void WaveformView::updateHBarPage()
{
    FGridCols = std::max(0, (FPicture.width() - FNameWidth - 8) / 10);
    FGridRows = std::max(0, (PictureHeight() - 28) / 10);
    HBar->SetParams(HBar->Position(), 0, HBarMax, VisibleSamples(plotWidth(), FScale));
}

// The bar may have limited a position without reporting it (an unchanged position fires
// nothing), so the first sample is always read back from it.
void WaveformView::syncFirstSample()
{
    if (FFirstSample == HBar->Position())
        return;
    FFirstSample = HBar->Position();
    FMarkers[1].Pos = SampleAtX(FMarkers[1].X, StepW(), FScale, FFirstSample);
}

void WaveformView::ScrollToSample(int32_t first)
{
    HBar->SetPosition(first);
    syncFirstSample();
}

void WaveformView::resizeEvent(QResizeEvent*) { layoutView(); }

int WaveformView::RateIndex() const { return CaptureRateIndex(capture_); }

void WaveformView::followSelectorIfUntimed()
{
    if (!capture_.settings[0].known)
        capture_.settings[0].rateCode = RateTable[NormaliseRateIndex(sampleRateBox->currentIndex())].code;
}

// ---- painting ---------------------------------------------------------------------------------

void WaveformView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.drawImage(0, 0, FPicture);
    if (!FOverview.isNull())
        p.drawImage(FOverviewRect.topLeft(), FOverview);
}

void WaveformView::redrawPicture()
{
    if (FPicture.isNull())
        return;
    decoders_->noteCapture();
    const int w = FPicture.width(), fullH = FPicture.height();
    FGridCols = std::max(0, (w - FNameWidth - 8) / 10);
    FGridRows = std::max(0, (PictureHeight() - 28) / 10);
    QPainter p(&FPicture);
    p.setFont(font());
    p.fillRect(FPicture.rect(), QColor(0xC0, 0xC0, 0xC0));
    p.setPen(Qt::black);
    p.drawRect(0, 0, w - 1, fullH - 1);
    p.setPen(Qt::white);
    p.drawRect(1, 1, w - 3, fullH - 3);
    drawRuler(p);
    // Everything below the ruler is drawn, and hit, in coordinates that start under it.
    p.translate(0, RulerHeight);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // The plot frame, (FNameWidth-1, 19) to (w-8, rows*10+21) exclusive.
    p.drawRect(FNameWidth - 1, 19, (w - 8) - (FNameWidth - 1) - 1, FGridRows * 10 + 1);

    updateMarkers();
    if (FOverview.isNull()) {
        QImage dummy(1, 1, QImage::Format_RGB32);
        QPainter o(&dummy);
        DrawMarks(p, o);
    } else {
        QPainter o(&FOverview);
        DrawMarks(p, o);
    }
    DrawTraces(p);
    // Rows added under the traces (decoder rows) draw here, from traceClip()'s bottom.
    p.end();
    fitReadouts();
    update();
}

// Markers anchored to samples (M0, trigger) follow their samples; M1 keeps its pixel. Outside a
// drag, all snap to the step grid.
void WaveformView::updateMarkers()
{
    const int sw = StepW();
    for (int i = 0; i < 3; ++i) {
        LAMarker& m = FMarkers[i];
        if (i != 1) {
            m.Visible = SampleInView(m.Pos, FFirstSample, FGridCols, FScale);
            if (m.Visible && !FMarkerDrag)
                m.X = XOfSample(m.Pos, sw, FScale, FFirstSample);
        } else {
            m.Visible = true;
        }
        if (m.Visible && !FMarkerDrag) {
            m.X = SnapToStep(m.X, sw);
            m.Pos = SampleAtX(m.X, sw, FScale, FFirstSample);
        }
        const int px = m.X + FNameWidth;
        m.TagLeft = px - 10;
        m.TagTop = 5;
        m.TagRight = px + 10;
        m.TagBottom = 20;
    }
    staggerTags();
}

// Tags that would overlap are set side by side, keeping their order along the time axis; a tag
// moved off its line is joined to it by a short leader. They stay inside the plot's width.
void WaveformView::staggerTags()
{
    int order[3] = {2, 0, 1}; // ties: the trigger first, then M0, M1
    std::stable_sort(order, order + 3, [this](int a, int b) { return FMarkers[a].X < FMarkers[b].X; });
    const int lo = FNameWidth - 10, hi = FNameWidth + plotWidth() + 10;
    int right = lo - 1;
    for (int i : order) {
        LAMarker& m = FMarkers[i];
        if (!m.Visible)
            continue;
        const int left = std::max(m.X + FNameWidth - 10, right + 1);
        m.TagLeft = left;
        m.TagRight = left + 20;
        right = m.TagRight;
    }
    // Pushed past the right end: set them back leftwards from there.
    int limit = hi + 1;
    for (int k = 2; k >= 0; --k) {
        LAMarker& m = FMarkers[order[k]];
        if (!m.Visible)
            continue;
        if (m.TagRight >= limit) {
            m.TagRight = limit - 1;
            m.TagLeft = m.TagRight - 20;
        }
        limit = m.TagLeft;
    }
}

void WaveformView::DrawMarks(QPainter& p, QPainter& o)
{
    const int ow = FOverview.width(), oh = FOverview.height();
    if (!FOverview.isNull()) {
        o.fillRect(FOverview.rect(), QColor(0xC0, 0xC0, 0xC0));
        o.setPen(Qt::black);
        o.drawRect(0, 0, ow - 1, oh - 1);
        o.setPen(Qt::white);
        o.drawRect(1, 1, ow - 3, oh - 3);
    }
    static const char* const tags[3] = {"M0", "M1", "Trg"};
    for (int i = 0; i < 3; ++i) {
        const LAMarker& m = FMarkers[i];
        const QColor c = Bgr(m.Colour);
        if (m.Visible) {
            const int px = m.X + FNameWidth;
            const int mid = (m.TagLeft + m.TagRight) / 2;
            p.setPen(c);
            p.drawRect(m.TagLeft, 5, 19, 14);
            p.drawLine(px, 20, px, FGridRows * 10 + 19);
            if (mid != px)
                p.drawLine(mid, 19, px, 22);
            p.drawText(QPoint(mid - (i == 2 ? 9 : 8), 6 + p.fontMetrics().ascent()),
                       QString::fromLatin1(tags[i]));
        }
        if (!FOverview.isNull()) {
            o.setPen(c);
            const int x = OverviewX(m.Pos, ow);
            o.drawLine(x, 2, x, std::min(19, oh - 1));
        }
    }
}

void WaveformView::DrawTraces(QPainter& p)
{
    p.save();
    p.setClipRect(traceClip());
    int32_t y0 = 25;
    for (int g = 0; g < 2; ++g) {
        capture_.groups[g].RowTop = y0;
        if (capture_.groups[g].Bus) {
            drawBusRow(p, g);
            y0 += 25;
        } else {
            drawChannelRows(p, g);
            y0 += 165;
        }
    }
    // The decoders' rows follow the traces and scroll with them.
    // The rows view hit-tests in widget coordinates, so it is placed and draws in them.
    p.translate(0, -RulerHeight);
    decoders_->paintRows(p, {y0 + 8 + FVOffset + RulerHeight, 10, FNameWidth, traceClip().translated(0, RulerHeight),
                             {StepW(), FScale, FFirstSample, plotWidth()}});
    p.translate(0, RulerHeight);
    p.restore();
    m1Label->setText(QStringLiteral("M1: ") + TimeOfSample(FMarkers[1].Pos));
    m0Label->setText(QStringLiteral("M0: ") + TimeOfSample(FMarkers[0].Pos));
    markerSpanLabel->setText(QStringLiteral("dM: ") + DurationText(int64_t(FMarkers[1].Pos) - FMarkers[0].Pos));
}

QRect WaveformView::traceClip() const { return QRect(3, 20, FNameWidth + plotWidth() - 3, FGridRows * 10); }

QString WaveformView::TimeOfSample(int64_t sample) const
{
    return DurationText(sample - FMarkers[2].Pos);
}

QString WaveformView::DurationText(int64_t samples) const
{
    return QString::fromStdString(TimeText(samples * CapturePeriodNs(capture_)));
}

// The read-outs grow to their text (never shrink, so they do not jitter while a marker moves);
// the tool strip and the bar beside it follow.
void WaveformView::fitReadouts()
{
    QLabel* panels[3] = {m0Label, m1Label, markerSpanLabel};
    int x = 2;
    bool grew = false;
    for (QLabel* l : panels) {
        const int need = l->fontMetrics().horizontalAdvance(l->text()) + 2 * l->frameWidth() + 6;
        int w = l->width();
        if (need > w) {
            w = need;
            grew = true;
        }
        l->setGeometry(x, 25, w, 20);
        x += w + 1;
    }
    if (!grew)
        return;
    toolStrip->resize(std::max(ToolBarWidth, x), ToolBarHeight);
    if (!FLayingOut) {
        FLayingOut = true;
        layoutView();
        FLayingOut = false;
    }
}

// ---- the time ruler ---------------------------------------------------------------------------

// Ticks and labels above the plot, in time from the trigger. The step is the first of 1-2-5
// that leaves room for the widest label, so labels never meet at any zoom or width.
void WaveformView::drawRuler(QPainter& p)
{
    FRulerLabels.clear();
    const int x0 = FNameWidth, pw = plotWidth();
    if (pw <= 0)
        return;
    const int64_t period = CapturePeriodNs(capture_);
    const int sw = StepW();
    const double pxPerSample = sw > 1 ? double(sw) : 1.0 / SamplesPerPixel(FScale);
    const double nsPerPx = double(period) / pxPerSample;
    const int64_t trigger = FMarkers[2].Pos;
    const int64_t firstNs = (int64_t(FFirstSample) - trigger) * period;
    const int64_t lastNs = firstNs + int64_t(pw * nsPerPx);
    const QFontMetrics fm = p.fontMetrics();
    // Widest label at a first guess of the step, then the step that fits it.
    int64_t step = RulerStepNs(nsPerPx, 60);
    RulerFormat f;
    for (int pass = 0; pass < 3; ++pass) {
        f = RulerFormatFor(step, std::max(std::llabs(firstNs), std::llabs(lastNs)));
        const int widest = std::max(fm.horizontalAdvance(QString::fromStdString(TimeLabel(firstNs, f.unit, f.decimals + 1))),
                                    fm.horizontalAdvance(QString::fromStdString(TimeLabel(lastNs, f.unit, f.decimals + 1))));
        const int64_t wanted = RulerStepNs(nsPerPx, widest + 12);
        if (wanted == step)
            break;
        step = wanted;
    }
    p.save();
    p.setClipRect(QRect(x0 - 1, 2, pw + 2, RulerHeight - 2));
    p.setPen(Qt::black);
    const int base = RulerHeight - 1;
    p.drawLine(x0, base, x0 + pw, base);
    // Five minor ticks a step where they are at least 4 pixels apart.
    const bool minor = step / 5 >= 1 && double(step) / 5 / nsPerPx >= 4;
    const int64_t tickNs = minor ? step / 5 : step;
    const int64_t start = (firstNs >= 0 ? (firstNs + tickNs - 1) / tickNs : -((-firstNs) / tickNs)) * tickNs;
    auto tickX = [&](int64_t t) { return x0 + int(std::lround(double(t - firstNs) / nsPerPx)); };
    // Labels first, so the minor ticks can stay out of the text.
    for (int64_t t = start; t <= lastNs; t += tickNs) {
        if (t % step != 0)
            continue;
        const QString text = QString::fromStdString(TimeLabel(t, f.unit, f.decimals));
        const int tw = fm.horizontalAdvance(text);
        // Just right of its tick, so the tick never runs through the text; a label that would
        // leave the plot or meet its neighbour is left out.
        const int lx = tickX(t) + 3;
        if (lx < x0 || lx + tw > x0 + pw)
            continue;
        if (!FRulerLabels.empty() && lx <= FRulerLabels.back().x + FRulerLabels.back().width + 3)
            continue;
        p.drawText(QPoint(lx, 2 + fm.ascent()), text);
        FRulerLabels.push_back({lx, tw, text});
    }
    size_t next = 0; // first label not yet left behind
    for (int64_t t = start; t <= lastNs; t += tickNs) {
        const int x = tickX(t);
        const bool major = t % step == 0;
        while (next < FRulerLabels.size() && FRulerLabels[next].x + FRulerLabels[next].width < x)
            ++next;
        if (!major && next < FRulerLabels.size() && x >= FRulerLabels[next].x - 1)
            continue;
        p.drawLine(x, base, x, base - (major ? 6 : 3));
    }
    p.restore();
}

void WaveformView::drawBusRow(QPainter& p, int g)
{
    const int y = capture_.groups[g].RowTop + 20 + FVOffset;
    const SamplePage page = Page(capture_, g);
    BuildBusSteps(page, ZoomCode, FPicture.width(), FFirstSample, FSteps);
    const int cw = BusCellWidth(ZoomCode);
    const QColor colour = Bgr(uint32_t(GroupColour(capture_, g)));
    p.setPen(QPen(colour, 1));
    BusTraceLines(FSteps, cw, FNameWidth, y, FLines);
    FQLines.clear();
    for (const TraceLine& l : FLines)
        FQLines.emplace_back(l.a.x, l.a.y, l.b.x, l.b.y);
    p.drawLines(FQLines.data(), int(FQLines.size()));

    const QFontMetrics fm = p.fontMetrics();
    const int tw = fm.horizontalAdvance(QStringLiteral("EE"));
    const int th = fm.height();
    BusTextPlaces(FSteps, cw, FNameWidth, tw, FTexts);
    for (const BusText& t : FTexts)
        p.drawText(QPoint(t.x, y - th + fm.ascent()), Hex2(t.value));

    bool noData;
    const QString label = GroupName(capture_, g) + QStringLiteral(": ") + Hex2(page.read(FMarkers[1].Pos, noData));
    p.save();
    p.setClipRect(QRect(10, y - 14, FNameWidth - 1 - 10, th), Qt::IntersectClip);
    p.drawText(QPoint(10, y - 14 + fm.ascent()), label);
    p.restore();
}

void WaveformView::drawChannelRows(QPainter& p, int g)
{
    const SamplePage page = Page(capture_, g);
    const int sw = StepW();
    const QFontMetrics fm = p.fontMetrics();
    const int th = fm.height();
    bool noData;
    const uint8_t atM1 = page.read(FMarkers[1].Pos, noData);
    for (int ch = 7; ch >= 0; --ch) {
        const int y = capture_.groups[g].RowTop + 20 + (7 - ch) * 20 + FVOffset;
        BuildChannelSteps(page, ch, ZoomCode, FPicture.width(), FFirstSample, FSteps);
        const QColor colour = Bgr(uint32_t(ChannelColour(capture_, g, ch)));
        p.setPen(QPen(colour, 1));
        ChannelTracePoints(FSteps, sw, FNameWidth, y, FPoints);
        // Straight into the picture, which has the ruler above: picture coordinates.
        FQPoints.clear();
        for (const TracePoint& pt : FPoints)
            FQPoints.emplace_back(pt.x, pt.y + RulerHeight);
        if (!PlotRectilinearPolyline(FPicture, traceClip().translated(0, RulerHeight), FQPoints.data(),
                                     int(FQPoints.size()), colour.rgb())) {
            for (QPoint& q : FQPoints)
                q.ry() -= RulerHeight;
            p.drawPolyline(FQPoints.data(), int(FQPoints.size()));
        }

        const QString label = ChannelName(capture_, g, ch) + ((atM1 >> ch & 1) ? QStringLiteral(": 1") : QStringLiteral(": 0"));
        p.save();
        p.setClipRect(QRect(10, y - 14, FNameWidth - 1 - 10, th), Qt::IntersectClip);
        p.drawText(QPoint(10, y - 14 + fm.ascent()), label);
        p.restore();
    }
}

// ---- mouse ------------------------------------------------------------------------------------

void WaveformView::xorRubberBand()
{
    QPainter p(&FPicture);
    p.translate(0, RulerHeight);
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QColor(0xFF, 0, 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(RubberX0, RubberY0), QPoint(RubberX1, RubberY1)).normalized());
}

void WaveformView::mousePressEvent(QMouseEvent* e)
{
    FMarkerDrag = false;
    if (e->button() != Qt::LeftButton || e->buttons() != Qt::LeftButton ||
        e->modifiers() != Qt::NoModifier)
        return;
    const int x = e->position().toPoint().x(), y = e->position().toPoint().y() - RulerHeight;
    FLastX = x;
    FLastY = y;
    if (std::abs(x - FNameWidth) < 2 && y > 20) {
        FDividerDrag = true;
        return;
    }
    if (FNameWidth < x && x < PictureWidth() - 8 && 20 < y && y < PictureHeight() - 8) {
        RubberX0 = RubberX1 = x;
        RubberY0 = RubberY1 = y;
        xorRubberBand();
        FRubberBand = true;
        update();
        return;
    }
    for (int i : {1, 0}) {
        const LAMarker& m = FMarkers[i];
        if (m.Visible && m.TagTop < y && y < m.TagBottom && m.TagLeft < x && x < m.TagRight) {
            FMarkerDrag = true;
            FDragIndex = i;
            FSelectedMarker = i;
            return;
        }
    }
}

void WaveformView::mouseMoveEvent(QMouseEvent* e)
{
    const int x = e->position().toPoint().x(), y = e->position().toPoint().y() - RulerHeight;
    const int dx = x - FLastX;
    setCursor(std::abs(x - FNameWidth) < 2 && y > 20 ? Qt::SplitHCursor : Qt::ArrowCursor);
    if (e->buttons() == Qt::NoButton)
        showHover(x, y, e->globalPosition().toPoint());
    if (e->buttons() == Qt::LeftButton && e->modifiers() == Qt::NoModifier) {
        if (FDividerDrag) {
            FNameWidth = std::clamp(FNameWidth + dx, 20, 100);
            // The plot's width changed, and with it the samples a page holds.
            layoutView();
        } else if (FMarkerDrag) {
            LAMarker& m = FMarkers[FDragIndex];
            m.X = std::clamp(m.X + dx, 0, FGridCols * 10);
            m.Pos = SampleAtX(m.X, StepW(), FScale, FFirstSample);
            redrawPicture();
        } else if (FRubberBand && FNameWidth < x && x < PictureWidth() - 8 && 20 < y &&
                   y < PictureHeight() - 8) {
            xorRubberBand();
            RubberX1 = x;
            RubberY1 = y;
            xorRubberBand();
            update();
        }
    }
    FLastX = x;
    FLastY = y;
}

void WaveformView::mouseReleaseEvent(QMouseEvent*)
{
    if (FMarkerDrag) {
        FMarkerDrag = false;
        redrawPicture();
    }
    FDividerDrag = false;
    if (!FRubberBand)
        return;
    if (std::abs(RubberX0 - RubberX1) > 5) {
        const int v = PictureWidth() - 8 - FNameWidth;
        double scale = FScale;
        int32_t first = FFirstSample;
        if (RubberX0 < RubberX1) {
            const int sw = StepW();
            if (sw > 1)
                first += (RubberX0 - FNameWidth) / sw;
            else
                first += SamplesPerPixel(FScale) * (RubberX0 - FNameWidth);
            scale = scale * v / (RubberX1 - RubberX0);
        } else {
            scale = scale / v * (RubberX0 - RubberX1);
        }
        setZoom(ZoomPositionCovering(scale));
        FFirstSample = first;
    }
    FRubberBand = false;
    // The page for the new zoom first, then the position, read back from the bar.
    updateHBarPage();
    const int32_t wanted = FFirstSample;
    FFirstSample = HBar->Position();
    ScrollToSample(wanted);
    FMarkers[1].Pos = SampleAtX(FMarkers[1].X, StepW(), FScale, FFirstSample);
    layoutView();
}

void WaveformView::mouseDoubleClickEvent(QMouseEvent* e)
{
    FLastX = e->position().toPoint().x();
    FLastY = e->position().toPoint().y() - RulerHeight;
    viewDoubleClicked();
}

void WaveformView::viewDoubleClicked()
{
    for (int g = 0; g < 2; ++g) {
        LAGroup& grp = capture_.groups[g];
        const int top = grp.RowTop + 6 + FVOffset;
        if (3 < FLastX && FLastX < FNameWidth && top < FLastY && FLastY < top + grp.RowHeight) {
            grp.Bus = grp.Bus ? 0 : 1;
            grp.RowHeight = ComputeRowHeight(grp.RowUnit, grp.Bus);
            redrawPicture();
            return;
        }
    }
}

void WaveformView::contextMenuEvent(QContextMenuEvent* e)
{
    FLastX = e->pos().x();
    FLastY = e->pos().y() - RulerHeight;
    prepareTraceMenu();
    traceMenu->popup(e->globalPos());
}

// ---- scrolling and zoom -----------------------------------------------------------------------

void WaveformView::horizontalScrolled()
{
    FFirstSample = HBar->Position();
    FMarkers[1].Pos = SampleAtX(FMarkers[1].X, StepW(), FScale, FFirstSample);
    redrawPicture();
}

void WaveformView::verticalScrolled()
{
    FVOffset = -VBar->Position();
    redrawPicture();
}

void WaveformView::zoomInClicked()
{
    if (ZoomPosition < ZoomPositions - 1)
        setZoom(ZoomPosition + 1);
    layoutView();
}

void WaveformView::zoomOutClicked()
{
    if (ZoomPosition > 0)
        setZoom(ZoomPosition - 1);
    layoutView();
}

void WaveformView::wholeViewClicked()
{
    if (FWholeSavedZoom == NotInWholeView) {
        FWholeSavedZoom = ZoomPosition;
        FWholeSavedFirst = FFirstSample;
        FFirstSample = 0;
        HBar->SetPosition(0);
        setZoom(ZoomPositionFitting((PictureWidth() - 8 - FNameWidth) / 32768.0));
        FMarkers[1].X = int(RoundEven(FMarkers[1].Pos * FScale));
    } else {
        // Every saved step comes back, the first and the last included.
        setZoom(FWholeSavedZoom);
        FWholeSavedZoom = NotInWholeView;
        updateHBarPage();
        ScrollToSample(FWholeSavedFirst);
    }
    layoutView();
}

void WaveformView::ZoomAbout(int position, int anchorX)
{
    position = std::clamp(position, 0, ZoomPositions - 1);
    anchorX = std::clamp(anchorX, 0, std::max(0, plotWidth()));
    const int32_t sample = SampleAtX(anchorX, StepW(), FScale, FFirstSample);
    setZoom(position);
    const int32_t offset = SampleAtX(anchorX, StepW(), FScale, 0);
    updateHBarPage();
    ScrollToSample(std::max<int32_t>(0, sample - offset));
    FMarkers[1].Pos = SampleAtX(FMarkers[1].X, StepW(), FScale, FFirstSample);
    layoutView();
}

// The capture normalises the pattern and the rate item, sets the bytes for the capture thread
// and starts unless a capture is running; the tool bar shows what it took.
void WaveformView::startCaptureClicked()
{
    QString text = TrigEdit->text();
    int rate = sampleRateBox->currentIndex();
    StartLACapture(link_, capture_, *waitDialog_, text, rate);
    TrigEdit->setText(text);
    if (sampleRateBox->currentIndex() != rate)
        sampleRateBox->setCurrentIndex(rate);
    if (OnStartCapture)
        OnStartCapture();
}

// ---- keyboard ---------------------------------------------------------------------------------

void WaveformView::MoveSelectedMarker(int direction)
{
    const int sw = StepW();
    LAMarker& m = FMarkers[FSelectedMarker];
    if (FSelectedMarker == 0) {
        // One sample where a sample has pixels of its own, else one pixel's worth.
        const int32_t step = sw > 1 ? 1 : SamplesPerPixel(FScale);
        const int32_t pos = std::clamp<int32_t>(m.Pos + direction * step, 0, HBarMax - 1);
        const int32_t visible = VisibleSamples(plotWidth(), FScale);
        if (pos < FFirstSample)
            ScrollToSample(pos);
        else if (pos >= FFirstSample + visible)
            ScrollToSample(pos - visible + 1);
        m.Pos = pos;
    } else {
        const int px = m.X + direction * sw;
        if (px < 0 || px > plotWidth()) {
            const int32_t step = sw > 1 ? 1 : SamplesPerPixel(FScale);
            ScrollToSample(FFirstSample + direction * step);
        } else {
            m.X = px;
        }
        m.Pos = SampleAtX(m.X, sw, FScale, FFirstSample);
    }
    redrawPicture();
}

void WaveformView::keyPressEvent(QKeyEvent* e)
{
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const int32_t tenPixels = std::max<int32_t>(1, VisibleSamples(10, FScale));
    switch (e->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: zoomInClicked(); break;
    case Qt::Key_Minus: zoomOutClicked(); break;
    case Qt::Key_F: wholeViewClicked(); break;
    case Qt::Key_Left:
        if (shift)
            MoveSelectedMarker(-1);
        else
            ScrollToSample(FFirstSample - tenPixels);
        break;
    case Qt::Key_Right:
        if (shift)
            MoveSelectedMarker(1);
        else
            ScrollToSample(FFirstSample + tenPixels);
        break;
    case Qt::Key_PageUp: ScrollToSample(FFirstSample - HBar->PageSize()); break;
    case Qt::Key_PageDown: ScrollToSample(FFirstSample + HBar->PageSize()); break;
    case Qt::Key_Home: ScrollToSample(0); break;
    case Qt::Key_End: ScrollToSample(HBarMax); break;
    case Qt::Key_Up: VBar->ScrollMessage(scLineUp); break;
    case Qt::Key_Down: VBar->ScrollMessage(scLineDown); break;
    case Qt::Key_T: goToTriggerClicked(); break;
    case Qt::Key_0: goToM0Clicked(); break;
    case Qt::Key_1: goToM1Clicked(); break;
    case Qt::Key_M:
        FSelectedMarker = 1 - FSelectedMarker;
        break;
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}

void WaveformView::wheelEvent(QWheelEvent* e)
{
    const QPoint d = e->angleDelta();
    const int notches = (std::abs(d.y()) >= std::abs(d.x()) ? d.y() : d.x()) / 120;
    if (notches == 0)
        return;
    if (e->modifiers() & Qt::ControlModifier) {
        ZoomAbout(ZoomPosition + notches, int(e->position().x()) - FNameWidth);
    } else if (e->modifiers() & Qt::ShiftModifier) {
        for (int i = 0; i < std::abs(notches); ++i)
            VBar->ScrollMessage(notches > 0 ? scLineUp : scLineDown);
    } else {
        const int32_t step = std::max<int32_t>(1, VisibleSamples(30, FScale));
        ScrollToSample(FFirstSample - notches * step);
    }
    e->accept();
}

// ---- pop-up menu ------------------------------------------------------------------------------

QString WaveformView::CaptureInfoText() const
{
    QString text = QStringLiteral("采样率 ") + QString::fromStdString(RateText(CapturePeriodNs(capture_)));
    const GroupSettings& s = capture_.settings[0];
    if (!s.known)
        return text + QStringLiteral(" · 未记录采样设置");
    text += QStringLiteral(" · 触发 ") + QString::fromLatin1(s.triggerText);
    if (s.takenAt != 0)
        text += QStringLiteral(" · ") +
                QDateTime::fromSecsSinceEpoch(s.takenAt).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return text;
}

void WaveformView::showHover(int x, int y, QPoint global)
{
    if (!(FNameWidth <= x && x <= FNameWidth + plotWidth() && 20 < y && y < PictureHeight() - 8)) {
        if (!hoverText.isEmpty())
            QToolTip::hideText();
        hoverText.clear();
        return;
    }
    const int32_t sample = SampleAtX(x - FNameWidth, StepW(), FScale, FFirstSample);
    bool noData;
    const uint8_t v = Page(capture_, 0).read(sample, noData);
    QString levels;
    for (int ch = 7; ch >= 0; --ch) {
        levels += noData ? QLatin1Char('-') : QLatin1Char((v >> ch & 1) ? '1' : '0');
        if (ch == 4)
            levels += QLatin1Char(' ');
    }
    hoverText = TimeOfSample(sample) + QStringLiteral("   ") + GroupName(capture_, 0) +
                QStringLiteral(" 7..0: ") + levels;
    QToolTip::showText(global + QPoint(14, 18), hoverText, this);
}

void WaveformView::prepareTraceMenu()
{
    captureInfoAction->setText(CaptureInfoText());
    for (QAction* a : {busToggleAction, renameChannelAction, risingEdgesAction, fallingEdgesAction, frequencyAction,
                       periodAction, dutyAction, highPulseAction, lowPulseAction, countsSeparator})
        a->setVisible(false);
    PopupGroup = -1;
    for (int g = 0; g < 2; ++g) {
        const LAGroup& grp = capture_.groups[g];
        const int top = grp.RowTop + 8 + FVOffset;
        if (!(0 < FLastX && FLastX < PictureWidth() - 8 && top < FLastY && FLastY < top + grp.RowHeight))
            continue;
        PopupGroup = g;
        if (grp.Bus) {
            busToggleAction->setText(QStringLiteral("展开: ") + GroupName(capture_, g));
            busToggleAction->setVisible(true);
            break;
        }
        busToggleAction->setText(QStringLiteral("收缩: ") + GroupName(capture_, g));
        busToggleAction->setVisible(true);
        const int band = grp.RowHeight / 8;
        int d = 0;
        for (int k = 0; k < 8; ++k)
            if (top + k * band < FLastY && FLastY < top + (k + 1) * band)
                d = k;
        const int channel = 7 - d;
        SelGroup = g;
        SelChannel = channel;
        const QString name = ChannelName(capture_, g, channel);
        if (g == 0) {
            renameChannelAction->setText(QStringLiteral("重命名: ") + ChannelName(capture_, 0, channel));
            renameChannelAction->setVisible(true);
        }
        if (FMarkers[0].Pos != FMarkers[1].Pos) {
            const int32_t lo = std::min(FMarkers[0].Pos, FMarkers[1].Pos);
            const int32_t hi = std::max(FMarkers[0].Pos, FMarkers[1].Pos);
            const ChannelReadings r = ReadChannel(capture_, g, channel, lo, hi);
            const QString tag = QStringLiteral(" <") + name + QStringLiteral(">: ");
            auto show = [&tag](QAction* a, const QString& what, const std::string& text) {
                a->setText(what + tag + QString::fromStdString(text));
                a->setVisible(!text.empty());
            };
            countsSeparator->setVisible(true);
            show(risingEdgesAction, QStringLiteral("上升沿"), std::to_string(r.counts.rising));
            show(fallingEdgesAction, QStringLiteral("下降沿"), std::to_string(r.counts.falling));
            show(frequencyAction, QStringLiteral("频率"), r.frequency);
            show(periodAction, QStringLiteral("周期"), r.period);
            show(dutyAction, QStringLiteral("占空比"), r.duty);
            show(highPulseAction, QStringLiteral("高电平脉宽"), r.highPulses);
            show(lowPulseAction, QStringLiteral("低电平脉宽"), r.lowPulses);
        }
        break;
    }
    setM0Action->setText(QStringLiteral("设置 M0"));
    goToMenuAction->setText(QStringLiteral("转到"));
    goToTriggerAction->setText(QStringLiteral("触发点"));
    goToM0Action->setText(QStringLiteral("M0"));
    goToM1Action->setText(QStringLiteral("M1"));
    backupMenuAction->setText(QStringLiteral("备份"));
    backupGroupAAction->setText(QStringLiteral("组 A: ") + GroupName(capture_, 0));
    loadFileAction->setText(QStringLiteral("调入波形文件"));
    saveFileAction->setText(QStringLiteral("保存波形文件"));
    exportVcdAction->setText(QStringLiteral("导出VCD..."));
    exportVcdVectorsAction->setText(QStringLiteral("导出VCD(另加8位总线)..."));
    exportSigrokAction->setText(QStringLiteral("导出sigrok会话(.sr)..."));
    exportCsvAction->setText(QStringLiteral("导出CSV..."));
    openWaveMenuAction->setText(QStringLiteral("打开VCD/sigrok文件"));
    openWaveMainAction->setText(QStringLiteral("到主组: ") + GroupName(capture_, 0) + QStringLiteral("..."));
    openWaveBackupAction->setText(QStringLiteral("到备份组: ") + GroupName(capture_, 1) + QStringLiteral("..."));
    exportPngAction->setText(QStringLiteral("导出PNG图片..."));
    zoomInAction->setText(QStringLiteral("放大"));
    zoomOutAction->setText(QStringLiteral("缩小"));
    wholeViewAction->setText(QStringLiteral("全景"));
    panLeftAction->setText(QStringLiteral("左移"));
    panRightAction->setText(QStringLiteral("右移"));
    pageLeftAction->setText(QStringLiteral("左移一页"));
    pageRightAction->setText(QStringLiteral("右移一页"));
    homeAction->setText(QStringLiteral("到开头"));
    endAction->setText(QStringLiteral("到结尾"));
    const QString sel = FSelectedMarker == 0 ? QStringLiteral("M0") : QStringLiteral("M1");
    swapMarkerAction->setText(QStringLiteral("改选 ") + (FSelectedMarker == 0 ? QStringLiteral("M1") : QStringLiteral("M0")));
    markerLeftAction->setText(sel + QStringLiteral(" 左移一个采样"));
    markerRightAction->setText(sel + QStringLiteral(" 右移一个采样"));
}

void WaveformView::setM0Clicked()
{
    if (FLastX < FNameWidth)
        return;
    FMarkers[0].Pos = int32_t(RoundEven((FLastX - FNameWidth) / FScale)) + FFirstSample;
    FSelectedMarker = 0;
    redrawPicture();
}

void WaveformView::goToTriggerClicked()
{
    ScrollToSample(FMarkers[2].Pos);
    redrawPicture();
}

void WaveformView::goToM0Clicked()
{
    ScrollToSample(FMarkers[0].Pos);
    redrawPicture();
}

// M1 keeps its pixel while the view moves, so jumping to it brings its sample to the left edge
// and the marker with it.
void WaveformView::goToM1Clicked()
{
    const int32_t pos = FMarkers[1].Pos;
    ScrollToSample(pos);
    FMarkers[1].X = std::clamp(XOfSample(pos, StepW(), FScale, FFirstSample), 0, plotWidth());
    FMarkers[1].Pos = SampleAtX(FMarkers[1].X, StepW(), FScale, FFirstSample);
    redrawPicture();
}

void WaveformView::busToggleClicked()
{
    if (PopupGroup < 0)
        return;
    LAGroup& grp = capture_.groups[PopupGroup];
    grp.Bus = grp.Bus ? 0 : 1;
    grp.RowHeight = ComputeRowHeight(grp.RowUnit, grp.Bus);
    redrawPicture();
}

void WaveformView::renameChannelClicked()
{
    RenameDialog& dlg = *renameDialog_;
    dlg.setWindowTitle(QStringLiteral("重命名: ") + ChannelName(capture_, SelGroup, SelChannel));
    dlg.okButton->setText(QStringLiteral("好"));
    dlg.Cancel->setText(QStringLiteral("取消"));
    dlg.promptLabel->setText(QStringLiteral("重命名"));
    dlg.nameEdit->setMaxBytes(LANameBytes);
    dlg.nameEdit->clear();
    if (prompts().execModal(dlg) == QDialog::Rejected)
        return;
    SetChannelName(capture_, SelGroup, SelChannel, dlg.nameEdit->text());
    redrawPicture();
}

void WaveformView::backupGroupAClicked()
{
    CopyGroupToBackup(capture_, 0);
    redrawPicture();
}

void WaveformView::loadFileClicked()
{
    const QString name = prompts().openFile(this, QStringLiteral("调入波形文件"), LAFilter, QString());
    if (name.isEmpty())
        return;
    QString why;
    if (!LoadLAFile(capture_, name, &why))
        prompts().message(MsgKind::Error, LAReadErrorText(name) + QStringLiteral("\n") + why);
    followSelectorIfUntimed();
    redrawPicture();
}

// The save dialog does not ask about replacing; this asks once, in the program's words.
QString WaveformView::askSaveName(const QString& title, const QString& filter)
{
    const QString name = prompts().saveFile(this, title, filter, QString(), false);
    if (name.isEmpty())
        return {};
    if (QFileInfo::exists(name) &&
        !prompts().confirm(QStringLiteral("文件已存在, 重写? ") + name))
        return {};
    return name;
}

void WaveformView::saveFileClicked()
{
    const QString name = askSaveName(QStringLiteral("保存波形文件"), LAFilter);
    if (name.isEmpty())
        return;
    // A save that did not reach the disk must not look like one that did.
    QString reason;
    if (!SaveLAFile(capture_, name, &reason))
        prompts().message(MsgKind::Error, SaveFailureText(QStringLiteral("写文件错:  ") + name, reason));
}

void WaveformView::exportVcdClicked() { exportVcd(false); }

namespace {

// Writes an export; a failure is reported with the system's reason.
void SaveExport(const QString& name, const uint8_t* data, size_t size)
{
    QString reason;
    if (!SaveWholeFile(name, data, size, &reason))
        prompts().message(MsgKind::Error, SaveFailureText(QStringLiteral("写文件错:  ") + name, reason));
}

} // namespace

// One 1-bit wire per channel; the 8-bit vectors only when asked for, because sigrok's VCD reader
// stops at the first one.
void WaveformView::exportVcd(bool vectors)
{
    const QString name = askSaveName(QStringLiteral("导出VCD"), QStringLiteral("VCD文件|*.vcd"));
    if (name.isEmpty())
        return;
    const std::string text = WriteVcd(ExportedGroups(capture_), Page(capture_, 0).count, RateIndex(), vectors);
    SaveExport(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void WaveformView::exportSigrokClicked()
{
    const QString name = askSaveName(QStringLiteral("导出sigrok会话"), QStringLiteral("sigrok会话|*.sr"));
    if (name.isEmpty())
        return;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!WriteSigrokSession(ExportedGroups(capture_), Page(capture_, 0).count, SamplePeriodNs(RateIndex()), bytes, error)) {
        prompts().message(MsgKind::Error,
                          SaveFailureText(QStringLiteral("写文件错:  ") + name, QString::fromStdString(error)));
        return;
    }
    SaveExport(name, bytes.data(), bytes.size());
}

void WaveformView::exportCsvClicked()
{
    const QString name = askSaveName(QStringLiteral("导出CSV"), QStringLiteral("CSV文件|*.csv"));
    if (name.isEmpty())
        return;
    const std::string text = WriteCaptureCsv(ExportedGroups(capture_)[0], Page(capture_, 0).count, CapturePeriodNs(capture_));
    SaveExport(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void WaveformView::openWaveClicked(int group)
{
    const QString name = prompts().openFile(this, QStringLiteral("打开VCD/sigrok文件"),
                                            QStringLiteral("VCD或sigrok会话|*.vcd;*.sr|*.*|*.*"), QString());
    if (name.isEmpty())
        return;
    QString why;
    if (!OpenWaveIntoGroup(capture_, group, name, SamplePeriodNs(RateIndex()), why)) {
        prompts().message(MsgKind::Error, LAReadErrorText(name) + QStringLiteral("\n") + why);
        return;
    }
    redrawPicture();
}

void WaveformView::exportPngClicked()
{
    const QString name = askSaveName(QStringLiteral("导出PNG图片"), QStringLiteral("PNG图片|*.png"));
    if (name.isEmpty())
        return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QString reason;
    if (!FPicture.save(&buffer, "PNG"))
        prompts().message(MsgKind::Error, QStringLiteral("写文件错:  ") + name);
    else if (!SaveWholeFile(name, reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), &reason))
        prompts().message(MsgKind::Error, SaveFailureText(QStringLiteral("写文件错:  ") + name, reason));
}
