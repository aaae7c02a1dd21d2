#include "shell/progress_dialog.h"

#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {
class ProgressTest : public ::testing::Test {
protected:
    ProgressDialog progress;
};
} // namespace

TEST_F(ProgressTest, LayoutAtRest)
{
    EXPECT_EQ(progress.size(), QSize(382, 68));
    EXPECT_EQ(progress.progressBar()->geometry(), QRect(8, 10, 366, 17));
    EXPECT_EQ(progress.cancelButton()->text(), QStringLiteral("取消"));
    EXPECT_EQ(progress.progressBar()->minimum(), 0);
    EXPECT_EQ(progress.progressBar()->maximum(), 100);
    EXPECT_FALSE(progress.windowFlags() & Qt::WindowCloseButtonHint);
}

// Stepped Max times the bar is full just before it hides, also on a later use after a full run
// and when the caller steps once too often.
TEST_F(ProgressTest, SteppedMaxTimesShowsAFullBar)
{
    struct Case {
        uint16_t max;
        int steps;
        const char* caption;
    };
    const Case cases[] = {
        {256, 256, "上传存储器数据..."},
        {256, 256, "下传存储器数据..."},
        {10, 11, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        progress.showProgress(c.max, QString::fromUtf8(c.caption));
        EXPECT_TRUE(progress.isVisible());
        EXPECT_TRUE(progress.progressBar()->isVisible());
        EXPECT_EQ(progress.windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(progress.progressBar()->value(), 0);

        for (int i = 0; i < c.steps; ++i) {
            progress.stepProgress();
            EXPECT_EQ(progress.progressBar()->value(), std::min(i + 1, int(c.max))) << "step " << i;
        }

        EXPECT_EQ(progress.progressBar()->value(), c.max);
        EXPECT_EQ(progress.progressBar()->maximum(), c.max);
        // Full: the filled part reaches the right end as it starts at the left.
        const QImage bar = progress.progressBar()->grab().toImage();
        const int y = bar.height() / 2;
        EXPECT_EQ(bar.pixel(bar.width() * 95 / 100, y), bar.pixel(bar.width() * 5 / 100, y));

        progress.hideProgress();
        EXPECT_FALSE(progress.progressBar()->isVisible());
        EXPECT_FALSE(progress.isVisible());
    }
}

// A bar halfway differs at its two ends: what makes the full-bar check above meaningful.
TEST_F(ProgressTest, HalfwayBarIsNotFull)
{
    progress.showProgress(256, QStringLiteral("x"));
    for (int i = 0; i < 128; ++i)
        progress.stepProgress();
    const QImage bar = progress.progressBar()->grab().toImage();
    const int y = bar.height() / 2;
    EXPECT_NE(bar.pixel(bar.width() * 95 / 100, y), bar.pixel(bar.width() * 5 / 100, y));
    progress.hideProgress();
}

// 取消 (or Esc) asks the transfer to end once; the dialog stays until the transfer ends it, and
// a later transfer can be cancelled again.
TEST_F(ProgressTest, CancelAsksOnceAndWaitsForTheEnd)
{
    int asked = 0;
    progress.setCancelled([&] { ++asked; });
    for (int run = 1; run <= 2; ++run) {
        progress.showProgress(256, QStringLiteral("上传存储器数据..."));
        QTest::mouseClick(progress.cancelButton(), Qt::LeftButton);
        QTest::keyClick(&progress, Qt::Key_Escape);
        EXPECT_EQ(asked, run);
        EXPECT_TRUE(progress.isVisible()) << "the transfer ends it, between two blocks";
        EXPECT_FALSE(progress.cancelButton()->isEnabled());
        progress.hideProgress();
        EXPECT_FALSE(progress.isVisible());
    }
}
