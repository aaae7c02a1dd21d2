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
    pictureScrollArea = new QScrollArea(this);
    pictureScrollArea->setObjectName(QStringLiteral("pictureScrollArea"));
    pictureScrollArea->setWidgetResizable(false);
    pictureScrollArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(pictureScrollArea);
    ImageView = new QLabel;
    ImageView->setObjectName(QStringLiteral("ImageView"));
    ImageView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pictureScrollArea->setWidget(ImageView);
}

QString PictureViewer::folder() const
{
    QString f = Folder;
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
}

QString PictureViewer::FindPicture(const QString& folder, const QString& name)
{
    if (name.isEmpty())
        return {};
    const QString exact = folder + name;
    if (QFileInfo(exact).isFile())
        return exact;
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString& f : files)
        if (f.compare(name, Qt::CaseInsensitive) == 0)
            return folder + f;
    return {};
}

QSize PictureViewer::WindowSizeFor(const QSize& picture)
{
    const int w = picture.width() >= InitialWidth ? 640 : picture.width() + 30;
    const int h = picture.height() >= InitialHeight ? 480 : picture.height() + 40;
    return {w, h};
}

bool PictureViewer::prepareForShow()
{
    if (PictureName.isEmpty())
        PictureName = QString::fromLatin1(NoImagePicture);
    setWindowTitle(ViewerCaption);
    const QString dir = folder();
    QString path = FindPicture(dir, PictureName);
    if (path.isEmpty())
        path = FindPicture(dir, QString::fromLatin1(NoImagePicture));
    if (path.isEmpty())
        path = dir + QString::fromLatin1(NoImagePicture);

    QImage image;
    QString error;
    if (!QFileInfo(path).isFile()) {
        error = QStringLiteral("文件不存在");
    } else if (!ReadJpegFile(path, image, error)) {
        // error says what is wrong with the file
    }
    if (image.isNull()) {
        Picture = QImage();
        PicturePath.clear();
        ImageView->clear();
        prompts().message(MsgKind::Error,
                          QStringLiteral("不能装入图片文件 ") + path + QStringLiteral("\n") + error);
        return false;
    }
    Picture = image;
    PicturePath = path;
    ImageView->setPixmap(QPixmap::fromImage(image));
    ImageView->resize(image.size());
    setFixedSize(WindowSizeFor(image.size()));
    pictureScrollArea->horizontalScrollBar()->setValue(0);
    pictureScrollArea->verticalScrollBar()->setValue(0);
    return true;
}

bool PictureViewer::ShowPicture(const QString& pictureName, const QString& caption)
{
    PictureName = pictureName.left(MaxNameLength);
    ViewerCaption = caption.left(MaxNameLength);
    if (!prepareForShow())
        return false;
    prompts().execModal(*this);
    return true;
}
