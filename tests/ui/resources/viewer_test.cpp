/*
 * Tests the picture viewer against a temporary folder of JPEG files written at run time: the
 * window size it picks for a picture, finding a picture by exact name, by other letter case or
 * through the NoImg.JPG fallback, and the single error box for damaged files. SetUp points the
 * viewer at a fresh temporary folder. The show helper queues a scripted answer for the modal
 * dialog that records its caption and size and rejects it, so showPicture returns at once. The
 * last test clicks each device picture in a devices view, with the pictures a build drew.
 */
#include "ui/resources/picture_viewer.h"
#include "model/board/board_state.h"
#include "model/resources/selection.h"

#include "ui/resources/devices_view.h"
#include "link/box_link.h"
#include "support/inline_link_requests.h"
#include "model/resources/devices.h"
#include "drawing/jpeg_file.h"
#include "support/scripted_prompts.h"

#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Encodes a solid-colour image at quality 90, so each case writes a real JPEG of known size; a
// failed encoding is reported with the encoder's error text.
QByteArray Jpeg(int width, int height, QColor colour = Qt::blue)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray data;
    QString error;
    EXPECT_TRUE(EncodeJpeg(image, 90, data, error)) << error.toStdString();
    return data;
}

// ASSERT_TRUE in a void helper leaves only this helper, not the calling test; the file is closed
// when f goes out of scope.
void WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The trailing slash lets every path be built as folder + name, which is also the form
        // picturePath() is compared against.
        folder = tmp.path() + QLatin1Char('/');
        viewer.setFolder(folder);
    }
    // Shows a picture; returns whether the viewer came up, and what it showed.
    bool show(const QString& name)
    {
        shownCaption.clear();
        shownSize = QSize();
        // Queued before showPicture so the modal dialog it opens is answered immediately: the
        // caption and size are recorded and Rejected is returned.
        script.modalAnswers.push_back([this](QDialog& d) {
            shownCaption = d.windowTitle();
            shownSize = d.size();
            return int(QDialog::Rejected);
        });
        const bool shown = viewer.showPicture(name, QStringLiteral("原理图"));
        // With no dialog shown the queued answer is still waiting; clearing it keeps it from
        // answering a later case's dialog.
        if (!shown)
            script.modalAnswers.clear();
        return shown;
    }

    QTemporaryDir tmp;
    QString folder;
    ScriptedPrompts script;
    PictureViewer viewer;
    QString shownCaption;
    QSize shownSize;
};

} // namespace

TEST_F(ViewerTest, StartsAtItsDesignedSize)
{
    EXPECT_EQ(viewer.size(), QSize(632, 453));
    EXPECT_EQ(viewer.scrollArea()->parentWidget(), &viewer);
    EXPECT_EQ(viewer.scrollArea()->widget(), viewer.imageView());
}

TEST_F(ViewerTest, WindowSizeFollowsThePicture)
{
    struct Case {
        QSize picture, window;
    };
    // The expected sizes are the picture plus 30 wide and 40 high, each side capped on its own at
    // 640 x 480: 631x452 gives 661x492, 632x453 would give 672x493 and is capped, and 2000x100
    // caps only the width (640x140).
    const Case cases[] = {
        {{100, 50}, {130, 90}},   {{631, 452}, {661, 492}}, {{632, 453}, {640, 480}},
        {{2000, 100}, {640, 140}}, {{300, 900}, {330, 480}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureViewer::windowSizeFor(c.picture), c.window) << c.picture.width() << "x" << c.picture.height();

    // 900x700 is over the cap in both directions, so the window stays at 640x480 while the image
    // view keeps the full picture size and scrolls.
    WriteFile(folder + "PAD.JPG", Jpeg(900, 700));
    ASSERT_TRUE(show("PAD.JPG"));
    EXPECT_EQ(shownSize, QSize(640, 480));
    EXPECT_EQ(viewer.imageView()->size(), QSize(900, 700));
    // The scroll ranges cover the picture.
    EXPECT_EQ(viewer.scrollArea()->horizontalScrollBar()->maximum() + viewer.scrollArea()->viewport()->width(), 900);
    EXPECT_EQ(viewer.scrollArea()->verticalScrollBar()->maximum() + viewer.scrollArea()->viewport()->height(), 700);
}

TEST_F(ViewerTest, FindsThePictureOrItsFallback)
{
    struct Case {
        const char* what;
        QStringList files;   // files in the picture folder (SPK.JPG 40x30, others 20x10)
        const char* wanted;
        const char* shown;   // file name shown; nullptr: error box, no viewer
    };
    // Letter case is ignored for both the wanted name and the fallback; an empty name goes
    // straight to the fallback; with neither file present one error names the fallback's path.
    const Case cases[] = {
        {"exact name", {"SPK.JPG", "NoImg.JPG"}, "SPK.JPG", "SPK.JPG"},
        {"other letter case", {"spk.jpg", "NoImg.JPG"}, "SPK.JPG", "spk.jpg"},
        {"missing: the fallback", {"NoImg.JPG"}, "SPK.JPG", "NoImg.JPG"},
        {"fallback in other case", {"noimg.jpg"}, "SPK.JPG", "noimg.jpg"},
        {"empty name: the fallback", {"NoImg.JPG"}, "", "NoImg.JPG"},
        {"both missing", {}, "SPK.JPG", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir dir(folder);
        // Emptying the folder first keeps files from earlier cases from satisfying this case's
        // lookup.
        for (const QString& f : dir.entryList(QDir::Files))
            dir.remove(f);
        for (const QString& f : c.files)
            WriteFile(folder + f, f.startsWith("s", Qt::CaseInsensitive) ? Jpeg(40, 30) : Jpeg(20, 10));
        script.messages.clear();
        const bool shown = show(QString::fromUtf8(c.wanted));
        if (c.shown) {
            ASSERT_TRUE(shown);
            EXPECT_TRUE(script.messages.empty());
            EXPECT_EQ(shownCaption, QStringLiteral("原理图"));
            EXPECT_EQ(viewer.picturePath(), folder + c.shown);
        } else {
            EXPECT_FALSE(shown);
            ASSERT_EQ(script.messages.size(), 1u);
            EXPECT_EQ(script.messages[0].first, MsgKind::Error);
            // The message names folder + NoImg.JPG, the last file tried, even though SPK.JPG was
            // asked for.
            EXPECT_TRUE(script.messages[0].second.contains(folder + "NoImg.JPG"));
        }
    }
}

TEST_F(ViewerTest, ADamagedPictureGivesTheErrorBoxAndNothingElse)
{
    const QByteArray good = Jpeg(64, 48, Qt::red);
    QImage png(8, 8, QImage::Format_RGB32);
    png.fill(Qt::green);
    QByteArray pngBytes;
    {
        QBuffer b(&pngBytes);
        b.open(QIODevice::WriteOnly);
        png.save(&b, "PNG");
    }
    QByteArray badHuffman = good;
    // Past the headers, into the entropy-coded data and its end marker.
    for (int i = badHuffman.size() - 40; i < badHuffman.size(); ++i)
        badHuffman[i] = char(0xFF);
    QByteArray hugeHeader = good;
    {
        // SOF0 frame header: height and width at offsets 5..8 after the marker.
        const int sof = hugeHeader.indexOf(QByteArray("\xFF\xC0", 2));
        ASSERT_GT(sof, 0);
        // Height and width both become 0xFFF0 (65520), far beyond the 64x48 the data encode.
        hugeHeader[sof + 5] = char(0xFF), hugeHeader[sof + 6] = char(0xF0);
        hugeHeader[sof + 7] = char(0xFF), hugeHeader[sof + 8] = char(0xF0);
    }
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"truncated", good.left(good.size() / 2)},
        {"header only", good.left(20)},
        {"not a JPEG: text", QByteArray("this is no picture\n")},
        {"not a JPEG: PNG", pngBytes},
        {"empty", QByteArray()},
        {"damaged data", badHuffman},
        {"absurd size", hugeHeader},
    };
    // With the fallback present, each damaged SAD.JPG must still give the error naming SAD.JPG
    // rather than show NoImg.JPG.
    WriteFile(folder + "NoImg.JPG", Jpeg(20, 10));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(folder + "SAD.JPG", c.bytes);
        script.messages.clear();
        EXPECT_FALSE(show("SAD.JPG"));
        ASSERT_EQ(script.messages.size(), 1u);
        EXPECT_EQ(script.messages[0].first, MsgKind::Error);
        EXPECT_TRUE(script.messages[0].second.contains(folder + "SAD.JPG"));
        // After each failure the viewer holds no picture, so nothing from an earlier case
        // survives.
        EXPECT_TRUE(viewer.picture().isNull());
    }
    // A good picture opens again afterwards.
    WriteFile(folder + "SAD.JPG", good);
    EXPECT_TRUE(show("SAD.JPG"));
    EXPECT_EQ(viewer.picture().size(), QSize(64, 48));
    // Pure red comes back from lossy JPEG coding only close to 255, hence the threshold instead of
    // equality.
    EXPECT_EQ(viewer.picture().pixelColor(32, 24).red() > 200, true);
}

// The viewer here belongs to the devices view, but the fixture's ScriptedPrompts still answers its
// dialogs and collects its messages.
TEST_F(ViewerTest, EveryDevicesPictureOpensFromTheBuild)
{
    // The pictures a fresh build drew, through the devices view's pictures and its own viewer.
    BoxLink link;
    InlineLinkRequests requests(link);
    BoardState board;
    Selection selection;
    DevicesView view(requests, board, selection);
    PictureViewer& viewer = *view.pictureViewer();
    viewer.setFolder(QStringLiteral(TOLMERA_BUILD_JPG));
    for (const DeviceInfo& d : Devices()) {
        SCOPED_TRACE(d.picture);
        script.messages.clear();
        script.modalAnswers.push_back([this](QDialog& dlg) {
            shownCaption = dlg.windowTitle();
            shownSize = dlg.size();
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(view.picture(d.pictureTag), Qt::LeftButton);
        EXPECT_TRUE(script.messages.empty()) << script.texts().join("|").toStdString();
        // The answer queued above is consumed only when a dialog actually opens.
        EXPECT_TRUE(script.modalAnswers.empty()) << "the viewer was shown";
        EXPECT_EQ(viewer.picturePath(), QStringLiteral(TOLMERA_BUILD_JPG) + d.picture);
        EXPECT_EQ(shownCaption, QStringLiteral("原理图"));
        EXPECT_EQ(shownSize, PictureViewer::windowSizeFor(viewer.picture().size()));
        EXPECT_GT(viewer.picture().width(), 200);
    }
    QImage none;
    QString error;
    // NoImg.JPG must also read cleanly from the build folder, as it is shown for any missing
    // picture.
    EXPECT_TRUE(ReadJpegFile(QStringLiteral(TOLMERA_BUILD_JPG "NoImg.JPG"), none, error))
        << error.toStdString();
}
