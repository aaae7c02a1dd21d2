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

    QScrollArea* pictureScrollArea = nullptr;
    QLabel* ImageView = nullptr;

    QString ViewerCaption; // up to 255 characters
    QString PictureName;   // up to 255 characters
    // Folder the pictures are looked up in, ending in "/" (the program sets its picture folder).
    QString Folder;

    // Sets the names and shows the viewer modally. Returns false when not even the fallback
    // picture could be loaded; the error box has then been shown and the viewer is not.
    bool ShowPicture(const QString& pictureName, const QString& caption);

    // The viewer's show step: caption, picture (or the fallback), scroll ranges, window size.
    // false, after the error box, when the picture cannot be loaded.
    bool prepareForShow();

    // The file of name in folder: the exact name, else the one file whose name matches it
    // without regard to letter case (the pictures come from Windows, where case does not
    // count). Empty when there is none.
    static QString FindPicture(const QString& folder, const QString& name);
    // Window size for a picture of this size.
    static QSize WindowSizeFor(const QSize& picture);

    QImage Picture; // the picture shown
    QString PicturePath;

private:
    QString folder() const;
};
