#pragma once
#include <QDialog>
#include <QImage>

class QLabel;
class QScrollArea;

// The schematic picture of a device, at its natural size, in a window sized to it.
class PictureViewer : public QDialog {
    Q_OBJECT
public:
    explicit PictureViewer(QWidget* parent = nullptr);

    // Folder the pictures are looked up in (the program sets its picture folder).
    void setFolder(const QString& folder) { folder_ = folder; }

    // Sets the names (up to 255 characters each) and shows the viewer modally. Returns false
    // when not even the fallback picture could be loaded; the error box has then been shown and
    // the viewer is not.
    bool showPicture(const QString& pictureName, const QString& caption);

    // The viewer's show step: caption, picture (or the fallback), scroll ranges, window size.
    // false, after the error box, when the picture cannot be loaded.
    bool prepareForShow();

    // The file of name in folder: the exact name, else the one file whose name matches it
    // without regard to letter case (the pictures come from Windows, where case does not
    // count). Empty when there is none.
    static QString findPicture(const QString& folder, const QString& name);
    // Window size for a picture of this size.
    static QSize windowSizeFor(const QSize& picture);

    // The picture shown and its file.
    const QImage& picture() const { return picture_; }
    const QString& picturePath() const { return picturePath_; }
    QScrollArea* scrollArea() const { return scrollArea_; }
    QLabel* imageView() const { return imageView_; }

private:
    // The folder, ending in "/".
    QString folderWithSlash() const;

    QScrollArea* scrollArea_ = nullptr;
    QLabel* imageView_ = nullptr;
    QString caption_;
    QString pictureName_;
    QString folder_;
    QImage picture_;
    QString picturePath_;
};
