// A capture as the user takes it: the waveform window's start button, the simulated box, the
// upload, and the traces of the samples it sent standing in the window's picture.
#include "ui/analyser/waveform_view.h"
#include "model/analyser/sample_store.h"
#include "model/analyser/steps.h"
#include "link/box_link.h"
#include "ui/analyser/capture_wait_dialog.h"
#include "link/serial_port.h"
#include "link/capture_thread.h"

#include "box_sim.h"
#include "support/link_on_simulated_box.h"
#include "support/wait_for.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

class CaptureView : public ::testing::Test {
protected:
    void SetUp() override
    {
        box.events.capture = CaptureEventsOnGuiThread(display);
        std::string error;
        ASSERT_TRUE(box.connect(error)) << error;
        InitLAGroups(capture);
        std::memset(capture.samples, 0, sizeof capture.samples);
        view = std::make_unique<WaveformView>(link(), capture);
        display->dialog = view->waitDialog();
        display->capture = &capture;
        display->redrawPicture = [this] { view->redrawPicture(); };
        view->resize(900, 560);
        view->show();
        ASSERT_FALSE(link().linkError());
    }

    void TearDown() override
    {
        if (box.link)
            link().endCapture();
        display->disconnect();
        QCoreApplication::processEvents();
        view.reset();
        box.disconnect();
    }

    BoxLink& link() { return *box.link; }

    // Whether channel ch of group 0 is drawn high (1), low (0) or not at all (-1) at plot pixel
    // x: the trace stands on exactly one of its two levels.
    int LevelAt(int ch, int x)
    {
        const QImage& pic = view->painter().picture();
        const int yLow = WaveformView::RulerHeight + capture.groups[0].rowTop + 20 + (7 - ch) * 20 + view->rowsOffset();
        const QRgb background = 0xFFC0C0C0;
        const bool high = pic.pixel(view->nameWidth() + x, yLow - 14) != background;
        const bool low = pic.pixel(view->nameWidth() + x, yLow) != background;
        return high == low ? -1 : int(high);
    }
    bool OnAMarker(int x)
    {
        for (int id = 0; id < MarkerCount; ++id) {
            const TraceMarker& m = view->traceView().marker(id);
            if (m.visible && std::abs(m.x - x) <= 1)
                return true;
        }
        return false;
    }

    LinkOnSimulatedBox box;
    std::shared_ptr<CaptureDisplay> display = std::make_shared<CaptureDisplay>();
    Capture capture;
    std::unique_ptr<boxsim::BoxSim>& sim = box.sim;
    std::unique_ptr<WaveformView> view;
};

TEST_F(CaptureView, TheStartButtonCapturesAndTheWindowShowsTheBoxsSamples)
{
    // Channel 0 a square wave of 8 samples, channel 1 one pulse, the rest low.
    std::vector<uint8_t> served(LAPageSize);
    for (size_t i = 0; i < served.size(); ++i)
        served[i] = uint8_t((i / 4) & 1) | uint8_t(i >= 20 && i < 45 ? 2 : 0);
    sim->ServeSamples(served);
    view->traceView().zoomAbout(12, 0); // 8 pixels a sample
    view->traceView().scrollTo(0);
    view->traceView().setMarkerSample(MarkerM0, 30000);
    view->redrawPicture();
    const int sw = view->traceView().stepWidth();
    ASSERT_EQ(sw, 8);
    for (int j = 1; j < 40; ++j)
        if (!OnAMarker(j * sw + sw / 2))
            ASSERT_EQ(LevelAt(0, j * sw + sw / 2), 0) << "before the capture, sample " << j;

    auto* trigger = view->findChild<QLineEdit*>(QStringLiteral("triggerEdit"));
    auto* rates = view->findChild<QComboBox*>(QStringLiteral("sampleRateBox"));
    auto* m0 = view->findChild<QLabel*>(QStringLiteral("m0Label"));
    trigger->setText(QStringLiteral("x"));
    rates->setCurrentIndex(5);
    QTest::mouseClick(view->findChild<QToolButton*>(QStringLiteral("startCaptureButton")), Qt::LeftButton);
    EXPECT_EQ(trigger->text(), QStringLiteral("XXXXXXXX"));
    ASSERT_TRUE(waitFor([this] { return !link().captureAlive() && !view->waitDialog()->isVisible(); }, 10000))
        << "the capture did not end";
    ASSERT_EQ(std::vector<uint8_t>(capture.samples, capture.samples + LAPageSize), served);

    // No repaint by hand: what the capture left on screen.
    int checked = 0;
    for (int j = 1; (j + 1) * sw < view->traceView().plotWidth() && j < 120; ++j) {
        const int x = j * sw + sw / 2;
        if (OnAMarker(x))
            continue;
        ASSERT_EQ(LevelAt(0, x), served[size_t(j)] & 1) << "channel 0, sample " << j;
        ASSERT_EQ(LevelAt(1, x), served[size_t(j)] >> 1 & 1) << "channel 1, sample " << j;
        ASSERT_EQ(LevelAt(2, x), 0) << "channel 2, sample " << j;
        ++checked;
    }
    EXPECT_GT(checked, 90);
    // The rate the capture ran at times the markers, whatever the selector shows later.
    EXPECT_EQ(rates->currentIndex(), 5);
    EXPECT_TRUE(capture.settings[0].known);
    EXPECT_EQ(capture.settings[0].rateCode, RateTable[5].code);
    view->traceView().setMarkerSample(MarkerM0, 30144);
    view->redrawPicture();
    EXPECT_EQ(m0->text(), QStringLiteral("M0: 3.0144 s")); // 100 µs a sample
    rates->setCurrentIndex(3);
    EXPECT_EQ(m0->text(), QStringLiteral("M0: 3.0144 s"));
}

// The guide's worked example, followed on the simulated box's demo design: CLK0 and CLK1 at their
// start value, rate 1M, trigger XXXX0000, M0 at 1 ms and M1 on the trigger; the menu over LA.0
// and LA.5 and the read-outs show the numbers the guide quotes.
TEST_F(CaptureView, TheGuidesExampleShowsTheNumbersTheGuideQuotes)
{
    auto* trigger = view->findChild<QLineEdit*>(QStringLiteral("triggerEdit"));
    auto* rates = view->findChild<QComboBox*>(QStringLiteral("sampleRateBox"));
    trigger->setText(QStringLiteral("XXXX0000"));
    rates->setCurrentIndex(3); // 1M
    QTest::mouseClick(view->findChild<QToolButton*>(QStringLiteral("startCaptureButton")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return !link().captureAlive() && !view->waitDialog()->isVisible(); }, 20000))
        << "the capture did not end";
    ASSERT_EQ(capture.samples[0] & 0x0F, 0) << "the trigger: the counter at 0";
    view->traceView().zoomAbout(8, 0);
    view->traceView().scrollTo(0);
    view->traceView().setMarkerSample(MarkerM0, 1000);
    view->traceView().setMarkerSample(MarkerM1, 0);
    view->redrawPicture();
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("m0Label"))->text(), QStringLiteral("M0: 1 ms"));
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("m1Label"))->text(), QStringLiteral("M1: 0 s"));
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("markerSpanLabel"))->text(), QStringLiteral("dM: -1 ms"));
    auto menuOver = [this](int ch) {
        const int y = WaveformView::RulerHeight + capture.groups[0].rowTop + 8 + (7 - ch) * 20 + 10 + view->rowsOffset();
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(200, y), view->mapToGlobal(QPoint(200, y)));
        QApplication::sendEvent(view.get(), &e);
        view->findChild<QMenu*>(QStringLiteral("traceMenu"))->hide();
    };
    auto text = [this](const char* name) { return view->findChild<QAction*>(QString::fromLatin1(name))->text(); };
    menuOver(0);
    EXPECT_EQ(text("risingEdgesAction"), QStringLiteral("上升沿 <LA.0>: 5"));
    EXPECT_EQ(text("frequencyAction"), QStringLiteral("频率 <LA.0>: 5.000 kHz"));
    EXPECT_EQ(text("periodAction"), QStringLiteral("周期 <LA.0>: 200 µs"));
    EXPECT_EQ(text("dutyAction"), QStringLiteral("占空比 <LA.0>: 50.0%"));
    EXPECT_EQ(text("highPulseAction"), QStringLiteral("高电平脉宽 <LA.0>: 最短 100 µs · 最长 100 µs"));
    EXPECT_TRUE(text("captureInfoAction").startsWith(QStringLiteral("采样率 1MHz · 触发 XXXX0000 · "))) << text("captureInfoAction").toStdString();
    menuOver(5);
    EXPECT_EQ(text("periodAction"), QStringLiteral("周期 <LA.5>: 100 µs"));
    EXPECT_EQ(text("frequencyAction"), QStringLiteral("频率 <LA.5>: 10.00 kHz"));
}

} // namespace
