#pragma once
// The speed button of a diagram part: a picture (above its caption on a raised key), drawn on
// the diagram's own background.
#include <QAbstractButton>
#include <QPixmap>

class SlotButton : public QAbstractButton {
    Q_OBJECT
public:
    // A flat button shows only its picture; a key is raised and has a caption.
    explicit SlotButton(bool flat, QWidget* parent = nullptr);
    void setGlyph(const QPixmap& glyph);
    const QPixmap& glyph() const { return glyph_; }
    QSize sizeHint() const override { return {41, 41}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool flat_;
    QPixmap glyph_;
};
