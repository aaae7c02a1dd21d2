/*
 * Loads a device schematic from the picture folder and shows it at its natural size in a scrolling
 * dialog sized to it. showPicture trims the name and caption, then prepareForShow resolves the
 * file: the exact name, then a case-insensitive match, then the same two lookups for
 * NoImagePicture. A picture that loads replaces the shown one, resets the scroll position and
 * fixes the window size before the dialog runs modally through the prompts seam. A failed load
 * clears the shown picture and raises an error box instead.
 */
#include "ui/resources/picture_viewer.h"

#include "widgets/prompts.h"
#include "model/resources/devices.h"
#include "drawing/jpeg_file.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>


namespace {
// Besides the first window size, these are the thresholds in windowSizeFor: a picture at least
// this wide or high gets a 640 or 480 window side.
constexpr int InitialWidth = 632, InitialHeight = 453;
constexpr int MaxNameLength = 255;
} // namespace

PictureViewer::PictureViewer(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PictureViewer"));
    // The caption is set by each use.
    setFixedSize(InitialWidth, InitialHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scrollArea_ = new QScrollArea(this);
    scrollArea_->setObjectName(QStringLiteral("pictureScrollArea"));
    // The label keeps the picture's own size, so a larger picture scrolls instead of being
    // squeezed.
    scrollArea_->setWidgetResizable(false);
    scrollArea_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(scrollArea_);
    imageView_ = new QLabel;
    imageView_->setObjectName(QStringLiteral("ImageView"));
    imageView_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scrollArea_->setWidget(imageView_);
}

QString PictureViewer::folderWithSlash() const
{
    QString f = folder_;
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
}

QString PictureViewer::findPicture(const QString& folder, const QString& name)
{
    if (name.isEmpty())
        return {};
    const QString exact = folder + name;
    if (QFileInfo(exact).isFile())
        return exact;
    // With an empty folder the current directory is searched, and folder + f is then just the file
    // name.
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    // Hidden files are listed too; the first name in the listing that matches wins.
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString& f : files)
        if (f.compare(name, Qt::CaseInsensitive) == 0)
            return folder + f;
    return {};
}

QSize PictureViewer::windowSizeFor(const QSize& picture)
{
    // For example, a 300 x 200 picture gives a 330 x 240 window, and a 700 x 200 one gives 640 x
    // 240.
    const int w = picture.width() >= InitialWidth ? 640 : picture.width() + 30;
    const int h = picture.height() >= InitialHeight ? 480 : picture.height() + 40;
    return {w, h};
}

bool PictureViewer::prepareForShow()
{
    if (pictureName_.isEmpty())
        pictureName_ = QString::fromLatin1(NoImagePicture);
    setWindowTitle(caption_);
    const QString dir = folderWithSlash();
    QString path = findPicture(dir, pictureName_);
    if (path.isEmpty())
        path = findPicture(dir, QString::fromLatin1(NoImagePicture));
    // Even with no fallback file, the path is built so the error box names the file that was
    // expected.
    if (path.isEmpty())
        path = dir + QString::fromLatin1(NoImagePicture);

    QImage image;
    QString error;
    if (!QFileInfo(path).isFile()) {
        error = QStringLiteral("文件不存在");
    } else if (!ReadJpegFile(path, image, error)) {
        // error says what is wrong with the file
    }
    // A null image covers both a missing file and a failed read; the old picture and path are
    // cleared so neither is reported stale.
    if (image.isNull()) {
        picture_ = QImage();
        picturePath_.clear();
        imageView_->clear();
        prompts().message(MsgKind::Error,
                          QStringLiteral("不能装入图片文件 ") + path + QStringLiteral("\n") + error);
        return false;
    }
    picture_ = image;
    picturePath_ = path;
    imageView_->setPixmap(QPixmap::fromImage(image));
    imageView_->resize(image.size());
    setFixedSize(windowSizeFor(image.size()));
    // The scroll area keeps its offsets from the previous picture, so they are put back to the
    // top-left.
    scrollArea_->horizontalScrollBar()->setValue(0);
    scrollArea_->verticalScrollBar()->setValue(0);
    return true;
}

bool PictureViewer::showPicture(const QString& pictureName, const QString& caption)
{
    pictureName_ = pictureName.left(MaxNameLength);
    caption_ = caption.left(MaxNameLength);
    if (!prepareForShow())
        return false;
    // Through the seam, tests answer the modal run without blocking.
    prompts().execModal(*this);
    return true;
}
