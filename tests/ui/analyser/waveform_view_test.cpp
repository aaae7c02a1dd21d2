#include "ui/analyser/scroll_bar_32.h"
#include "model/analyser/trace_view.h"
#include "files/la_file.h"
#include "ui/analyser/waveform_view.h"
#include "link/box_link.h"
#include "model/analyser/measure.h"
#include "model/analyser/sample_store.h"
#include "drawing/trace_raster.h"
#include "files/save_file.h"
#include "files/vcd.h"
#include "widgets/gbk_name_edit.h"
#include "support/scripted_prompts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <random>

namespace {

constexpr QRgb Red = 0xFFFF0000, Green = 0xFF008000, Blue = 0xFF0000FF, Yellow = 0xFFFFFF00;

// The window as a user has it: events, menu items found by name, and the view it shows.
struct Window {
    BoxLink link; // never connected: the window only needs one to start a capture on
    std::unique_ptr<WaveformView> view;
    Window(Capture& capture, int w, int h)
    {
        view = std::make_unique<WaveformView>(link, capture);
        view->resize(w, h);
        view->show();
    }
    WaveformView* operator->() { return view.get(); }
    TraceView& trace() { return view->traceView(); }
    QAction* action(const char* name)
    {
        auto* a = view->findChild<QAction*>(QString::fromLatin1(name));
        if (!a)
            ADD_FAILURE() << "no menu item " << name;
        return a;
    }
    void act(const char* name) { action(name)->trigger(); }
    QLabel* label(const char* name) { return view->findChild<QLabel*>(QString::fromLatin1(name)); }
    ScrollBar32* hBar() { return view->findChild<ScrollBar32*>(QStringLiteral("hBar")); }
    QComboBox* rateBox() { return view->findChild<QComboBox*>(QStringLiteral("sampleRateBox")); }
    // The zoom buttons' step, one press at a time.
    void zoomTo(int position)
    {
        while (trace().zoomPosition() < position)
            act("zoomInAction");
        while (trace().zoomPosition() > position)
            act("zoomOutAction");
    }
    void scrollTo(int32_t first)
    {
        trace().scrollTo(first);
        view->redrawPicture();
    }
    void setMarkerSample(int id, int32_t sample)
    {
        trace().setMarkerSample(id, sample);
        view->redrawPicture();
    }
    void setMarkerX(int id, int x)
    {
        trace().setMarkerX(id, x);
        view->redrawPicture();
    }

    // y counts from under the time ruler, as the window draws its rows; grab() shows the same.
    void mouse(QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        y += WaveformView::RulerHeight;
        QMouseEvent e(type, QPointF(x, y), view->mapToGlobal(QPointF(x, y)), button, held, mods);
        QApplication::sendEvent(view.get(), &e);
    }
    void press(int x, int y) { mouse(QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton); }
    void drag(int x, int y) { mouse(QEvent::MouseMove, x, y, Qt::NoButton, Qt::LeftButton); }
    void hover(int x, int y) { mouse(QEvent::MouseMove, x, y, Qt::NoButton, Qt::NoButton); }
    void release(int x, int y) { mouse(QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton); }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(view.get(), Qt::Key(k), mods); }
    void wheel(int x, int y, int delta, Qt::KeyboardModifiers mods)
    {
        QWheelEvent e(QPointF(x, y), view->mapToGlobal(QPointF(x, y)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &e);
    }
    QImage grab()
    {
        const QImage all = view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        return all.copy(0, WaveformView::RulerHeight, all.width(), all.height() - WaveformView::RulerHeight);
    }
    // The pop-up menu opened with the mouse at (x, y), closed again; its items keep their texts.
    void popupAt(int x, int y)
    {
        hover(x, y);
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(x, y + WaveformView::RulerHeight),
                            view->mapToGlobal(QPoint(x, y + WaveformView::RulerHeight)));
        QApplication::sendEvent(view.get(), &e);
        view->findChild<QMenu*>(QStringLiteral("traceMenu"))->hide();
    }
};

class WaveformViewTest : public ::testing::Test {
protected:
    Capture capture;
    void SetUp() override
    {
        InitLAGroups(capture);
        std::fill(std::begin(capture.samples), std::end(capture.samples), 0);
    }
    ScriptedPrompts prompts;
};

// Channel `ch` of group 0 toggles at every sample, starting high.
void Toggle(Capture& capture, int ch)
{
    for (int i = 0; i < LAPageSize; ++i)
        if (i % 2 == 0)
            capture.samples[i] |= uint8_t(1u << ch);
}

class WaveformViewPixels : public WaveformViewTest, public ::testing::WithParamInterface<int> {};

TEST_P(WaveformViewPixels, TracesMarkersBusAndOverviewStandWhereTheyShould)
{
    Toggle(capture, 0);
    for (int i = 0; i < LAPageSize; ++i)
        capture.samples[LAPageSize + i] = 0x55; // group 1, a bus at start
    Window window(capture, GetParam(), 700);
    // At start all three markers stand on the plot's left edge, the trigger's blue tag last.
    QImage img = window.grab();
    const int x0 = window->nameWidth();
    EXPECT_EQ(img.pixel(x0 - 10, 12), Blue);
    EXPECT_EQ(img.pixel(x0, 100), Blue) << "trigger line drawn last";
    // In whole view the toggling channel fills every pixel column up to the end of the data or
    // of the plot, however wide the picture.
    window.act("wholeViewAction");
    img = window.grab();
    const int dataEnd = std::min(window.trace().plotWidth(), XOfSample(LAPageSize, 1, window.trace().scale(), 0));
    EXPECT_GT(dataEnd, 500);
    for (int x : {x0 + 1, x0 + dataEnd / 2, x0 + dataEnd - 2})
        EXPECT_EQ(img.pixel(x, 178), Red) << x;
    window.act("wholeViewAction");

    while (window.trace().zoomPosition() < 12)
        window.act("zoomInAction");
    window.setMarkerSample(0, 10);
    window.setMarkerX(1, 160);
    window->redrawPicture();
    img = window.grab();
    const int sw = 8;
    // Channel 0 (red, bottom row of group 0): low at y = 25+20+140, high 14 above; the first
    // step is high, then an edge at every step boundary.
    const int low = 185, high = 171;
    EXPECT_EQ(img.pixel(x0 + 2, high), Red);
    EXPECT_EQ(img.pixel(x0 + 12, low), Red);
    EXPECT_EQ(img.pixel(x0 + sw, (low + high) / 2), Red);
    EXPECT_EQ(img.pixel(x0 + 2 * sw, (low + high) / 2), Red);
    EXPECT_NE(img.pixel(x0 + sw + 3, (low + high) / 2), Red);
    // Channel 7 of group 0 (white) stays low at y = 45.
    EXPECT_EQ(img.pixel(x0 + 30, 45), 0xFFFFFFFF);
    // M0 red at sample 10, M1 green at its pixel; their tags above the plot.
    EXPECT_EQ(img.pixel(x0 + 10 * sw, 300), Red);
    EXPECT_EQ(img.pixel(x0 + 10 * sw - 10, 12), Red);
    EXPECT_EQ(img.pixel(x0 + 160, 300), Green);
    EXPECT_EQ(img.pixel(x0 + 160 + 9, 5), Green);
    // The bus of group 1 (yellow), its band edges at y = 190+20 and 14 above, and its value
    // text "55" between them.
    const int busLow = 210;
    EXPECT_EQ(img.pixel(x0 + 50, busLow), Yellow);
    EXPECT_EQ(img.pixel(x0 + 50, busLow - 14), Yellow);
    int textPixels = 0;
    for (int x = x0 + 8; x < x0 + window.trace().plotWidth(); ++x)
        for (int y = busLow - 12; y < busLow - 2; ++y)
            textPixels += qRed(img.pixel(x, y)) > 150 && qGreen(img.pixel(x, y)) > 150 &&
                          qBlue(img.pixel(x, y)) < 120; // the glyphs may be smoothed
    EXPECT_GT(textPixels, 10);
    EXPECT_EQ(window.label("m0Label")->text(), QStringLiteral("M0: 10 µs"));
    // The overview strip has M0's line where its sample lies in the whole capture.
    window.setMarkerSample(0, 20000);
    window->redrawPicture();
    img = window.grab();
    // The strip lies under the horizontal bar, 15 pixels in from its ends.
    const QRect bar = window.hBar()->geometry();
    const QRect strip(bar.x() + 15, bar.bottom() + 4, bar.width() - 30, 10);
    EXPECT_EQ(img.pixel(strip.x() + OverviewX(20000, strip.width()), strip.y() - WaveformView::RulerHeight + 10), Red);
    EXPECT_NE(img.pixel(x0 + 10 * sw, 300), Red) << "M0 out of view has no line in the plot";
}

INSTANTIATE_TEST_SUITE_P(Widths, WaveformViewPixels, ::testing::Values(700, 2300));

TEST_F(WaveformViewTest, EverySampleCanBeScrolledToAtEveryZoomAndWidth)
{
    for (int width : {400, 700, 1920, 2300}) {
        Window window(capture, width, 600);
        while (window.trace().zoomPosition() > 0)
            window.act("zoomOutAction");
        for (int pos = 0; pos < ZoomPositions; ++pos) {
            SCOPED_TRACE(testing::Message() << width << " px, zoom " << pos);
            while (window.trace().zoomPosition() < pos)
                window.act("zoomInAction");
            window.hBar()->scrollMessage(scBottom);
            EXPECT_EQ(window.trace().first(), window.hBar()->position());
            EXPECT_LT(XOfSample(LAPageSize - 1, window.trace().stepWidth(), window.trace().scale(), window.trace().first()),
                      window.trace().plotWidth());
        }
    }
}

TEST_F(WaveformViewTest, AZoomThatTheBarLimitsStillMovesTheView)
{
    Window window(capture, 1920, 600);
    window.act("wholeViewAction"); // whole view: the page holds every sample
    const int x0 = window->nameWidth();
    // A band over the right half zooms in there, although the bar had to stay at 0 before.
    window.press(x0 + 800, 100);
    window.drag(x0 + 900, 120);
    window.release(x0 + 900, 120);
    EXPECT_EQ(window.trace().first(), window.hBar()->position());
    EXPECT_EQ(window.trace().first(), 800 * SamplesPerPixel(ZoomScales[4]));
}

TEST_F(WaveformViewTest, RubberBandZoomsInOnItOrOutByItsRatio)
{
    Window window(capture, 1000, 600);
    while (window.trace().zoomPosition() < 9)
        window.act("zoomInAction"); // 1 pixel per sample
    window.scrollTo(1000);
    const int x0 = window->nameWidth();
    // 5 pixels or less: nothing, and nothing drawn by the next move.
    window.press(x0 + 100, 100);
    window.drag(x0 + 105, 110);
    window.release(x0 + 105, 110);
    EXPECT_EQ(window.trace().zoomPosition(), 9);
    EXPECT_FALSE(window.trace().band().active);
    const QImage before = window.grab();
    window.drag(x0 + 200, 150);
    EXPECT_EQ(window.grab(), before);
    // Left to right: the view starts at the band's left edge; 100 of ~900 pixels round up to 16x.
    window.press(x0 + 100, 100);
    window.drag(x0 + 200, 150);
    window.release(x0 + 200, 150);
    EXPECT_EQ(window.trace().first(), 1100);
    EXPECT_EQ(window.trace().zoomPosition(), 13);
    // Right to left: zoom out by the ratio, the first sample stays.
    window.press(x0 + 300, 100);
    window.drag(x0 + 50, 150);
    window.release(x0 + 50, 150);
    EXPECT_EQ(window.trace().first(), 1100);
    EXPECT_EQ(window.trace().zoomPosition(), 12);
}

TEST_F(WaveformViewTest, ZoomButtonsStopAtTheEnds)
{
    Window window(capture, 700, 500);
    while (window.trace().zoomPosition() > 0)
        window.act("zoomOutAction");
    window.act("zoomOutAction");
    EXPECT_EQ(window.trace().zoomPosition(), 0);
    EXPECT_EQ(window.trace().scale(), 1.0 / 512);
    window.act("zoomInAction");
    EXPECT_EQ(window.trace().zoomPosition(), 1);
    for (int i = 0; i < 20; ++i)
        window.act("zoomInAction");
    EXPECT_EQ(window.trace().zoomPosition(), 16);
    EXPECT_EQ(window.trace().zoomCode(), -16);
}

TEST_F(WaveformViewTest, WholeViewComesBackToEveryZoomStep)
{
    for (int saved : {0, 5, 12, 16}) {
        SCOPED_TRACE(saved);
        Window window(capture, 1200, 500);
        while (window.trace().zoomPosition() < saved)
            window.act("zoomInAction");
        while (window.trace().zoomPosition() > saved)
            window.act("zoomOutAction");
        window.scrollTo(100);
        const int32_t first = window.trace().first();
        window.act("wholeViewAction");
        EXPECT_EQ(window.trace().first(), 0);
        EXPECT_EQ(window.trace().zoomPosition(), ZoomPositionFitting((window->painter().pictureWidth() - 8 - 88) / 32768.0));
        window.act("wholeViewAction");
        EXPECT_EQ(window.trace().zoomPosition(), saved);
        EXPECT_EQ(window.trace().first(), first);
    }
}

TEST_F(WaveformViewTest, DividerDragStopsAtItsLimitsAndShowsTheSplitCursor)
{
    Window window(capture, 700, 500);
    window.hover(88, 100);
    EXPECT_EQ(window->cursor().shape(), Qt::SplitHCursor);
    window.hover(88, 15);
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
    window.hover(90, 100);
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
    window.press(88, 100);
    window.drag(10, 100);
    EXPECT_EQ(window->nameWidth(), 20);
    window.drag(300, 100);
    EXPECT_EQ(window->nameWidth(), 100);
    window.release(300, 100);
    window.drag(50, 100); // the drag ended with the release
    EXPECT_EQ(window->nameWidth(), 100);
}

TEST_F(WaveformViewTest, DraggedMarkerStopsAtThePlotEdgeAndSnapsOnRelease)
{
    Window window(capture, 700, 500);
    while (window.trace().zoomPosition() < 12)
        window.act("zoomInAction");
    const int x0 = window->nameWidth();
    // At start the three tags stand side by side: the trigger's, M0's, then M1's.
    EXPECT_LT(window.trace().marker(2).tagRight, window.trace().marker(0).tagLeft);
    EXPECT_LT(window.trace().marker(0).tagRight, window.trace().marker(1).tagLeft);
    EXPECT_EQ(window.trace().marker(2).tagLeft, -10);
    window.press(x0 + (window.trace().marker(1).tagLeft + window.trace().marker(1).tagRight) / 2, 12); // M1's tag
    EXPECT_TRUE(window.trace().dragging());
    EXPECT_EQ(window.trace().draggedMarker(), 1);
    window.drag(x0 + 2000, 12);
    EXPECT_EQ(window.trace().marker(1).x, window.trace().plotWidth());
    window.drag(x0 + 2000 - 45, 12);
    EXPECT_EQ(window.trace().marker(1).x, window.trace().plotWidth() - 45);
    window.release(x0 + 2000 - 45, 12);
    EXPECT_EQ(window.trace().marker(1).x % 8, 0);
    EXPECT_EQ(window.trace().marker(1).pos, window.trace().marker(1).x / 8);
}

TEST_F(WaveformViewTest, MenuCountsRisingEdgesAndFrequencyBetweenTheMarkers)
{
    // Channel 6 rises at 20, 40, 60, 80 and 100 and falls 5 samples later.
    for (int r : {20, 40, 60, 80, 100})
        for (int i = r; i < r + 5; ++i)
            capture.samples[i] |= 0x40;
    Window window(capture, 700, 500);
    while (window.trace().zoomPosition() < 9)
        window.act("zoomInAction");
    window.setMarkerSample(0, 10);
    window.setMarkerX(1, 110);
    window->redrawPicture();
    ASSERT_EQ(window.trace().marker(1).pos, 110);
    // Channel 6 is row 1 of group 0: rows of 20 from y 33 (rowTop 25 + 8).
    window.popupAt(200, 33 + 20 + 10);
    EXPECT_TRUE(window.action("risingEdgesAction")->isVisible());
    EXPECT_EQ(window.action("risingEdgesAction")->text(), QStringLiteral("上升沿 <LA.6>: 5"));
    // Whole periods of 20 samples at 1 MHz; pulses of 5 samples high, 15 low.
    EXPECT_EQ(window.action("frequencyAction")->text(), QStringLiteral("频率 <LA.6>: 50.00 kHz"));
    EXPECT_EQ(window.action("periodAction")->text(), QStringLiteral("周期 <LA.6>: 20 µs"));
    EXPECT_EQ(window.action("dutyAction")->text(), QStringLiteral("占空比 <LA.6>: 25.0%"));
    EXPECT_EQ(window.action("fallingEdgesAction")->text(), QStringLiteral("下降沿 <LA.6>: 5"));
    EXPECT_EQ(window.action("highPulseAction")->text(), QStringLiteral("高电平脉宽 <LA.6>: 最短 5 µs · 最长 5 µs"));
    EXPECT_EQ(window.action("lowPulseAction")->text(), QStringLiteral("低电平脉宽 <LA.6>: 最短 15 µs · 最长 15 µs"));
    EXPECT_EQ(window.action("renameChannelAction")->text(), QStringLiteral("重命名: LA.6"));
    EXPECT_EQ(window.action("busToggleAction")->text(), QStringLiteral("收缩: LA"));
    // The count the test makes from the samples, at another rate and span.
    window.rateBox()->setCurrentIndex(0);
    window.setMarkerX(1, 65);
    window->redrawPicture();
    window.popupAt(200, 63);
    std::vector<int> rises;
    for (int s = 11; s <= 65; ++s)
        if ((capture.samples[s] & 0x40) && !(capture.samples[s - 1] & 0x40))
            rises.push_back(s);
    ASSERT_GE(rises.size(), 2u);
    EXPECT_EQ(window.action("risingEdgesAction")->text(), QStringLiteral("上升沿 <LA.6>: %1").arg(rises.size()));
    // 20 ns a sample now, the capture's settings being unknown: the selector's rate.
    const double periodNs = double(rises.back() - rises.front()) / double(rises.size() - 1) * 20;
    EXPECT_EQ(window.action("frequencyAction")->text(),
              QStringLiteral("频率 <LA.6>: ") + QString::fromStdString(FrequencyUnitText(1e9 / periodNs)));
    // M0 = M1: no measurement.
    window.setMarkerX(1, 10);
    window->redrawPicture();
    window.popupAt(200, 63);
    EXPECT_FALSE(window.action("risingEdgesAction")->isVisible());
    EXPECT_FALSE(window.action("countsSeparator")->isVisible());
}

TEST_F(WaveformViewTest, MenuOverTheBackupOffersExpandOrCollapseButNoRename)
{
    Window window(capture, 700, 600);
    window.popupAt(200, 190 + 8 + 10); // group 1 collapsed under the expanded group 0
    EXPECT_EQ(window.action("busToggleAction")->text(), QStringLiteral("展开: Backup"));
    EXPECT_FALSE(window.action("renameChannelAction")->isVisible());
    window.act("backupGroupAAction"); // backup of the expanded group 0
    EXPECT_EQ(window.action("backupGroupAAction")->text(), QStringLiteral("组 A: LA"));
    window.popupAt(200, 190 + 8 + 30);
    // The copy holds group 0's name; on screen and in the menu the two stay apart.
    EXPECT_EQ(window.action("busToggleAction")->text(), QStringLiteral("收缩: 备份 LA"));
    EXPECT_EQ(window.action("openWaveBackupAction")->text(), QStringLiteral("到备份组: 备份 LA..."));
    EXPECT_EQ(window.action("openWaveMainAction")->text(), QStringLiteral("到主组: LA..."));
    EXPECT_FALSE(window.action("renameChannelAction")->isVisible());
    window.action("busToggleAction")->trigger();
    EXPECT_EQ(capture.groups[1].bus, 1);
    EXPECT_EQ(capture.groups[1].rowHeight, 25);
    // Over no group nothing group-related shows.
    window.popupAt(200, 450);
    EXPECT_FALSE(window.action("busToggleAction")->isVisible());
}

TEST_F(WaveformViewTest, DoubleClickInTheNameColumnCollapsesAndExpands)
{
    Window window(capture, 700, 500);
    QTest::mouseDClick(window.view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 60 + WaveformView::RulerHeight));
    EXPECT_EQ(capture.groups[0].bus, 1);
    EXPECT_EQ(capture.groups[0].rowHeight, 25);
    EXPECT_EQ(capture.groups[1].rowTop, 50);
    QTest::mouseDClick(window.view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40 + WaveformView::RulerHeight));
    EXPECT_EQ(capture.groups[0].bus, 0);
    EXPECT_EQ(capture.groups[1].rowTop, 190);
}

TEST_F(WaveformViewTest, RenameTakesTheDialogsTextUnlessCancelled)
{
    Window window(capture, 700, 500);
    window.popupAt(200, 33 + 7 * 20 + 10); // channel 0
    ASSERT_EQ(window.action("renameChannelAction")->text(), QStringLiteral("重命名: LA.0"));
    prompts.modalAnswers.push_back([](QDialog& d) {
        d.findChild<GbkNameEdit*>()->setText(QStringLiteral("时钟"));
        return int(QDialog::Rejected);
    });
    window.action("renameChannelAction")->trigger();
    EXPECT_EQ(ChannelName(capture, 0, 0), QStringLiteral("LA.0"));
    ASSERT_EQ(prompts.modalTitles.size(), 1u);
    EXPECT_EQ(prompts.modalTitles[0], QStringLiteral("重命名: LA.0"));
    prompts.modalAnswers.push_back([](QDialog& d) {
        d.findChild<GbkNameEdit*>()->setText(QStringLiteral("时钟"));
        return int(QDialog::Accepted);
    });
    window.action("renameChannelAction")->trigger();
    EXPECT_EQ(ChannelName(capture, 0, 0), QStringLiteral("时钟"));
}

TEST_F(WaveformViewTest, WaveformFilesLoadAndSaveWithOneOverwriteQuestion)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.LA"));
    Window window(capture, 700, 500);
    // A short file fails with the message and the name.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100, 'x'));
    }
    prompts.fileAnswers.push_back(path);
    window.action("loadFileAction")->trigger();
    EXPECT_EQ(prompts.fileTitles.back(), QStringLiteral("调入波形文件"));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].second, QStringLiteral("读文件错:  ") + path +
                                              QStringLiteral("\n文件只有 100 字节, 波形文件至少有 198717 字节 (文件不完整或不是波形文件)"));
    // Saving over it: the dialog does not ask, the window asks once; No keeps the file.
    prompts.fileAnswers.push_back(path);
    prompts.confirmAnswers.push_back(false);
    window.action("saveFileAction")->trigger();
    EXPECT_EQ(prompts.fileTitles.back(), QStringLiteral("保存波形文件"));
    EXPECT_FALSE(prompts.saveAsksOverwrite.back());
    ASSERT_EQ(prompts.confirmTexts.size(), 1u);
    EXPECT_EQ(prompts.confirmTexts[0], QStringLiteral("文件已存在, 重写? ") + path);
    EXPECT_EQ(QFileInfo(path).size(), 100);
    prompts.fileAnswers.push_back(path);
    prompts.confirmAnswers.push_back(true);
    window.action("saveFileAction")->trigger();
    EXPECT_EQ(QFileInfo(path).size(), LAFileSize);
    EXPECT_EQ(prompts.confirmTexts.size(), 2u);
    // A new name is not asked about; a failed save is reported.
    const QString fresh = dir.filePath(QStringLiteral("b.LA"));
    prompts.fileAnswers.push_back(fresh);
    window.action("saveFileAction")->trigger();
    EXPECT_EQ(prompts.confirmTexts.size(), 2u);
    EXPECT_TRUE(QFileInfo::exists(fresh));
    const QString bad = dir.filePath(QStringLiteral("missing/c.LA"));
    prompts.fileAnswers.push_back(bad);
    window.action("saveFileAction")->trigger();
    EXPECT_EQ(prompts.texts().back(), QStringLiteral("写文件错:  ") + bad + QStringLiteral("\n") + SystemErrorText(ENOENT));
    // Loading brings the saved store back and repaints.
    capture.groups[0].bus = 1;
    prompts.fileAnswers.push_back(fresh);
    window.action("loadFileAction")->trigger();
    EXPECT_EQ(capture.groups[0].bus, 0);
    EXPECT_EQ(capture.groups[1].rowTop, 190);
}

TEST_F(WaveformViewTest, KeyboardZoomsPansAndMovesTheSelectedMarker)
{
    Window window(capture, 1000, 500);
    while (window.trace().zoomPosition() < 9)
        window.act("zoomInAction");
    window.key(Qt::Key_Plus);
    EXPECT_EQ(window.trace().zoomPosition(), 10);
    window.key(Qt::Key_Minus);
    EXPECT_EQ(window.trace().zoomPosition(), 9);
    window.key(Qt::Key_End);
    EXPECT_EQ(window.trace().first(), window.hBar()->max() - window.hBar()->pageSize() + 1);
    window.key(Qt::Key_Home);
    EXPECT_EQ(window.trace().first(), 0);
    window.key(Qt::Key_PageDown);
    EXPECT_EQ(window.trace().first(), window.hBar()->pageSize());
    window.key(Qt::Key_Left);
    EXPECT_EQ(window.trace().first(), window.hBar()->pageSize() - 10);
    // Jump to M0, move it by one sample, jump to the trigger.
    window.setMarkerSample(0, 5000);
    window.key(Qt::Key_0);
    EXPECT_EQ(window.trace().first(), 5000);
    window.key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(window.trace().marker(0).pos, 5001);
    window.key(Qt::Key_T);
    EXPECT_EQ(window.trace().first(), 0);
    window.key(Qt::Key_M); // M1 now
    window.key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(window.trace().marker(1).x, 1);
    EXPECT_EQ(window.trace().marker(1).pos, 1);
    // Ctrl+wheel zooms about the mouse: the sample under it stays under it.
    const int x0 = window->nameWidth();
    window.scrollTo(3000);
    const int32_t under = SampleAtX(400, window.trace().stepWidth(), window.trace().scale(), window.trace().first());
    window.wheel(x0 + 400, 100, 120, Qt::ControlModifier);
    EXPECT_EQ(window.trace().zoomPosition(), 10);
    EXPECT_EQ(SampleAtX(400, window.trace().stepWidth(), window.trace().scale(), window.trace().first()), under);
    // A plain wheel pans.
    const int32_t first = window.trace().first();
    window.wheel(x0 + 400, 100, -120, Qt::NoModifier);
    EXPECT_GT(window.trace().first(), first);
    // The menu shows the keys.
    EXPECT_EQ(window.action("zoomInAction")->shortcut(), QKeySequence(Qt::Key_Plus));
    EXPECT_EQ(window.action("goToTriggerAction")->shortcut(), QKeySequence(Qt::Key_T));
}

TEST_F(WaveformViewTest, ExportsTheSamplesAsVcdAndThePictureAsPng)
{
    for (int i = 0; i < 300; ++i)
        capture.samples[i] = uint8_t(i * 37 / 11);
    capture.sampleCount = 300;
    QTemporaryDir dir;
    Window window(capture, 700, 500);
    const QString vcd = dir.filePath(QStringLiteral("a.vcd"));
    prompts.fileAnswers.push_back(vcd);
    window.action("exportVcdAction")->trigger();
    QFile f(vcd);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string text = f.readAll().toStdString();
    VcdFile file;
    ReadError error;
    ASSERT_TRUE(ReadVcd(text, file, error)) << error.reason;
    EXPECT_EQ(file.timescale, "1 us");
    EXPECT_EQ(file.endTime, 300);
    ASSERT_EQ(file.vars.size(), 16u); // 8 + 8 wires, no vectors unless asked for
    EXPECT_EQ(file.vars[0].name, "LA.0");
    for (int ch = 0; ch < 8; ++ch) {
        const std::vector<uint64_t> got = VcdSamples(file, size_t(ch), 300, 1);
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ(got[size_t(i)], uint64_t(capture.samples[i] >> ch & 1)) << ch << " " << i;
    }
    const QString png = dir.filePath(QStringLiteral("a.png"));
    prompts.fileAnswers.push_back(png);
    window.action("exportPngAction")->trigger();
    QImage img(png);
    EXPECT_EQ(img.size(), window->painter().picture().size());
    EXPECT_TRUE(prompts.messages.empty());
    capture.sampleCount = LAPageSize;
}

// The traces are written into the picture directly; inside the picture they must be the very
// pixels QPainter's one-pixel pen draws, or the pixel tests above would only check our own idea.
struct RandomRuns {
    std::mt19937 rng{11};
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    // A polyline of horizontal and vertical runs inside `box`, zero-length and doubling-back
    // runs included.
    std::vector<QPoint> make(const QRect& box)
    {
        std::vector<QPoint> pts;
        QPoint at(pick(box.left(), box.right()), pick(box.top(), box.bottom()));
        const int n = pick(0, 12);
        for (int i = 0; i < n; ++i) {
            pts.push_back(at);
            if (pick(0, 1))
                at.setX(pick(0, 3) == 0 ? at.x() : pick(box.left(), box.right()));
            else
                at.setY(pick(0, 3) == 0 ? at.y() : pick(box.top(), box.bottom()));
        }
        return pts;
    }
};

std::string Describe(const std::vector<QPoint>& pts, const QRect& clip)
{
    QString t;
    for (QPoint q : pts)
        t += QStringLiteral("(%1,%2)").arg(q.x()).arg(q.y());
    return (t + QStringLiteral(" clip %1,%2 %3x%4").arg(clip.x()).arg(clip.y()).arg(clip.width()).arg(clip.height()))
        .toStdString();
}

TEST(TraceRaster, DrawsWhatQPainterDrawsForEveryChannelTrace)
{
    // Channel 0 toggles every sample, 1..3 count, 4 is random, 5 steady high, 6 steady low, 7
    // has rare edges; the data ends early so traces also stop short.
    std::vector<uint8_t> data(4000);
    std::mt19937 rng(5);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t((i & 1) | ((i >> 2) & 0x0E) | (rng() & 0x10) | 0x20 | ((i / 700) & 1) << 7);
    const SamplePage page{data.data(), 3000};
    const int width = 700, x0 = 60, y = 30;
    const QRect clip(3, 20, width - 3 - 8, 40);
    std::vector<StepEntry> steps;
    std::vector<TracePoint> points;
    for (int zoom = 0; zoom < ZoomPositions; ++zoom)
        for (int32_t first : {0, 1, 7, 2990})
            for (int ch = 0; ch < 8; ++ch) {
                BuildChannelSteps(page, ch, ZoomCodes[zoom], width, first, steps);
                ChannelTracePoints(steps, StepWidth(ZoomCodes[zoom]), x0, y, points);
                // A repeated point makes QPainter drop the next run's first pixel, a gap at the
                // start of fine traces that is not worth copying, so it gets none here.
                std::vector<QPoint> pts;
                for (const TracePoint& t : points)
                    if (pts.empty() || pts.back() != QPoint(t.x, t.y))
                        pts.emplace_back(t.x, t.y);
                QImage want(width, 50, QImage::Format_RGB32), got(width, 50, QImage::Format_RGB32);
                want.fill(0xFFC0C0C0);
                got.fill(0xFFC0C0C0);
                {
                    QPainter p(&want);
                    p.setClipRect(clip);
                    p.setPen(QPen(QColor(Red), 1));
                    p.drawPolyline(pts.data(), int(pts.size()));
                }
                ASSERT_TRUE(PlotRectilinearPolyline(got, clip, pts.data(), int(pts.size()), Red)) << "zoom " << zoom << " first " << first << " channel " << ch << " " << [&] {
                    for (size_t i = 1; i < pts.size(); ++i)
                        if (pts[i].x() != pts[i - 1].x() && pts[i].y() != pts[i - 1].y())
                            return std::to_string(i) + ": " + std::to_string(pts[i - 1].x()) + "," + std::to_string(pts[i - 1].y()) + " " + std::to_string(pts[i].x()) + "," + std::to_string(pts[i].y());
                    return std::string();
                }();
                ASSERT_EQ(got, want) << "zoom " << zoom << " first " << first << " channel " << ch << " " << [&] {
                    for (int yy = 0; yy < 50; ++yy)
                        for (int xx = 0; xx < width; ++xx)
                            if (got.pixel(xx, yy) != want.pixel(xx, yy)) {
                                std::string t = std::to_string(xx) + "," + std::to_string(yy) + (got.pixel(xx, yy) == Red ? " extra" : " missing") + " near";
                                for (QPoint q : pts)
                                    if (std::abs(q.x() - xx) < 6)
                                        t += " (" + std::to_string(q.x()) + "," + std::to_string(q.y()) + ")";
                                return t;
                            }
                    return std::string();
                }();
            }
}

// Rows scrolled half out of the plot and runs past its ends are clipped; clipping must only take
// pixels away outside the clip. (QPainter itself drops the corner pixel where a run it clips
// meets another, a gap in the trace that this drawing does not copy.)
TEST(TraceRaster, ClippingOnlyRemovesWhatLiesOutsideTheClip)
{
    RandomRuns r;
    for (int round = 0; round < 400; ++round) {
        const QSize size(r.pick(1, 60), r.pick(1, 40));
        const std::vector<QPoint> pts = r.make(QRect(-15, -15, size.width() + 30, size.height() + 30));
        const QRect clip(r.pick(-5, size.width()), r.pick(-5, size.height()), r.pick(0, 70), r.pick(0, 50));
        QImage whole(size + QSize(40, 40), QImage::Format_RGB32), got(size, QImage::Format_RGB32);
        whole.fill(0xFFFFFFFF);
        got.fill(0xFFFFFFFF);
        const std::vector<QPoint> shifted = [&] {
            std::vector<QPoint> v;
            for (QPoint q : pts)
                v.push_back(q + QPoint(20, 20));
            return v;
        }();
        ASSERT_TRUE(PlotRectilinearPolyline(whole, whole.rect(), shifted.data(), int(shifted.size()), 0xFF000000));
        ASSERT_TRUE(PlotRectilinearPolyline(got, clip, pts.data(), int(pts.size()), 0xFF000000));
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb want = clip.contains(x, y) ? whole.pixel(x + 20, y + 20) : 0xFFFFFFFF;
                ASSERT_EQ(got.pixel(x, y), want) << "round " << round << " at " << x << "," << y << " "
                                                 << Describe(pts, clip);
            }
    }
}

TEST(TraceRaster, LeavesSlantedRunsAndOtherFormatsToQPainter)
{
    QImage img(20, 20, QImage::Format_RGB32);
    img.fill(0xFFFFFFFF);
    const QImage before = img.copy();
    const QPoint slanted[] = {{0, 0}, {5, 0}, {9, 4}};
    EXPECT_FALSE(PlotRectilinearPolyline(img, img.rect(), slanted, 3, 0xFF000000));
    EXPECT_EQ(img, before);
    QImage grey(20, 20, QImage::Format_Grayscale8);
    const QPoint flat[] = {{0, 0}, {5, 0}};
    EXPECT_FALSE(PlotRectilinearPolyline(grey, grey.rect(), flat, 2, 0xFF000000));
}

} // namespace

namespace {

// Times come from the capture's rate: a capture taken at 1 MHz reads the same whatever the
// selector shows afterwards, in the read-outs, the menu and the ruler; its settings show in the
// menu. A capture whose settings are unknown is timed by the selector, as before.
TEST_F(WaveformViewTest, TimesUseTheRateTheCaptureWasTakenAt)
{
    for (int i = 0; i < LAPageSize; ++i)
        capture.samples[i] = uint8_t(i % 200 < 100); // 5 kHz at 1 MHz on channel 0
    SetCaptureSettings(capture, 0, 0x0F, 0x00, "XXXX0000", 1797330660);
    Window window(capture, 700, 500);
    window.setMarkerSample(0, 30144);
    window.setMarkerX(1, 0);
    window->redrawPicture();
    const QString m0 = window.label("m0Label")->text(), dM = window.label("markerSpanLabel")->text();
    EXPECT_EQ(m0, QStringLiteral("M0: 30.144 ms"));
    window.popupAt(200, 33 + 7 * 20 + 10); // channel 0
    const QString frequency = window.action("frequencyAction")->text();
    EXPECT_TRUE(window.action("captureInfoAction")->text().startsWith(QStringLiteral("采样率 1MHz · 触发 XXXX0000 · 2026-12-1")))
        << window.action("captureInfoAction")->text().toStdString();
    const auto labels = window->painter().rulerLabels();
    for (int index : {4, 0, 6}) {
        window.rateBox()->setCurrentIndex(index);
        window.popupAt(200, 33 + 7 * 20 + 10);
        EXPECT_EQ(window.label("m0Label")->text(), m0) << index;
        EXPECT_EQ(window.label("markerSpanLabel")->text(), dM) << index;
        EXPECT_EQ(window.action("frequencyAction")->text(), frequency) << index;
        EXPECT_EQ(window->painter().rulerLabels().size(), labels.size()) << index;
        EXPECT_EQ(window->painter().rulerLabels().front().text, labels.front().text) << index;
    }
    EXPECT_EQ(frequency, QStringLiteral("频率 <LA.0>: 5.000 kHz"));

    // A file without settings: the selector's rate.
    capture.settings[0].known = false;
    window.rateBox()->setCurrentIndex(4); // 100 kHz
    EXPECT_EQ(window.label("m0Label")->text(), QStringLiteral("M0: 301.44 ms"));
    window.popupAt(200, 33 + 7 * 20 + 10);
    EXPECT_EQ(window.action("captureInfoAction")->text(), QStringLiteral("采样率 100kHz · 未记录采样设置"));
}

// Capture at 1 MHz, 备份 → 组 A, capture at 10 MHz with other samples: the backup's channels
// are measured on the backup's samples at the rate they were taken at, and the menu says the
// two rates differ.
TEST_F(WaveformViewTest, TheBackupIsMeasuredOnItsOwnSamplesAtItsOwnRate)
{
    for (int i = 0; i < LAPageSize; ++i) // channel 0: 200 samples a period
        capture.samples[i] = i % 200 < 100 ? 1 : 0;
    SetCaptureSettings(capture, RateTable[3].code, 0, 0, "XXXXXXXX", 0); // 1M
    Window window(capture, 700, 600);
    window.act("backupGroupAAction");
    for (int i = 0; i < LAPageSize; ++i) // channel 0: 20 samples a period
        capture.samples[i] = i % 20 < 10 ? 1 : 0;
    SetCaptureSettings(capture, RateTable[2].code, 0, 0, "XXXXXXXX", 0); // 10M
    // The markers stand on the main group's time axis: from 0 to about 3 ms, which holds some 1,500 of the
    // main group's periods and some 15 of the backup's. Measuring the backup's samples 0..30,000 as if
    // they were on its own axis would count 150.
    window.zoomTo(0);
    window.scrollTo(0);
    window.setMarkerSample(0, 0);
    window.setMarkerSample(1, 30000);
    ASSERT_EQ(window.trace().marker(0).pos, 0);
    ASSERT_GE(window.trace().marker(1).pos, 29000); // M1 stands on its pixel
    const int64_t m1 = window.trace().marker(1).pos;
    const struct {
        int y; // channel 0's row of each group
        const char *name, *period, *frequency;
        int64_t rising;
    } cases[] = {
        {33 + 7 * 20 + 10, "LA.0", "2 µs", "500.0 kHz", m1 / 20},
        {190 + 8 + 7 * 20 + 10, "LA.0", "200 µs", "5.000 kHz", m1 / 10 / 200}, // the backup, expanded as group 0 was
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.period);
        window.popupAt(200, c.y);
        const QString tag = QStringLiteral(" <") + QString::fromLatin1(c.name) + QStringLiteral(">: ");
        EXPECT_EQ(window.action("periodAction")->text(), QStringLiteral("周期") + tag + QString::fromUtf8(c.period));
        EXPECT_EQ(window.action("frequencyAction")->text(), QStringLiteral("频率") + tag + QString::fromUtf8(c.frequency));
        EXPECT_EQ(window.action("risingEdgesAction")->text(), QStringLiteral("上升沿") + tag + QString::number(c.rising));
    }
    EXPECT_TRUE(window.action("captureInfoAction")->text().endsWith(QStringLiteral(" · 备份组 1MHz")))
        << window.action("captureInfoAction")->text().toStdString();
    EXPECT_EQ(GroupRateNote(capture), "本组 1MHz · 主组 10MHz");
}

// The ruler's labels never meet, at every zoom step, at widths from narrow to very wide, and
// at every rate; the read-outs are wide enough for their text at the largest values.
TEST_F(WaveformViewTest, RulerLabelsNeverOverlapAndReadOutsFitTheirText)
{
    for (int width : {400, 700, 1920, 2600}) {
        Window window(capture, width, 500);
        for (int rate : {0, 1, 3, 6}) {
            SetCaptureSettings(capture, RateTable[rate].code, 0, 0, "XXXXXXXX", 0);
            while (window.trace().zoomPosition() > 0)
                window.act("zoomOutAction");
            for (int zoom = 0; zoom < ZoomPositions; ++zoom) {
                SCOPED_TRACE(testing::Message() << "width " << width << " rate " << rate << " zoom " << zoom);
                window.scrollTo(zoom * 1931 % LAPageSize);
                window.setMarkerSample(0, 32767);
                window.setMarkerX(1, window.trace().plotWidth());
                window->redrawPicture();
                const auto& labels = window->painter().rulerLabels();
                ASSERT_GE(labels.size(), 1u);
                for (size_t k = 1; k < labels.size(); ++k)
                    ASSERT_LT(labels[k - 1].x + labels[k - 1].width, labels[k].x)
                        << labels[k - 1].text.toStdString() << " meets " << labels[k].text.toStdString();
                for (QLabel* l : {window.label("m0Label"), window.label("m1Label"), window.label("markerSpanLabel")})
                    ASSERT_GE(l->contentsRect().width(), l->fontMetrics().horizontalAdvance(l->text()))
                        << l->text().toStdString();
                window.act("zoomInAction");
            }
        }
    }
}

// Zoomed out, M1 keeps its pixel and stands far past the 32768 samples: its read-out says there
// is no data there, and the menu measures up to the last sample, as the test counts them.
TEST_F(WaveformViewTest, AMarkerPastTheDataSaysSoAndMeasuresUpToTheLastSample)
{
    // Channel 0: pulses of 100 samples every 200 from sample 31000, high at the last sample.
    for (int i = 31000; i < LAPageSize; ++i)
        capture.samples[i] = uint8_t((i + 50) % 200 < 100);
    ASSERT_EQ(capture.samples[LAPageSize - 1] & 1, 1);
    SetCaptureSettings(capture, 0, 0, 0, "XXXXXXXX", 0); // 1 MHz
    Window window(capture, 700, 500);
    window.zoomTo(9);
    window.scrollTo(31000);
    window.setMarkerSample(MarkerM0, 31500);
    window.setMarkerX(MarkerM1, 300);
    EXPECT_EQ(window.label("m1Label")->text(), QStringLiteral("M1: 31.3 ms"));
    window.zoomTo(0);
    const int32_t m0 = window.trace().marker(MarkerM0).pos, m1 = window.trace().marker(MarkerM1).pos;
    ASSERT_GT(m1, LAPageSize);
    EXPECT_EQ(window.label("m1Label")->text(), QStringLiteral("M1: %1 ms (无数据)").arg(m1 / 1000.0));
    EXPECT_FALSE(window.label("m0Label")->text().contains(QStringLiteral("无数据")));
    int rising = 0, falling = 0;
    for (int i = m0 + 1; i < LAPageSize; ++i) {
        const int was = capture.samples[i - 1] & 1, now = capture.samples[i] & 1;
        rising += now > was;
        falling += now < was;
    }
    window.popupAt(200, 33 + 7 * 20 + 10); // channel 0
    EXPECT_EQ(window.action("risingEdgesAction")->text(), QStringLiteral("上升沿 <LA.0>: %1").arg(rising));
    EXPECT_EQ(window.action("fallingEdgesAction")->text(), QStringLiteral("下降沿 <LA.0>: %1").arg(falling));
    EXPECT_EQ(window.action("highPulseAction")->text(), QStringLiteral("高电平脉宽 <LA.0>: 最短 100 µs · 最长 100 µs"));
}

// "标记固定在采样点": off at first; on, M0 and M1 keep their samples and their read-outs through
// zoom out and in, whole view and scrolling; the choice is kept in the program's settings.
TEST_F(WaveformViewTest, PinnedMarkersKeepTheirSamplesAndTheChoiceIsKept)
{
    for (int i = 0; i < LAPageSize; ++i)
        capture.samples[i] = uint8_t(i / 3);
    {
        Window window(capture, 1000, 500);
        QAction* pin = window.action("pinMarkersAction");
        EXPECT_TRUE(pin->isCheckable());
        EXPECT_FALSE(pin->isChecked());
        EXPECT_EQ(pin->text(), QStringLiteral("标记固定在采样点"));
        pin->trigger();
        EXPECT_TRUE(window.trace().markersPinned());
    }
    Window window(capture, 1000, 500);
    ASSERT_TRUE(window.action("pinMarkersAction")->isChecked()) << "a new window starts with the choice";
    window.zoomTo(9);
    window.setMarkerSample(MarkerM0, 126);
    window.setMarkerSample(MarkerM1, 300);
    const QString m0 = window.label("m0Label")->text(), m1 = window.label("m1Label")->text();
    const QString span = window.label("markerSpanLabel")->text();
    EXPECT_EQ(m1, QStringLiteral("M1: 300 µs"));
    const struct {
        const char* what;
        std::function<void()> run;
    } steps[] = {
        {"zoom out", [&] { window.zoomTo(2); }},     {"zoom in", [&] { window.zoomTo(14); }},
        {"whole view", [&] { window.act("wholeViewAction"); }}, {"back", [&] { window.act("wholeViewAction"); }},
        {"end", [&] { window.key(Qt::Key_End); }},   {"wheel", [&] { window.wheel(300, 100, 120, Qt::NoModifier); }},
        {"home", [&] { window.key(Qt::Key_Home); }}, {"zoom out again", [&] { window.zoomTo(0); }},
    };
    for (const auto& step : steps) {
        step.run();
        SCOPED_TRACE(step.what);
        EXPECT_EQ(window.trace().marker(MarkerM0).pos, 126);
        EXPECT_EQ(window.trace().marker(MarkerM1).pos, 300);
        EXPECT_EQ(window.label("m0Label")->text(), m0);
        EXPECT_EQ(window.label("m1Label")->text(), m1);
        EXPECT_EQ(window.label("markerSpanLabel")->text(), span);
    }
    window.act("pinMarkersAction");
    EXPECT_FALSE(window.trace().markersPinned());
    Window after(capture, 1000, 500);
    EXPECT_FALSE(after.action("pinMarkersAction")->isChecked());
}

// Hovering over the plot tells the time under the mouse and the eight levels there.
TEST_F(WaveformViewTest, HoverShowsTheTimeAndTheLevels)
{
    capture.samples[40] = 0xA5;
    Window window(capture, 700, 500);
    while (window.trace().zoomPosition() < 12) // 8 pixels a sample
        window.act("zoomInAction");
    window.scrollTo(0);
    window->redrawPicture();
    window.hover(window->nameWidth() + 40 * 8 + 3, 100);
    EXPECT_EQ(window->hoverText(), QStringLiteral("40 µs   LA 7..0: 1010 0101"));
    window.hover(window->nameWidth() + 41 * 8 + 3, 100);
    EXPECT_EQ(window->hoverText(), QStringLiteral("41 µs   LA 7..0: 0000 0000"));
    window.hover(10, 100); // the name column
    EXPECT_TRUE(window->hoverText().isEmpty());

    // Over the backup's row it reads the backup, at its own period: 10 µs a sample here.
    SetCaptureSettings(capture, RateTable[4].code, 0, 0, "XXXXXXXX", 0);
    capture.settings[1] = capture.settings[0];
    SetCaptureSettings(capture, RateTable[3].code, 0, 0, "XXXXXXXX", 0);
    capture.samples[LAPageSize + 4] = 0x3C;
    window->redrawPicture();
    const int backupRow = capture.groups[1].rowTop + 12 + WaveformView::RulerHeight;
    const QString backup = GroupName(capture, 1);
    window.hover(window->nameWidth() + 40 * 8 + 3, backupRow);
    EXPECT_EQ(window->hoverText(), QStringLiteral("40 µs   ") + backup + QStringLiteral(" 7..0: 0011 1100"));
    window.hover(window->nameWidth() + 49 * 8 + 3, backupRow);
    EXPECT_EQ(window->hoverText(), QStringLiteral("49 µs   ") + backup + QStringLiteral(" 7..0: 0011 1100"));
    window.hover(window->nameWidth() + 50 * 8 + 3, backupRow);
    EXPECT_EQ(window->hoverText(), QStringLiteral("50 µs   ") + backup + QStringLiteral(" 7..0: 0000 0000"));
    window.hover(window->nameWidth() + 40 * 8 + 3, 100); // the main group's rows again
    EXPECT_EQ(window->hoverText(), QStringLiteral("40 µs   LA 7..0: 1010 0101"));
}

} // namespace

namespace {

// Capture at 1 MHz, back it up, capture at 10 MHz: the backup lasts ten times longer than the
// main group. Whole view shows its last edge, and the bar's last page reaches its last sample.
TEST_F(WaveformViewTest, WholeViewAndTheBarReachTheEndOfALongerBackup)
{
    SetCaptureSettings(capture, RateTable[3].code, 0, 0, "XXXXXXXX", 0); // 1M
    capture.settings[1] = capture.settings[0];
    SetCaptureSettings(capture, RateTable[2].code, 0, 0, "XXXXXXXX", 0); // 10M
    for (int i = 32000; i < LAPageSize; ++i) // the backup's channel 0 rises at 32 ms
        capture.samples[LAPageSize + i] = 1;
    capture.groups[1].bus = false;
    Window window(capture, 1920, 800);
    window.act("wholeViewAction");
    const int sw = window.trace().stepWidth();
    ASSERT_EQ(sw, 1);
    const int32_t perPixel = SamplesPerPixel(window.trace().scale());
    const int edge = window->nameWidth() + int((320000 - window.trace().first()) / perPixel);
    const int low = capture.groups[1].rowTop + 20 + 7 * 20;
    const uint32_t c = uint32_t(ChannelColour(capture, 1, 0));
    const QRgb colour = qRgb(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
    const QImage img = window.grab();
    bool rises = false;
    for (int x = edge - 2; x <= edge + 2; ++x)
        rises = rises || img.pixel(x, low - 7) == colour;
    EXPECT_TRUE(rises) << "no rising edge at x " << edge;
    EXPECT_EQ(img.pixel(edge + 20, low - 14), colour) << "high after the edge";
    // Past the main group's 3.2768 ms its rows are shaded as having no data; the backup's not.
    const QRgb shade = qRgb(0xB0, 0xB0, 0xB0);
    const int past = window->nameWidth() + int((100000 - window.trace().first()) / perPixel);
    EXPECT_EQ(img.pixel(past, capture.groups[0].rowTop + 80), shade);
    EXPECT_NE(img.pixel(past, low - 7), shade);

    window.act("wholeViewAction");
    window.zoomTo(9);
    window.hBar()->scrollMessage(scBottom);
    EXPECT_EQ(window.trace().first(), window.hBar()->position());
    EXPECT_EQ(window.trace().first() + window.trace().visibleSamples(), 327681);
}

} // namespace

namespace {

// The user's walk: capture at 1M, 备份 → 组 A, capture at 10M, whole view, zoom, scroll to the
// end, measure the backup's last pulses between the markers, save, load: the same numbers, as
// the backup's samples give them.
TEST_F(WaveformViewTest, TheEndOfALongerBackupIsMeasuredBeforeTheSaveAndAfterTheLoad)
{
    for (int i = 0; i < LAPageSize; ++i) // channel 0: pulses of 10 µs every 40 µs from 30 ms on
        capture.samples[i] = i >= 30000 && i % 40 < 10;
    SetCaptureSettings(capture, RateTable[3].code, 0, 0, "XXXXXXXX", 0); // 1M
    Window window(capture, 1280, 700);
    window.act("backupGroupAAction");
    for (int i = 0; i < LAPageSize; ++i)
        capture.samples[i] = i % 20 < 10;
    SetCaptureSettings(capture, RateTable[2].code, 0, 0, "XXXXXXXX", 0); // 10M
    window->redrawPicture();

    QTemporaryDir dir;
    const QString la = dir.filePath(QStringLiteral("long.LA"));
    QStringList texts[2];
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass ? "after the load" : "before the save");
        EXPECT_EQ(window.trace().sampleRange(), 327680);
        window.act("wholeViewAction");
        EXPECT_EQ(window.trace().first(), 0);
        EXPECT_GE(window.trace().visibleSamples(), 327680);
        window.act("wholeViewAction");
        window.zoomTo(4); // 32 samples of 100 ns a pixel
        window.hBar()->scrollMessage(scBottom);
        EXPECT_EQ(window.trace().first() + window.trace().visibleSamples(), 327681);
        window.setMarkerSample(MarkerM0, 299000); // 29.9 ms
        window.setMarkerX(MarkerM1, window.trace().plotWidth());
        const int32_t m0 = window.trace().marker(MarkerM0).pos, m1 = window.trace().marker(MarkerM1).pos;
        ASSERT_LT(m0, 300000);
        ASSERT_GT(m1, 327000);
        EXPECT_EQ(window.label("m1Label")->text(), QStringLiteral("M1: %1 ms (无数据)").arg(m1 / 10000.0));
        // The backup's own samples between the markers' times, up to its last.
        const uint8_t* backup = capture.samples + LAPageSize;
        int rising = 0;
        for (int i = m0 / 10 + 1; i <= std::min(m1 / 10, LAPageSize - 1); ++i)
            rising += (backup[i] & 1) > (backup[i - 1] & 1);
        EXPECT_EQ(rising, 70);
        window.popupAt(200, capture.groups[1].rowTop + 8 + 7 * 20 + 10); // the backup's channel 0
        EXPECT_EQ(window.action("risingEdgesAction")->text(), QStringLiteral("上升沿 <LA.0>: %1").arg(rising));
        EXPECT_EQ(window.action("periodAction")->text(), QStringLiteral("周期 <LA.0>: 40 µs"));
        EXPECT_EQ(window.action("frequencyAction")->text(), QStringLiteral("频率 <LA.0>: 25.00 kHz"));
        EXPECT_EQ(window.action("highPulseAction")->text(), QStringLiteral("高电平脉宽 <LA.0>: 最短 10 µs · 最长 10 µs"));
        for (const char* name : {"risingEdgesAction", "fallingEdgesAction", "periodAction", "frequencyAction",
                                 "dutyAction", "highPulseAction", "lowPulseAction"})
            texts[pass] << window.action(name)->text();
        texts[pass] << window.label("m0Label")->text() << window.label("m1Label")->text();
        if (pass == 0) {
            prompts.fileAnswers.push_back(la);
            window.action("saveFileAction")->trigger();
            ASSERT_TRUE(prompts.messages.empty()) << prompts.texts().join('|').toStdString();
            InitLAGroups(capture);
            capture.settings[0] = capture.settings[1] = GroupSettings{};
            std::fill(std::begin(capture.samples), std::end(capture.samples), 0);
            window->redrawPicture();
            EXPECT_EQ(window.trace().sampleRange(), 32768) << "one rate: one page";
            prompts.fileAnswers.push_back(la);
            window.action("loadFileAction")->trigger();
            ASSERT_TRUE(prompts.messages.empty()) << prompts.texts().join('|').toStdString();
        }
    }
    EXPECT_EQ(texts[1], texts[0]);
}

} // namespace
