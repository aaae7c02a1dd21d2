/*
 * Shows two groups of eight captured logic channels as waveform rows, drawn into the off-screen
 * image FPicture with a name column on the left and the plot to its right, plus a small overview
 * strip under the horizontal bar. Scroll bars, tool buttons, keys, the wheel and a rubber band set
 * the first shown sample FFirstSample and the zoom position, and each change ends in DrawBmpPaint,
 * which redraws the image and schedules a paint that copies it to the screen. Three markers sit in
 * FMarkers: M0 and the trigger are anchored to samples, while M1 keeps its pixel and has its
 * sample recomputed whenever the view moves. A context menu, built once and relabelled before each
 * showing, offers group collapse, channel renaming, edge counts, file load and save, and VCD or
 * PNG export.
 */
#include "analyser/oscl.h"
#include "analyser/trace_raster.h"

#include "analyser/Scroll32.h"
#include "analyser/la_file.h"
#include "analyser/trigger.h"
#include "analyser/sample_store.h"
#include "analyser/vcd.h"
#include "board/ChgName.h"
#include "board/gbk_name_edit.h"
#include "common/fonts.h"
#include "common/prompts.h"
#include "common/save_file.h"
#include "link/WaitLA.h"

#include <QBuffer>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

// The upload callback set in the constructor tests this for null, so a finished upload repaints
// nothing while it is unset.
TLAForm* LAForm = nullptr;

namespace {

// The tool bar is a fixed strip at the bottom left. The picture's height leaves it out, and the
// horizontal bar starts one pixel right of its width.
constexpr int ToolBarWidth = 257, ToolBarHeight = 45;
// Value held in FWholeSavedZoom while the full view is off; SpeedButton16Click tests it to choose
// between entering and leaving that view.
constexpr int32_t NotInWholeView = 65535;
// Upper end of the horizontal bar's range. End asks for it and lets the bar limit it, and
// MoveSelectedMarker keeps M0 below it.
constexpr int32_t HBarMax = 32768;
// One filter shared by the load dialog and the save dialog for wave files.
const QString LAFilter = QStringLiteral("波形文件|*.LA|*.*|*.*");

// Colours are stored with red in the low byte and blue in bits 16 to 23. For example, 0x0000FF
// gives red 255 and 0x008000 gives green 128.
QColor Bgr(uint32_t c) { return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }

SamplePage Page(int group)
{
    // Each group's samples start LAPageSize apart in LASamples, so group 1 begins at LASamples +
    // LAPageSize. The count is clamped to 0..LAPageSize, so a negative count gives an empty page
    // and a large one cannot reach past the group's page.
    return {LASamples + size_t(group) * LAPageSize, std::clamp<int32_t>(LASampleCount, 0, LAPageSize)};
}

// Two upper-case hex digits with zero padding, so 0x0A gives "0A".
QString Hex2(uint8_t v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper(); }

// Small tool bar pictures, drawn once.
QIcon Glyph(char kind)
{
    QPixmap pm(16, 16);
    // The fill clears the pixmap's content, which is not initialised, so only the strokes drawn
    // below show on the button.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // '>' gives a green triangle and 'W' a frame with a bar. Any other kind gives a magnifier with
    // a minus stroke, and '+' adds the vertical stroke.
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

// Builds the scroll bars, tool bar and menu first. FormCreate comes last because it reads VBar's
// width and LACLKS's index, and its FormResize places every child.
TLAForm::TLAForm(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("逻辑分析窗口"));
    setFont(SongFont(12));
    // Mouse tracking delivers moves without a pressed button, so the split cursor can appear over
    // the name divider.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole rectangle itself, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);

    VBar = new TScrollbar32(this);
    VBar->setObjectName(QStringLiteral("VBar"));
    VBar->SetKind(sbVertical);
    VBar->SetLargeChange(10);
    VBar->SetSmallChange(5);
    // Start values only: FormResize later re-ranges the bar to 0..1000 and keeps its position.
    VBar->SetParams(45, 0, 100, 1);
    VBar->setFocusPolicy(Qt::NoFocus);
    HBar = new TScrollbar32(this);
    HBar->setObjectName(QStringLiteral("HBar"));
    // The range and page of the horizontal bar are set in updateHBarPage, once the picture size is
    // known.
    HBar->SetLargeChange(100);
    HBar->setFocusPolicy(Qt::NoFocus);
    // Wired after the start values, so the rows start unshifted.
    VBar->OnChange = [this](TScrollbar32*) { VBarChange(); };
    HBar->OnChange = [this](TScrollbar32*) { HBarChange(); };

    buildToolBar();
    buildMenu();
    // A finished upload repaints the program's waveform window.
    CaptureView.DrawBmpPaint = [] {
        if (LAForm)
            LAForm->DrawBmpPaint();
    };
    resize(640, 480);
    FormCreate();
}

void TLAForm::buildToolBar()
{
    ToolBar1 = new QWidget(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->resize(ToolBarWidth, ToolBarHeight);
    // Makes a flat 25×25 button in the top row of the tool bar. It takes no focus, so the window
    // keeps the keys.
    auto button = [this](const char* name, int x, const QString& hint, char glyph) {
        auto* b = new QToolButton(ToolBar1);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, 0, 25, 25);
        b->setToolTip(hint);
        b->setIcon(Glyph(glyph));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    SpeedButton14 = button("SpeedButton14", 2, QStringLiteral("放大"), '+');
    SpeedButton15 = button("SpeedButton15", 26, QStringLiteral("缩小"), '-');
    SpeedButton16 = button("SpeedButton16", 50, QStringLiteral("全景"), 'W');
    // The capture button stands apart from the three zoom buttons at x 2, 26 and 50.
    SpeedButton13 = button("SpeedButton13", 88, QString::fromUtf8(StartCaptureHint), '>');
    connect(SpeedButton14, &QToolButton::clicked, this, [this] { SpeedButton14Click(); });
    connect(SpeedButton15, &QToolButton::clicked, this, [this] { SpeedButton15Click(); });
    connect(SpeedButton16, &QToolButton::clicked, this, [this] { SpeedButton16Click(); });
    connect(SpeedButton13, &QToolButton::clicked, this, [this] { SpeedButton13Click(); });

    TrigEdit = new QLineEdit(QString::fromUtf8(TrigEditInitialText), ToolBar1);
    TrigEdit->setObjectName(QStringLiteral("TrigEdit"));
    TrigEdit->setGeometry(120, 2, 65, 20);
    TrigEdit->setToolTip(QString::fromUtf8(TrigEditHint));
    TrigEdit->setMaxLength(TrigEditMaxLength);
    LACLKS = new QComboBox(ToolBar1);
    LACLKS->setObjectName(QStringLiteral("LACLKS"));
    LACLKS->setGeometry(192, 2, 64, 20);
    LACLKS->setToolTip(QString::fromUtf8(LACLKSHint));
    // Items are added in RateTable order, so a combo index is a rate item index.
    for (const TRateItem& r : RateTable)
        LACLKS->addItem(QString::fromUtf8(r.text));
    // With no item chosen, the range check in FormCreate selects DefaultRateItem.
    LACLKS->setCurrentIndex(-1);
    // The time texts follow the rate in force.
    connect(LACLKS, &QComboBox::currentIndexChanged, this, [this] { DrawBmpPaint(); });

    // Sunken read-out labels in the second row, at y 25, below the buttons.
    auto panel = [this](const char* name, int x, int w, const QString& hint, QColor colour) {
        auto* l = new QLabel(ToolBar1);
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
    // The M0 and M1 read-outs take the same red and green that Bgr gives the markers' stored
    // colours.
    Panel5 = panel("Panel5", 2, 73, QStringLiteral("M0位置"), Qt::red);
    Panel6 = panel("Panel6", 76, 73, QStringLiteral("M1位置"), QColor(0, 128, 0));
    Panel7 = panel("Panel7", 152, 103, QStringLiteral("M1-M0 时差"), Qt::black);
}

void TLAForm::buildMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Actions start with empty text, because PopupMenu1Popup sets every label before each showing.
    // A null handler leaves the action unconnected so that it can be wired separately below.
    auto item = [this](QMenu* menu, void (TLAForm::*handler)(), const QKeySequence& key = {}) {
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
    SetM01 = item(PopupMenu1, &TLAForm::SetM01Click);
    PopupMenu1->addSeparator();
    // These submenus get their titles through the returned actions, GotoM01 and Backup1, in
    // PopupMenu1Popup.
    QMenu* go = new QMenu(PopupMenu1);
    GotoM01 = PopupMenu1->addMenu(go);
    trig1 = item(go, &TLAForm::trig1Click, QKeySequence(Qt::Key_T));
    m01 = item(go, &TLAForm::m01Click, QKeySequence(Qt::Key_0));
    GotoM1 = item(go, &TLAForm::GotoM1Click, QKeySequence(Qt::Key_1));
    QMenu* view = new QMenu(PopupMenu1);
    view->setTitle(QStringLiteral("视图"));
    PopupMenu1->addMenu(view);
    ZoomIn1 = item(view, &TLAForm::SpeedButton14Click, QKeySequence(Qt::Key_Plus));
    ZoomOut1 = item(view, &TLAForm::SpeedButton15Click, QKeySequence(Qt::Key_Minus));
    Whole1 = item(view, &TLAForm::SpeedButton16Click, QKeySequence(Qt::Key_F));
    view->addSeparator();
    // These have no handler here; the keys table below connects them.
    PanLeft1 = item(view, nullptr, QKeySequence(Qt::Key_Left));
    PanRight1 = item(view, nullptr, QKeySequence(Qt::Key_Right));
    PageLeft1 = item(view, nullptr, QKeySequence(Qt::Key_PageUp));
    PageRight1 = item(view, nullptr, QKeySequence(Qt::Key_PageDown));
    Home1 = item(view, nullptr, QKeySequence(Qt::Key_Home));
    End1 = item(view, nullptr, QKeySequence(Qt::Key_End));
    view->addSeparator();
    SwapMarker1 = item(view, nullptr, QKeySequence(Qt::Key_M));
    MarkerLeft1 = item(view, nullptr, QKeySequence(Qt::SHIFT | Qt::Key_Left));
    MarkerRight1 = item(view, nullptr, QKeySequence(Qt::SHIFT | Qt::Key_Right));
    // The keys' own actions, shared by the menu and the keyboard.
    const std::pair<QAction*, int> keys[] = {
        {PanLeft1, Qt::Key_Left},     {PanRight1, Qt::Key_Right}, {PageLeft1, Qt::Key_PageUp},
        {PageRight1, Qt::Key_PageDown}, {Home1, Qt::Key_Home},    {End1, Qt::Key_End},
        {SwapMarker1, Qt::Key_M}};
    // Each action builds a plain key press and hands it to keyPressEvent, so the menu and the
    // keyboard run the same code. The init-capture copies the key because a structured binding
    // cannot be captured before C++20.
    for (auto [a, key] : keys)
        connect(a, &QAction::triggered, this, [this, key = key] {
            QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
            keyPressEvent(&e);
        });
    // These call MoveSelectedMarker directly. A key press built without Shift would pan the view
    // instead of moving the marker.
    connect(MarkerLeft1, &QAction::triggered, this, [this] { MoveSelectedMarker(-1); });
    connect(MarkerRight1, &QAction::triggered, this, [this] { MoveSelectedMarker(1); });

    E_C_Bus = item(PopupMenu1, &TLAForm::E_C_BusClick);
    Modify1 = item(PopupMenu1, &TLAForm::Modify1Click);
    // The separator is kept as an action so that PopupMenu1Popup can hide it together with the
    // edge-count rows.
    N3 = PopupMenu1->addSeparator();
    // Read-out rows with no handler: PopupMenu1Popup fills them with the edge count and frequency.
    Pluse = item(PopupMenu1, nullptr);
    Freq = item(PopupMenu1, nullptr);
    PopupMenu1->addSeparator();
    QMenu* backup = new QMenu(PopupMenu1);
    Backup1 = PopupMenu1->addMenu(backup);
    a1 = item(backup, &TLAForm::a1Click);
    LoadFile1 = item(PopupMenu1, &TLAForm::LoadFile1Click);
    SaveFile1 = item(PopupMenu1, &TLAForm::SaveFile1Click);
    ExportVcd1 = item(PopupMenu1, &TLAForm::ExportVcdClick);
    ExportPng1 = item(PopupMenu1, &TLAForm::ExportPngClick);
}

// ---- start state and layout -------------------------------------------------------------------

void TLAForm::FormCreate()
{
    // The view starts at sample 0 with no vertical shift, an 88-pixel name column and the full
    // view off.
    FFirstSample = 0;
    FVOffset = 0;
    FNameWidth = 88;
    FWholeSavedZoom = NotInWholeView;
    const int picW = std::max(1, width() - VBar->width() - 1);
    // Picks the zoom that fits 32768 samples into the plot width, which is the picture width less
    // the name column and the 8-pixel right margin. For example, a 600-pixel picture gives 504 /
    // 32768, about 0.0154 pixels per sample.
    setZoom(ZoomPositionFitting((picW - 8 - FNameWidth) / 32768.0));
    // Through Bgr these come out red for M0, green for M1 and blue for the trigger.
    const uint32_t colours[3] = {0x0000FF, 0x008000, 0xFF0000};
    for (int i = 0; i < 3; ++i) {
        FMarkers[i] = TLAMarker{};
        FMarkers[i].Colour = colours[i];
    }
    // An index outside the rate table falls back to the default item; the -1 set at construction
    // is such an index.
    if (LACLKS->currentIndex() < 0 || LACLKS->currentIndex() >= RateItemCount)
        LACLKS->setCurrentIndex(DefaultRateItem);
    FormResize();
}

void TLAForm::setZoom(int position)
{
    // Scale and code are both taken from the tables at the clamped position, so they always match
    // ZoomPosition. Wheel steps past either end stop at the first or last position.
    ZoomPosition = std::clamp(position, 0, ZoomPositions - 1);
    FScale = ZoomScales[ZoomPosition];
    ZoomCode = ZoomCodes[ZoomPosition];
}

void TLAForm::FormResize()
{
    // Layout: the tool bar goes at the bottom left, VBar at the right edge, and the picture fills
    // the rest with a 1-pixel gap, at least 1×1.
    const int cw = width(), ch = height();
    const int vbw = VBar->width();
    const int hbh = HBar->height();
    ToolBar1->move(0, ch - ToolBarHeight);
    const QSize pic(std::max(1, cw - vbw - 1), std::max(1, ch - ToolBarHeight - 1));
    // The image and the step buffers are rebuilt only when the size changes, so the reserves below
    // happen once per size.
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
    // The bar's range is 0..1000 with a page of h²/1000 rounded by RoundEven. For example, a
    // height of 434 gives 188.356, which becomes 188.
    VBar->SetParams(VBar->Position(), 0, 1000,
                    int32_t(RoundEven(double(pic.height()) * pic.height() / 1000.0)));
    // The horizontal bar fills the width between the tool bar and VBar, level with the tool bar's
    // top.
    HBar->setGeometry(ToolBarWidth + 1, ch - ToolBarHeight, std::max(1, cw - ToolBarWidth - vbw), hbh);
    updateHBarPage();
    // The overview strip sits under the horizontal bar, inset 15 pixels at each side and 3 below,
    // in what is left of the tool bar's height. A narrow window gives an empty rectangle and so a
    // null FOverview.
    FOverviewRect = QRect(HBar->x() + 15, HBar->y() + hbh + 3, std::max(0, HBar->width() - 30),
                          std::max(0, ToolBarHeight - hbh - 6));
    if (FOverview.size() != FOverviewRect.size())
        FOverview = FOverviewRect.isEmpty() ? QImage() : QImage(FOverviewRect.size(), QImage::Format_RGB32);
    // The new page may have moved the bar's position, so it is read back before drawing.
    syncFirstSample();
    DrawBmpPaint();
}

// The page is the samples that fit the plot, so the bar reaches the last sample at any width.
void TLAForm::updateHBarPage()
{
    // The plot is counted in 10-pixel cells. For example, a 600-pixel picture with an 88-pixel
    // name column gives (600 − 88 − 8) / 10 = 50 columns.
    FGridCols = std::max(0, (FPicture.width() - FNameWidth - 8) / 10);
    FGridRows = std::max(0, (FPicture.height() - 28) / 10);
    // The page is the number of samples that fit the plot width at the current scale.
    HBar->SetParams(HBar->Position(), 0, HBarMax, VisibleSamples(plotWidth(), FScale));
}

// The bar may have limited a position without reporting it (an unchanged position fires
// nothing), so the first sample is always read back from it.
void TLAForm::syncFirstSample()
{
    // When the position has not changed, M1's sample stays as it is. Otherwise M1 keeps its pixel
    // and takes the sample now under it.
    if (FFirstSample == HBar->Position())
        return;
    FFirstSample = HBar->Position();
    FMarkers[1].Pos = SampleAtX(FMarkers[1].X, StepW(), FScale, FFirstSample);
}

void TLAForm::ScrollToSample(int32_t first)
{
    // The bar may limit the request, for instance a negative first sample from a left pan. The
    // position is then read back rather than the requested value being trusted.
    HBar->SetPosition(first);
    syncFirstSample();
}

void TLAForm::resizeEvent(QResizeEvent*) { FormResize(); }

// The rate index passes through NormaliseRateIndex, so time texts get a usable rate even when the
// combo has no valid choice.
int TLAForm::RateIndex() const { return NormaliseRateIndex(LACLKS->currentIndex()); }

// ---- painting ---------------------------------------------------------------------------------

void TLAForm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Because of WA_OpaquePaintEvent the whole window is filled here, covering the tool bar's area
    // that the images leave bare.
    p.fillRect(rect(), palette().window());
    p.drawImage(0, 0, FPicture);
    if (!FOverview.isNull())
        p.drawImage(FOverviewRect.topLeft(), FOverview);
}

void TLAForm::DrawBmpPaint()
{
    // Nothing to draw into before the first resize creates the image.
    if (FPicture.isNull())
        return;
    const int w = FPicture.width(), h = FPicture.height();
    // Recomputed here as well because a divider drag changes FNameWidth before redrawing.
    FGridCols = std::max(0, (w - FNameWidth - 8) / 10);
    FGridRows = std::max(0, (h - 28) / 10);
    QPainter p(&FPicture);
    p.setFont(font());
    // Grey background with a black outer line and a white inner line around the edge.
    p.fillRect(FPicture.rect(), QColor(0xC0, 0xC0, 0xC0));
    p.setPen(Qt::black);
    p.drawRect(0, 0, w - 1, h - 1);
    p.setPen(Qt::white);
    p.drawRect(1, 1, w - 3, h - 3);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // The plot frame, (FNameWidth-1, 19) to (w-8, rows*10+21) exclusive.
    p.drawRect(FNameWidth - 1, 19, (w - 8) - (FNameWidth - 1) - 1, FGridRows * 10 + 1);

    // Markers are placed, then their lines are drawn, then the traces are drawn over them.
    updateMarkers();
    if (FOverview.isNull()) {
        // DrawMarks needs a painter for the strip. With no strip, a throwaway 1×1 image gives it
        // one, and DrawMarks skips drawing into it because FOverview is null.
        QImage dummy(1, 1, QImage::Format_RGB32);
        QPainter o(&dummy);
        DrawMarks(p, o);
    } else {
        QPainter o(&FOverview);
        DrawMarks(p, o);
    }
    DrawTraces(p);
    update();
}

// Markers anchored to samples (M0, trigger) follow their samples; M1 keeps its pixel. Outside a
// drag, all snap to the step grid.
void TLAForm::updateMarkers()
{
    // During a drag the dragged X is not snapped, so the marker follows the mouse pixel by pixel;
    // on release the next redraw snaps it.
    const int sw = StepW();
    for (int i = 0; i < 3; ++i) {
        TLAMarker& m = FMarkers[i];
        if (i != 1) {
            // A hidden marker keeps a stale X, but the tag hit test in mousePressEvent also checks
            // Visible.
            m.Visible = SampleInView(m.Pos, FFirstSample, FGridCols, FScale);
            if (m.Visible && !FMarkerDrag)
                m.X = XOfSample(m.Pos, sw, FScale, FFirstSample);
        } else {
            m.Visible = true;
        }
        if (m.Visible && !FMarkerDrag) {
            m.X = SnapToStep(m.X, sw);
            // The sample is read back from the snapped pixel, so Pos and X name the same step.
            m.Pos = SampleAtX(m.X, sw, FScale, FFirstSample);
        }
        const int px = m.X + FNameWidth;
        // The tag rectangle, 20 pixels wide around the line and from y 5 to 20, is the area
        // mousePressEvent tests for a drag.
        m.TagLeft = px - 10;
        m.TagTop = 5;
        m.TagRight = px + 10;
        m.TagBottom = 20;
    }
}

void TLAForm::DrawMarks(QPainter& p, QPainter& o)
{
    const int ow = FOverview.width(), oh = FOverview.height();
    // The strip is fully redrawn each time with the same bevel as the picture.
    if (!FOverview.isNull()) {
        o.fillRect(FOverview.rect(), QColor(0xC0, 0xC0, 0xC0));
        o.setPen(Qt::black);
        o.drawRect(0, 0, ow - 1, oh - 1);
        o.setPen(Qt::white);
        o.drawRect(1, 1, ow - 3, oh - 3);
    }
    static const char* const tags[3] = {"M0", "M1", "Trg"};
    for (int i = 0; i < 3; ++i) {
        const TLAMarker& m = FMarkers[i];
        const QColor c = Bgr(m.Colour);
        if (m.Visible) {
            const int px = m.X + FNameWidth;
            p.setPen(c);
            p.drawRect(px - 10, 5, 19, 14);
            // The marker line runs from under the tag down to the bottom of the plot frame.
            p.drawLine(px, 20, px, FGridRows * 10 + 19);
            // "Trg" is wider than "M0" and "M1", so it starts one pixel further left.
            p.drawText(QPoint(px - (i == 2 ? 9 : 8), 6 + p.fontMetrics().ascent()),
                       QString::fromLatin1(tags[i]));
        }
        if (!FOverview.isNull()) {
            o.setPen(c);
            // The strip mark is drawn even when the marker is off the plot, so the strip shows
            // positions across the whole capture.
            const int x = OverviewX(m.Pos, ow);
            o.drawLine(x, 2, x, std::min(19, oh - 1));
        }
    }
}

void TLAForm::DrawTraces(QPainter& p)
{
    p.save();
    // The clip keeps rows shifted by FVOffset from spilling over the frame and the marker tags
    // above y 20.
    p.setClipRect(traceClip());
    int32_t y0 = 25;
    for (int g = 0; g < 2; ++g) {
        // RowTop excludes FVOffset; the hit tests in FormDblClick and PopupMenu1Popup add it. For
        // example, with group 0 expanded, group 1's RowTop is 25 + 165 = 190; with group 0
        // collapsed it is 50.
        LAGroups[g].RowTop = y0;
        if (LAGroups[g].Bus) {
            drawBusRow(p, g);
            y0 += 25;
        } else {
            drawChannelRows(p, g);
            y0 += 165;
        }
    }
    p.restore();
    const int rate = RateIndex();
    Panel6->setText(QStringLiteral("M1:") + QString::fromStdString(SampleTimeText(FMarkers[1].Pos, rate)));
    Panel5->setText(QStringLiteral("M0:") + QString::fromStdString(SampleTimeText(FMarkers[0].Pos, rate)));
    // The difference is formed in 64 bits, so M1 − M0 cannot overflow int32, and its text is cut
    // to 32 characters.
    Panel7->setText(QStringLiteral("dM:") +
                    QString::fromStdString(SampleTimeText(int64_t(FMarkers[1].Pos) - FMarkers[0].Pos, rate))
                        .left(32));
}

// Covers the name column and the plot from y 20 down through FGridRows cells, but not the tags
// above.
QRect TLAForm::traceClip() const { return QRect(3, 20, FNameWidth + plotWidth() - 3, FGridRows * 10); }

void TLAForm::drawBusRow(QPainter& p, int g)
{
    // The baseline of the bus trace, shifted by the vertical scroll.
    const int y = LAGroups[g].RowTop + 20 + FVOffset;
    const SamplePage page = Page(g);
    // Steps are built only for the visible range from FFirstSample, into a buffer that is reused
    // for every row.
    BuildBusSteps(page, ZoomCode, FPicture.width(), FFirstSample, FSteps);
    const int cw = BusCellWidth(ZoomCode);
    const QColor colour = Bgr(uint32_t(GroupColour(g)));
    p.setPen(QPen(colour, 1));
    // The shared line list is copied into Qt lines in a reused buffer, so one drawLines call
    // paints the whole trace.
    BusTraceLines(FSteps, cw, FNameWidth, y, FLines);
    FQLines.clear();
    for (const TLine& l : FLines)
        FQLines.emplace_back(l.a.x, l.a.y, l.b.x, l.b.y);
    p.drawLines(FQLines.data(), int(FQLines.size()));

    const QFontMetrics fm = p.fontMetrics();
    // The width of "EE" serves as the space a two-digit value needs when placing the hex texts.
    const int tw = fm.horizontalAdvance(QStringLiteral("EE"));
    const int th = fm.height();
    BusTextPlaces(FSteps, cw, FNameWidth, tw, FTexts);
    for (const TBusText& t : FTexts)
        p.drawText(QPoint(t.x, y - th + fm.ascent()), Hex2(t.value));

    bool noData;
    // The name label shows the group's byte at M1's sample.
    const QString label = GroupName(g) + QStringLiteral(": ") + Hex2(page.read(FMarkers[1].Pos, noData));
    p.save();
    // The label is clipped to the name column, from x 10 to the divider, and intersected with the
    // trace clip.
    p.setClipRect(QRect(10, y - 14, FNameWidth - 1 - 10, th), Qt::IntersectClip);
    p.drawText(QPoint(10, y - 14 + fm.ascent()), label);
    p.restore();
}

void TLAForm::drawChannelRows(QPainter& p, int g)
{
    const SamplePage page = Page(g);
    const int sw = StepW();
    const QFontMetrics fm = p.fontMetrics();
    const int th = fm.height();
    bool noData;
    // The byte at M1 is read once per group and then split into bits for each channel's label.
    const uint8_t atM1 = page.read(FMarkers[1].Pos, noData);
    // Channel 7 is the top row. Each row is 20 pixels, so channel 0's baseline is RowTop + 160 +
    // FVOffset.
    for (int ch = 7; ch >= 0; --ch) {
        const int y = LAGroups[g].RowTop + 20 + (7 - ch) * 20 + FVOffset;
        BuildChannelSteps(page, ch, ZoomCode, FPicture.width(), FFirstSample, FSteps);
        const QColor colour = Bgr(uint32_t(ChannelColour(g, ch)));
        p.setPen(QPen(colour, 1));
        ChannelTracePoints(FSteps, sw, FNameWidth, y, FPoints);
        FQPoints.clear();
        for (const TPoint& pt : FPoints)
            FQPoints.emplace_back(pt.x, pt.y);
        // PlotRectilinearPolyline is given the image, the clip and the colour first; only when it
        // returns false does the painter draw the polyline.
        if (!PlotRectilinearPolyline(FPicture, traceClip(), FQPoints.data(), int(FQPoints.size()),
                                     colour.rgb()))
            p.drawPolyline(FQPoints.data(), int(FQPoints.size()));

        // For example, a byte of 0x85 at M1 shows ": 1" for channel 7 and ": 0" for channel 1.
        const QString label = ChannelName(g, ch) + ((atM1 >> ch & 1) ? QStringLiteral(": 1") : QStringLiteral(": 0"));
        p.save();
        p.setClipRect(QRect(10, y - 14, FNameWidth - 1 - 10, th), Qt::IntersectClip);
        p.drawText(QPoint(10, y - 14 + fm.ascent()), label);
        p.restore();
    }
}

// ---- mouse ------------------------------------------------------------------------------------

void TLAForm::xorRubberBand()
{
    QPainter p(&FPicture);
    // XOR drawing is undone by drawing the same rectangle again, which is how mouseMoveEvent
    // erases the old band before drawing the new one.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QColor(0xFF, 0, 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(RubberX0, RubberY0), QPoint(RubberX1, RubberY1)).normalized());
}

void TLAForm::mousePressEvent(QMouseEvent* e)
{
    // Cleared on every press, so a later move only drags a marker that this press grabbed.
    FMarkerDrag = false;
    if (e->button() != Qt::LeftButton || e->buttons() != Qt::LeftButton ||
        e->modifiers() != Qt::NoModifier)
        return;
    const int x = e->position().toPoint().x(), y = e->position().toPoint().y();
    FLastX = x;
    FLastY = y;
    // The divider is grabbed within 2 pixels of the name column's edge, below the tag area.
    if (std::abs(x - FNameWidth) < 2 && y > 20) {
        FDividerDrag = true;
        return;
    }
    // A press inside the plot starts a rubber band, drawn once so that the next move can XOR it
    // away.
    if (FNameWidth < x && x < PictureWidth() - 8 && 20 < y && y < PictureHeight() - 8) {
        RubberX0 = RubberX1 = x;
        RubberY0 = RubberY1 = y;
        xorRubberBand();
        FRubberBand = true;
        update();
        return;
    }
    // M1 is tested before M0, so M1 wins where the tags overlap. Grabbing a marker also selects it
    // for the keyboard. The trigger cannot be dragged.
    for (int i : {1, 0}) {
        const TLAMarker& m = FMarkers[i];
        if (m.Visible && m.TagTop < y && y < m.TagBottom && m.TagLeft < x && x < m.TagRight) {
            FMarkerDrag = true;
            FDragIndex = i;
            FSelectedMarker = i;
            return;
        }
    }
}

void TLAForm::mouseMoveEvent(QMouseEvent* e)
{
    const int x = e->position().toPoint().x(), y = e->position().toPoint().y();
    const int dx = x - FLastX;
    // The cursor is updated on every move, with or without a button, because mouse tracking is on.
    setCursor(std::abs(x - FNameWidth) < 2 && y > 20 ? Qt::SplitHCursor : Qt::ArrowCursor);
    if (e->buttons() == Qt::LeftButton && e->modifiers() == Qt::NoModifier) {
        if (FDividerDrag) {
            // The name column stays between 20 and 100 pixels wide.
            FNameWidth = std::clamp(FNameWidth + dx, 20, 100);
            // The plot's width changed, and with it the samples a page holds.
            FormResize();
        } else if (FMarkerDrag) {
            TLAMarker& m = FMarkers[FDragIndex];
            // X stays within the plot's cells, and Pos follows the dragged pixel without snapping.
            m.X = std::clamp(m.X + dx, 0, FGridCols * 10);
            m.Pos = SampleAtX(m.X, StepW(), FScale, FFirstSample);
            DrawBmpPaint();
        } else if (FRubberBand && FNameWidth < x && x < PictureWidth() - 8 && 20 < y &&
                   y < PictureHeight() - 8) {
            xorRubberBand();
            RubberX1 = x;
            RubberY1 = y;
            xorRubberBand();
            update();
        }
    }
    // Kept up to date on every move, so dx is measured from the previous event; the press sets the
    // same fields.
    FLastX = x;
    FLastY = y;
}

void TLAForm::mouseReleaseEvent(QMouseEvent*)
{
    if (FMarkerDrag) {
        FMarkerDrag = false;
        DrawBmpPaint();
    }
    FDividerDrag = false;
    if (!FRubberBand)
        return;
    // Bands 5 pixels wide or less change nothing. A left-to-right band zooms in on its area;
    // right-to-left zooms out.
    if (std::abs(RubberX0 - RubberX1) > 5) {
        const int v = PictureWidth() - 8 - FNameWidth;
        double scale = FScale;
        int32_t first = FFirstSample;
        if (RubberX0 < RubberX1) {
            const int sw = StepW();
            // The first sample moves to the one at the band's left edge, in whole steps when a
            // sample spans several pixels, otherwise in samples per pixel.
            if (sw > 1)
                first += (RubberX0 - FNameWidth) / sw;
            else
                first += SamplesPerPixel(FScale) * (RubberX0 - FNameWidth);
            // For example, FScale 0.5 with a 500-pixel plot and a 100-pixel band gives 0.5 × 500 /
            // 100 = 2.5.
            scale = scale * v / (RubberX1 - RubberX0);
        } else {
            // Zooming out keeps the first sample. For example, 0.5 / 500 × 100 gives 0.1.
            scale = scale / v * (RubberX0 - RubberX1);
        }
        setZoom(ZoomPositionCovering(scale));
        FFirstSample = first;
    }
    FRubberBand = false;
    // The page for the new zoom first, then the position, read back from the bar.
    updateHBarPage();
    const int32_t wanted = FFirstSample;
    // FFirstSample takes the bar's current value so that, if the bar limits the request to that
    // same value, syncFirstSample's early return still leaves it correct.
    FFirstSample = HBar->Position();
    ScrollToSample(wanted);
    // Recomputed here because the scale changed even if the first sample did not.
    FMarkers[1].Pos = SampleAtX(FMarkers[1].X, StepW(), FScale, FFirstSample);
    FormResize();
}

void TLAForm::mouseDoubleClickEvent(QMouseEvent* e)
{
    FLastX = e->position().toPoint().x();
    FLastY = e->position().toPoint().y();
    FormDblClick();
}

void TLAForm::FormDblClick()
{
    for (int g = 0; g < 2; ++g) {
        TLAGroup& grp = LAGroups[g];
        // Each group's hit area starts 6 pixels under its RowTop, shifted by the vertical scroll,
        // and is RowHeight tall.
        const int top = grp.RowTop + 6 + FVOffset;
        // A double click in the name column over a group toggles it between one bus row and eight
        // channel rows; only the first matching group changes.
        if (3 < FLastX && FLastX < FNameWidth && top < FLastY && FLastY < top + grp.RowHeight) {
            grp.Bus = grp.Bus ? 0 : 1;
            grp.RowHeight = ComputeRowHeight(grp.RowUnit, grp.Bus);
            DrawBmpPaint();
            return;
        }
    }
}

void TLAForm::contextMenuEvent(QContextMenuEvent* e)
{
    // Kept for PopupMenu1Popup, which picks the group and channel, and for SetM01Click, which
    // places M0.
    FLastX = e->pos().x();
    FLastY = e->pos().y();
    PopupMenu1Popup();
    // popup does not block, so the actions run later against the labels and selections just set.
    PopupMenu1->popup(e->globalPos());
}

// ---- scrolling and zoom -----------------------------------------------------------------------

void TLAForm::HBarChange()
{
    FFirstSample = HBar->Position();
    // A moved bar keeps M1 at its pixel, so M1 takes the sample now under it.
    FMarkers[1].Pos = SampleAtX(FMarkers[1].X, StepW(), FScale, FFirstSample);
    DrawBmpPaint();
}

void TLAForm::VBarChange()
{
    // Rows move up by the bar's position.
    FVOffset = -VBar->Position();
    DrawBmpPaint();
}

void TLAForm::SpeedButton14Click()
{
    if (ZoomPosition < ZoomPositions - 1)
        setZoom(ZoomPosition + 1);
    // FormResize updates the bar's page for the new zoom and redraws.
    FormResize();
}

void TLAForm::SpeedButton15Click()
{
    if (ZoomPosition > 0)
        setZoom(ZoomPosition - 1);
    FormResize();
}

void TLAForm::SpeedButton16Click()
{
    // The first press saves the zoom and first sample, scrolls to 0 and fits the whole capture.
    if (FWholeSavedZoom == NotInWholeView) {
        FWholeSavedZoom = ZoomPosition;
        FWholeSavedFirst = FFirstSample;
        FFirstSample = 0;
        HBar->SetPosition(0);
        setZoom(ZoomPositionFitting((PictureWidth() - 8 - FNameWidth) / 32768.0));
        // M1 keeps its sample in the fitted view. For example, sample 1000 at 0.0154 pixels per
        // sample lands at pixel 15.
        FMarkers[1].X = int(RoundEven(FMarkers[1].Pos * FScale));
    } else {
        // Every saved step comes back, the first and the last included.
        setZoom(FWholeSavedZoom);
        FWholeSavedZoom = NotInWholeView;
        // The page must match the restored zoom before the saved position is asked for, or the bar
        // could limit it against the wrong page.
        updateHBarPage();
        ScrollToSample(FWholeSavedFirst);
    }
    FormResize();
}

void TLAForm::ZoomAbout(int position, int anchorX)
{
    // The sample under anchorX stays under it. The sample is read at the old zoom; the offset is
    // the number of samples between the left edge and the anchor at the new zoom.
    position = std::clamp(position, 0, ZoomPositions - 1);
    anchorX = std::clamp(anchorX, 0, std::max(0, plotWidth()));
    const int32_t sample = SampleAtX(anchorX, StepW(), FScale, FFirstSample);
    setZoom(position);
    const int32_t offset = SampleAtX(anchorX, StepW(), FScale, 0);
    updateHBarPage();
    // For example, sample 600 under the anchor and an offset of 50 at the new zoom give a first
    // sample of 550; the result is never below 0.
    ScrollToSample(std::max<int32_t>(0, sample - offset));
    FMarkers[1].Pos = SampleAtX(FMarkers[1].X, StepW(), FScale, FFirstSample);
    FormResize();
}

// The capture normalises the pattern and the rate item, sets the bytes for the capture thread
// and starts unless a capture is running; the tool bar shows what it took.
void TLAForm::SpeedButton13Click()
{
    // Text and rate are handed over as locals and written back afterwards, so the tool bar shows
    // them as StartLACapture left them.
    QString text = TrigEdit->text();
    int rate = LACLKS->currentIndex();
    StartLACapture(text, rate);
    TrigEdit->setText(text);
    // The index is set only when it changed, which avoids a redraw through currentIndexChanged.
    if (LACLKS->currentIndex() != rate)
        LACLKS->setCurrentIndex(rate);
    if (OnStartCapture)
        OnStartCapture();
}

// ---- keyboard ---------------------------------------------------------------------------------

void TLAForm::MoveSelectedMarker(int direction)
{
    const int sw = StepW();
    TLAMarker& m = FMarkers[FSelectedMarker];
    if (FSelectedMarker == 0) {
        // One sample where a sample has pixels of its own, else one pixel's worth.
        const int32_t step = sw > 1 ? 1 : SamplesPerPixel(FScale);
        const int32_t pos = std::clamp<int32_t>(m.Pos + direction * step, 0, HBarMax - 1);
        const int32_t visible = VisibleSamples(plotWidth(), FScale);
        // The view scrolls just enough to keep M0 in sight. For example, with a first sample of
        // 1000, 500 visible samples and a new position of 1500, the view scrolls to 1001.
        if (pos < FFirstSample)
            ScrollToSample(pos);
        else if (pos >= FFirstSample + visible)
            ScrollToSample(pos - visible + 1);
        m.Pos = pos;
    } else {
        // M1 moves one step in pixels. At the plot's edge the view scrolls one step instead, so M1
        // stays put and its sample changes.
        const int px = m.X + direction * sw;
        if (px < 0 || px > plotWidth()) {
            const int32_t step = sw > 1 ? 1 : SamplesPerPixel(FScale);
            ScrollToSample(FFirstSample + direction * step);
        } else {
            m.X = px;
        }
        m.Pos = SampleAtX(m.X, sw, FScale, FFirstSample);
    }
    DrawBmpPaint();
}

void TLAForm::keyPressEvent(QKeyEvent* e)
{
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    // At least one sample, so arrow panning always moves when zoomed in far.
    const int32_t tenPixels = std::max<int32_t>(1, VisibleSamples(10, FScale));
    switch (e->key()) {
    case Qt::Key_Plus:
    // Key_Equal lets + work without Shift on keyboards where it shares the = key.
    case Qt::Key_Equal: SpeedButton14Click(); break;
    case Qt::Key_Minus: SpeedButton15Click(); break;
    case Qt::Key_F: SpeedButton16Click(); break;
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
    // The bar limits this to its last page.
    case Qt::Key_End: ScrollToSample(HBarMax); break;
    case Qt::Key_Up: VBar->ScrollMessage(scLineUp); break;
    case Qt::Key_Down: VBar->ScrollMessage(scLineDown); break;
    case Qt::Key_T: trig1Click(); break;
    case Qt::Key_0: m01Click(); break;
    case Qt::Key_1: GotoM1Click(); break;
    case Qt::Key_M:
        // Toggles the keyboard's marker between M0 and M1.
        FSelectedMarker = 1 - FSelectedMarker;
        break;
    // Unhandled keys go to the base class and are not accepted here.
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}

void TLAForm::wheelEvent(QWheelEvent* e)
{
    const QPoint d = e->angleDelta();
    // The larger axis wins, and 120 units make one notch. Smaller deltas give 0 and are ignored
    // without accepting the event.
    const int notches = (std::abs(d.y()) >= std::abs(d.x()) ? d.y() : d.x()) / 120;
    if (notches == 0)
        return;
    if (e->modifiers() & Qt::ControlModifier) {
        // Ctrl zooms about the pointer's pixel in the plot.
        ZoomAbout(ZoomPosition + notches, int(e->position().x()) - FNameWidth);
    } else if (e->modifiers() & Qt::ShiftModifier) {
        for (int i = 0; i < std::abs(notches); ++i)
            VBar->ScrollMessage(notches > 0 ? scLineUp : scLineDown);
    } else {
        // A plain wheel pans by 30 pixels' worth of samples per notch; turning it up moves to
        // earlier samples.
        const int32_t step = std::max<int32_t>(1, VisibleSamples(30, FScale));
        ScrollToSample(FFirstSample - notches * step);
    }
    e->accept();
}

// ---- pop-up menu ------------------------------------------------------------------------------

QString TLAForm::FrequencyText(int64_t span, int64_t count) const
{
    // The combo's raw index is passed as the rate.
    return QString::fromStdString(::FrequencyText(span, count, LACLKS->currentIndex()));
}

void TLAForm::PopupMenu1Popup()
{
    // Group-specific rows start hidden and are shown only when the pointer is over a group.
    for (QAction* a : {E_C_Bus, Modify1, Pluse, Freq, N3})
        a->setVisible(false);
    PopupGroup = -1;
    for (int g = 0; g < 2; ++g) {
        const TLAGroup& grp = LAGroups[g];
        // The hit area here starts 8 pixels under RowTop, shifted by the vertical scroll.
        const int top = grp.RowTop + 8 + FVOffset;
        if (!(0 < FLastX && FLastX < PictureWidth() - 8 && top < FLastY && FLastY < top + grp.RowHeight))
            continue;
        PopupGroup = g;
        // Over a bus row, only the expand item applies, and SelGroup and SelChannel keep their old
        // values.
        if (grp.Bus) {
            E_C_Bus->setText(QStringLiteral("展开: ") + GroupName(g));
            E_C_Bus->setVisible(true);
            break;
        }
        E_C_Bus->setText(QStringLiteral("收缩: ") + GroupName(g));
        E_C_Bus->setVisible(true);
        // The group's height is split into eight bands. For example, RowHeight 160 gives bands of
        // 20; a pointer 45 pixels below top gives k = 2, so channel 5. On an exact band boundary
        // no band matches, d stays 0 and channel 7 is chosen.
        const int band = grp.RowHeight / 8;
        int d = 0;
        for (int k = 0; k < 8; ++k)
            if (top + k * band < FLastY && FLastY < top + (k + 1) * band)
                d = k;
        const int channel = 7 - d;
        SelGroup = g;
        SelChannel = channel;
        const QString name = ChannelName(g, channel);
        // Renaming is offered only for group 0's channels.
        if (g == 0) {
            Modify1->setText(QStringLiteral("重命名: ") + ChannelName(0, channel));
            Modify1->setVisible(true);
        }
        // Rising edges are counted only between two distinct marker samples, from the lower to the
        // higher.
        if (FMarkers[0].Pos != FMarkers[1].Pos) {
            const int32_t lo = std::min(FMarkers[0].Pos, FMarkers[1].Pos);
            const int32_t hi = std::max(FMarkers[0].Pos, FMarkers[1].Pos);
            const int64_t count = CountRisingEdges(Page(g), channel, lo, hi);
            N3->setVisible(true);
            Pluse->setText(QStringLiteral("上升沿 <") + name + QStringLiteral(">: ") + QString::number(count));
            Pluse->setVisible(true);
            const QString f = FrequencyText(int64_t(hi) - lo, count);
            // An empty frequency text hides the row.
            if (!f.isEmpty()) {
                Freq->setText(QStringLiteral("频率 <") + name + QStringLiteral(">: ") + f);
                Freq->setVisible(true);
            }
        }
        break;
    }
    // Fixed labels are set on every showing, together with the marker labels that depend on
    // FSelectedMarker.
    SetM01->setText(QStringLiteral("设置 M0"));
    GotoM01->setText(QStringLiteral("转到"));
    trig1->setText(QStringLiteral("触发点"));
    m01->setText(QStringLiteral("M0"));
    GotoM1->setText(QStringLiteral("M1"));
    Backup1->setText(QStringLiteral("备份"));
    a1->setText(QStringLiteral("组 A: ") + GroupName(0));
    LoadFile1->setText(QStringLiteral("调入波形文件"));
    SaveFile1->setText(QStringLiteral("保存波形文件"));
    ExportVcd1->setText(QStringLiteral("导出VCD..."));
    ExportPng1->setText(QStringLiteral("导出PNG图片..."));
    ZoomIn1->setText(QStringLiteral("放大"));
    ZoomOut1->setText(QStringLiteral("缩小"));
    Whole1->setText(QStringLiteral("全景"));
    PanLeft1->setText(QStringLiteral("左移"));
    PanRight1->setText(QStringLiteral("右移"));
    PageLeft1->setText(QStringLiteral("左移一页"));
    PageRight1->setText(QStringLiteral("右移一页"));
    Home1->setText(QStringLiteral("到开头"));
    End1->setText(QStringLiteral("到结尾"));
    const QString sel = FSelectedMarker == 0 ? QStringLiteral("M0") : QStringLiteral("M1");
    SwapMarker1->setText(QStringLiteral("改选 ") + (FSelectedMarker == 0 ? QStringLiteral("M1") : QStringLiteral("M0")));
    MarkerLeft1->setText(sel + QStringLiteral(" 左移一个采样"));
    MarkerRight1->setText(sel + QStringLiteral(" 右移一个采样"));
}

void TLAForm::SetM01Click()
{
    // Clicks in the name column do not place M0.
    if (FLastX < FNameWidth)
        return;
    // M0 takes the sample under the right-click. For example, x 188, an 88-pixel column and FScale
    // 0.5 give FFirstSample + 200.
    FMarkers[0].Pos = int32_t(RoundEven((FLastX - FNameWidth) / FScale)) + FFirstSample;
    FSelectedMarker = 0;
    DrawBmpPaint();
}

void TLAForm::trig1Click()
{
    // Brings the trigger sample to the left edge, as far as the bar allows. The redraw is explicit
    // because an unchanged position leads to no redraw.
    ScrollToSample(FMarkers[2].Pos);
    DrawBmpPaint();
}

void TLAForm::m01Click()
{
    ScrollToSample(FMarkers[0].Pos);
    DrawBmpPaint();
}

// M1 keeps its pixel while the view moves, so jumping to it brings its sample to the left edge
// and the marker with it.
void TLAForm::GotoM1Click()
{
    const int32_t pos = FMarkers[1].Pos;
    ScrollToSample(pos);
    // If the bar limited the scroll near the end, M1 lands inside the plot rather than at pixel 0.
    FMarkers[1].X = std::clamp(XOfSample(pos, StepW(), FScale, FFirstSample), 0, plotWidth());
    FMarkers[1].Pos = SampleAtX(FMarkers[1].X, StepW(), FScale, FFirstSample);
    DrawBmpPaint();
}

void TLAForm::E_C_BusClick()
{
    // -1 means the right-click was not over a group.
    if (PopupGroup < 0)
        return;
    TLAGroup& grp = LAGroups[PopupGroup];
    grp.Bus = grp.Bus ? 0 : 1;
    grp.RowHeight = ComputeRowHeight(grp.RowUnit, grp.Bus);
    DrawBmpPaint();
}

void TLAForm::Modify1Click()
{
    TChgNForm local(this);
    // The shared rename dialog is used when it exists, otherwise a local one on the stack. Labels
    // and limits are set on every use.
    TChgNForm& dlg = ChgNForm ? *ChgNForm : local;
    dlg.setWindowTitle(QStringLiteral("重命名: ") + ChannelName(SelGroup, SelChannel));
    dlg.OkBtn->setText(QStringLiteral("好"));
    dlg.Cancel->setText(QStringLiteral("取消"));
    dlg.Label1->setText(QStringLiteral("重命名"));
    // The name is limited to LANameBytes bytes.
    dlg.Edit1->setMaxBytes(LANameBytes);
    dlg.Edit1->clear();
    // A cancelled dialog leaves the name unchanged.
    if (prompts().execModal(dlg) == QDialog::Rejected)
        return;
    SetChannelName(SelGroup, SelChannel, dlg.Edit1->text());
    DrawBmpPaint();
}

void TLAForm::a1Click()
{
    // Copies group 0 to the backup, the only group the backup menu offers.
    CopyGroupToBackup(0);
    DrawBmpPaint();
}

void TLAForm::LoadFile1Click()
{
    const QString name = prompts().openFile(this, QStringLiteral("调入波形文件"), LAFilter, QString());
    // An empty name means the dialog was cancelled.
    if (name.isEmpty())
        return;
    if (!LoadLAFile(name))
        prompts().message(MsgKind::Error, LAReadErrorText(name));
    // The view is redrawn whether or not the load succeeded.
    DrawBmpPaint();
}

// The save dialog does not ask about replacing; this asks once, in the program's words.
QString TLAForm::askSaveName(const QString& title, const QString& filter)
{
    const QString name = prompts().saveFile(this, title, filter, QString(), false);
    // Returns an empty name when the dialog is cancelled or the user declines to overwrite.
    if (name.isEmpty())
        return {};
    if (QFileInfo::exists(name) &&
        !prompts().confirm(QStringLiteral("文件已存在, 重写? ") + name))
        return {};
    return name;
}

void TLAForm::SaveFile1Click()
{
    const QString name = askSaveName(QStringLiteral("保存波形文件"), LAFilter);
    if (name.isEmpty())
        return;
    // A save that did not reach the disk must not look like one that did.
    if (!SaveLAFile(name))
        prompts().message(MsgKind::Error, QStringLiteral("写文件错:  ") + name);
}

void TLAForm::ExportVcdClick()
{
    const QString name = askSaveName(QStringLiteral("导出VCD"), QStringLiteral("VCD文件|*.vcd"));
    if (name.isEmpty())
        return;
    // Each group carries its names, a pointer to its sample page and its bus flag, which WriteVcd
    // turns into one text.
    std::vector<VcdGroup> groups(2);
    for (int g = 0; g < 2; ++g) {
        groups[size_t(g)].name = GroupName(g).toStdString();
        for (int ch = 0; ch < 8; ++ch)
            groups[size_t(g)].channelNames[ch] = ChannelName(g, ch).toStdString();
        groups[size_t(g)].samples = Page(g).data;
        groups[size_t(g)].bus = LAGroups[g].Bus != 0;
    }
    // The count comes from group 0's page. Both pages clamp the same LASampleCount, so it holds
    // for group 1 too.
    const std::string text = WriteVcd(groups, Page(0).count, RateIndex());
    // The text is written in one call, and any failure is reported.
    if (!SaveWholeFile(name, reinterpret_cast<const uint8_t*>(text.data()), text.size()))
        prompts().message(MsgKind::Error, QStringLiteral("写文件错:  ") + name);
}

void TLAForm::ExportPngClick()
{
    const QString name = askSaveName(QStringLiteral("导出PNG图片"), QStringLiteral("PNG图片|*.png"));
    if (name.isEmpty())
        return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encodes the current picture, markers included but not the overview strip, into memory before
    // writing it in one call.
    const bool encoded = FPicture.save(&buffer, "PNG");
    // A failure to encode or to write gives the same message.
    if (!encoded ||
        !SaveWholeFile(name, reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())))
        prompts().message(MsgKind::Error, QStringLiteral("写文件错:  ") + name);
}
