/*
 * Draws a finished decode result as one row per annotation row, and answers hover questions from
 * what the last paint left behind. setResult resets every per-row cache to fit the new result.
 * paint stores the place, re-cuts the names only when the column width or font changes, then lays
 * out each visible row's boxes into boxes_ and draws them. itemAt and cutNameAt read place_,
 * boxes_ and shown_ as that paint left them, so they give answers only after paint has run for the
 * current result.
 */
#include "ui/analyser/annotation_rows_view.h"

#include <QFontMetrics>
#include <QPainter>

void AnnotationRowsView::setResult(std::shared_ptr<const DecodeResult> result)
{
    result_ = std::move(result);
    const size_t n = result_ ? result_->rows.size() : 0;
    // Every per-row cache is resized to the new row count here, so the row indices used by paint,
    // itemAt and cutNameAt stay in range; a null result leaves them all empty.
    boxes_.assign(n, {});
    titles_.clear();
    shown_.clear();
    // -1 matches no real width, since nameWidth is at least 0, so the next paint always re-cuts
    // the names.
    shownWidth_ = -1;
    widths_.assign(n, {});
    for (size_t i = 0; i < n; ++i) {
        titles_.push_back(QString::fromStdString(result_->rows[i].title()));
        // Each item gets an empty width list, which paint fills the first time it draws that item.
        widths_[i].resize(result_->rows[i].items.size());
    }
}

void AnnotationRowsView::paint(QPainter& p, const AnnotationRowsPlace& place)
{
    place_ = place;
    if (!result_)
        return;
    const QFontMetrics fm = p.fontMetrics();
    const int ascent = fm.ascent();
    // The glyph cache is given a font only on the first paint or when the font changes.
    if (!glyphFontSet_ || glyphFont_ != p.font()) {
        glyphFont_ = p.font();
        glyphs_.setFont(glyphFont_);
        glyphFontSet_ = true;
    }
    // The names cut to the column once per width and font, not at every paint.
    const int nameWidth = std::max(0, place.plotLeft - 3 - place.nameLeft);
    if (nameWidth != shownWidth_ || shownFont_ != p.font()) {
        shown_.clear();
        for (const QString& t : titles_)
            shown_.push_back(fm.elidedText(t, Qt::ElideRight, nameWidth));
        shownWidth_ = nameWidth;
        shownFont_ = p.font();
    }
    // Boxes and the centring of their text are confined to plot pixels 0 to plotWidth inside the
    // clip, so a box never spills into the name column.
    const QRect plotClip = place.clip.intersected(QRect(place.plotLeft, place.clip.top(), place.scale.plotWidth,
                                                        place.clip.height()));
    p.save();
    for (size_t r = 0; r < result_->rows.size(); ++r) {
        const AnnotationRow& row = result_->rows[r];
        const int y = place.top + int(r) * RowHeight;
        // The boxes are cleared before the visibility test, so itemAt finds nothing in a row that
        // has scrolled out of view.
        boxes_[r].clear();
        // Rows wholly outside the clip are skipped: with top 0 and clip top 45, row 1 (y 20 to 39)
        // is skipped and row 2 (y 40 to 59) is drawn.
        if (y + RowHeight <= place.clip.top() || y >= place.clip.bottom())
            continue;
        // The name, in the name column.
        p.setClipRect(QRect(place.nameLeft, y, place.plotLeft - 1 - place.nameLeft, RowHeight).intersected(place.clip));
        p.setPen(Qt::black);
        p.drawText(QPoint(place.nameLeft, y + 3 + ascent), shown_[r]);

        p.setClipRect(plotClip);
        p.setPen(QColor(0xA8, 0xA8, 0xA8));
        p.drawLine(place.plotLeft, y + RowHeight - 1, place.plotLeft + place.scale.plotWidth, y + RowHeight - 1);
        // A row with an error shows only its message and gets no boxes, so itemAt finds nothing in
        // it.
        if (!row.error.empty()) {
            p.setPen(QColor(0xC0, 0, 0));
            p.drawText(QPoint(place.plotLeft + 4, y + 3 + ascent), QStringLiteral("错误: ") + QString::fromStdString(row.error));
            continue;
        }
        // The boxes are laid out in plot pixels relative to plotLeft, and itemAt later searches
        // them in that same frame.
        LayoutAnnotationBoxes(row, place.scale, boxes_[r]);
        for (const AnnotationBox& b : boxes_[r]) {
            const Annotation& a = row.items[b.item];
            const QRect box(place.plotLeft + b.left, y + 3, b.right - b.left, RowHeight - 6);
            // Dense boxes are drawn as a plain grey fill with no text.
            if (b.dense) {
                p.fillRect(box, QColor(0x90, 0x90, 0x90));
                continue;
            }
            // Filled rectangles: far cheaper than a pen's outline.
            p.fillRect(box, QColor(QRgb(AnnotationBorderColour(a.cls))));
            // The border colour fills the whole box and the inner colour covers all but a 1-pixel
            // edge; a box 2 pixels wide or less keeps the border colour only.
            if (box.width() > 2)
                p.fillRect(box.adjusted(1, 1, -1, -1), QColor(QRgb(AnnotationColour(a.cls))));
            const int space = box.width() - 4;
            // Text needs at least 4 pixels inside a 2-pixel margin on each side, so the box must
            // be at least 8 pixels wide.
            if (space < 4 || a.texts.empty())
                continue;
            // Widths are measured the first time an item is drawn and reused on later paints of
            // the same result.
            std::vector<int>& widths = widths_[r][b.item];
            if (widths.empty())
                for (const std::string& t : a.texts)
                    widths.push_back(fm.horizontalAdvance(QString::fromStdString(t)));
            // When FittingText returns a negative index, no text is drawn.
            const int k = FittingText(widths.data(), widths.size(), space);
            if (k < 0)
                continue;
            // Centred on the part of the box that is in view.
            const int l = std::max(box.left(), plotClip.left()), rt = std::min(box.right(), plotClip.right());
            // When the visible span has room for the text plus 4 pixels, the text is centred on
            // that span: a box from 0 to 199 cut to 50 to 199, with text 40 wide, gives x =
            // (50+199+1-40)/2 = 105. Otherwise it is centred on the whole box and clipped.
            const int x = rt - l + 1 >= widths[size_t(k)] + 4 ? (l + rt + 1 - widths[size_t(k)]) / 2
                                                               : box.left() + (box.width() - widths[size_t(k)]) / 2;
            glyphs_.draw(p, x, y + 2, QString::fromStdString(a.texts[size_t(k)]), Qt::black);
        }
    }
    p.restore();
}

const Annotation* AnnotationRowsView::itemAt(QPoint pt, const AnnotationRow** rowOut) const
{
    if (!result_ || !place_.clip.contains(pt) || pt.y() < place_.top)
        return nullptr;
    // Integer division maps y to a row: with top 10, y 55 gives 45/20, which is row 2.
    const size_t r = size_t((pt.y() - place_.top) / RowHeight);
    if (r >= result_->rows.size() || r >= boxes_.size())
        return nullptr;
    const AnnotationRow& row = result_->rows[r];
    // x is passed relative to plot pixel 0, the frame in which the boxes were laid out.
    const int64_t i = ItemAtX(row, boxes_[r], place_.scale, pt.x() - place_.plotLeft);
    if (i < 0)
        return nullptr;
    if (rowOut)
        *rowOut = &row;
    return &row.items[size_t(i)];
}

const AnnotationRow* AnnotationRowsView::cutNameAt(QPoint pt) const
{
    // Only points inside the name column count.
    if (!result_ || !place_.clip.contains(pt) || pt.y() < place_.top || pt.x() < place_.nameLeft ||
        pt.x() >= place_.plotLeft)
        return nullptr;
    const size_t r = size_t((pt.y() - place_.top) / RowHeight);
    // A shown name equal to its title was not cut, so it needs no tool tip.
    if (r >= result_->rows.size() || r >= shown_.size() || shown_[r] == titles_[r])
        return nullptr;
    return &result_->rows[r];
}
