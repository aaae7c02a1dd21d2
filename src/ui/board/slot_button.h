#pragma once
// The speed button of a diagram part: a picture (above its caption on a raised key), drawn on
// the form's own background.
#include <QAbstractButton>
#include <QPixmap>

class SlotButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SlotButton(int tag, bool flat, QWidget* parent = nullptr);
    int Tag;
    bool Flat;
    void setGlyph(const QPixmap& glyph);
    const QPixmap& glyph() const { return FGlyph; }
    QSize sizeHint() const override { return {41, 41}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap FGlyph;
};
