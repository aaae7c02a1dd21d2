#pragma once
// Paints the decoders' annotation rows under the traces: the row's name in the name column,
// boxes over their samples in their class's colour with the longest text that fits, a decoder's
// error in its row. Only the visible annotations are looked at, and the paint never calls into
// the decoder library: it draws a finished result.
#include "decode/decode_worker.h"
#include "drawing/glyph_cache.h"

#include <QRect>
#include <QString>

#include <memory>
#include <vector>

class QPainter;

struct AnnotationRowsPlace {
    int top = 0;      // y of the first row
    int nameLeft = 0; // x where the names start
    int plotLeft = 0; // x of plot pixel 0
    QRect clip;       // where the rows may draw
    AnnotationScale scale;
};

class AnnotationRowsView {
public:
    static constexpr int RowHeight = 20;

    void setResult(std::shared_ptr<const DecodeResult> result);
    const DecodeResult* result() const { return result_.get(); }
    int height() const { return result_ ? int(result_->rows.size()) * RowHeight : 0; }

    void paint(QPainter& p, const AnnotationRowsPlace& place);
    // The annotation under a point of the last paint (nullptr when none) and its row.
    const Annotation* itemAt(QPoint pt, const AnnotationRow** row = nullptr) const;
    // The row whose name is under a point of the last paint and did not fit its column (its
    // whole name is then told in a tool tip); nullptr otherwise.
    const AnnotationRow* cutNameAt(QPoint pt) const;
    // The names as last painted, each cut with "…" where the column is too narrow.
    const std::vector<QString>& shownNames() const { return shown_; }

private:
    std::shared_ptr<const DecodeResult> result_;
    AnnotationRowsPlace place_;
    std::vector<std::vector<AnnotationBox>> boxes_; // per row, as last painted
    std::vector<QString> titles_;
    std::vector<QString> shown_; // titles_ as they fit the name column
    int shownWidth_ = -1;
    QFont shownFont_;
    // Per row, per item, the width of each text in the paint's font; measured when first seen.
    std::vector<std::vector<std::vector<int>>> widths_;
    // Laying out a string costs far more than copying its glyphs, and a row shows hundreds.
    GlyphCache glyphs_;
    QFont glyphFont_;
    bool glyphFontSet_ = false;
};
