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

#include <QComboBox>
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
        form = std::make_unique<WaveformView>(link(), capture);
        display->dialog = form->waitDialog();
        display->capture = &capture;
        display->redrawPicture = [this] { form->redrawPicture(); };
        form->resize(900, 560);
        form->show();
        ASSERT_FALSE(link().linkError());
    }

    void TearDown() override
    {
        if (box.link)
            link().endCapture();
        display->disconnect();
        QCoreApplication::processEvents();
        form.reset();
        box.disconnect();
    }

    BoxLink& link() { return *box.link; }

    // Whether channel ch of group 0 is drawn high (1), low (0) or not at all (-1) at plot pixel
    // x: the trace stands on exactly one of its two levels.
    int LevelAt(int ch, int x)
    {
        const QImage& pic = form->FPicture;
        const int yLow = WaveformView::RulerHeight + capture.groups[0].RowTop + 20 + (7 - ch) * 20 + form->FVOffset;
        const QRgb background = 0xFFC0C0C0;
        const bool high = pic.pixel(form->FNameWidth + x, yLow - 14) != background;
        const bool low = pic.pixel(form->FNameWidth + x, yLow) != background;
        return high == low ? -1 : int(high);
    }
    bool OnAMarker(int x)
    {
        for (const LAMarker& m : form->FMarkers)
            if (m.Visible && std::abs(m.X - x) <= 1)
                return true;
        return false;
    }

    LinkOnSimulatedBox box;
    std::shared_ptr<CaptureDisplay> display = std::make_shared<CaptureDisplay>();
    Capture capture;
    std::unique_ptr<boxsim::BoxSim>& sim = box.sim;
    std::unique_ptr<WaveformView> form;
};

TEST_F(CaptureView, TheStartButtonCapturesAndTheWindowShowsTheBoxsSamples)
{
    // Channel 0 a square wave of 8 samples, channel 1 one pulse, the rest low.
    std::vector<uint8_t> served(LAPageSize);
    for (size_t i = 0; i < served.size(); ++i)
        served[i] = uint8_t((i / 4) & 1) | uint8_t(i >= 20 && i < 45 ? 2 : 0);
    sim->ServeSamples(served);
    while (form->ZoomPosition < 12) // 8 pixels a sample
        form->zoomInClicked();
    form->ScrollToSample(0);
    form->FMarkers[0].Pos = 30000;
    form->redrawPicture();
    const int sw = StepWidth(form->ZoomCode);
    ASSERT_EQ(sw, 8);
    for (int j = 1; j < 40; ++j)
        if (!OnAMarker(j * sw + sw / 2))
            ASSERT_EQ(LevelAt(0, j * sw + sw / 2), 0) << "before the capture, sample " << j;

    form->TrigEdit->setText(QStringLiteral("x"));
    form->sampleRateBox->setCurrentIndex(5);
    QTest::mouseClick(form->startCaptureButton, Qt::LeftButton);
    EXPECT_EQ(form->TrigEdit->text(), QStringLiteral("XXXXXXXX"));
    ASSERT_TRUE(waitFor([this] { return !link().captureAlive() && !form->waitDialog()->isVisible(); }, 10000))
        << "the capture did not end";
    ASSERT_EQ(std::vector<uint8_t>(capture.samples, capture.samples + LAPageSize), served);

    // No repaint by hand: what the capture left on screen.
    int checked = 0;
    for (int j = 1; (j + 1) * sw < form->FGridCols * 10 && j < 120; ++j) {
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
    EXPECT_EQ(form->sampleRateBox->currentIndex(), 5);
    EXPECT_TRUE(capture.settings[0].known);
    EXPECT_EQ(capture.settings[0].rateCode, RateTable[5].code);
    form->FMarkers[0].Pos = 30144;
    form->redrawPicture();
    EXPECT_EQ(form->m0Label->text(), QStringLiteral("M0: 3.0144 s")); // 100 µs a sample
    form->sampleRateBox->setCurrentIndex(3);
    EXPECT_EQ(form->m0Label->text(), QStringLiteral("M0: 3.0144 s"));
}

} // namespace
