#pragma once
// Paints the waveform window's picture from a TraceView and the capture: the time ruler, the
// frame, the channel rows and bus rows of groups 0 and 1, the markers and their tags, the
// decoders' annotation rows under the traces, and the overview strip. It keeps the picture
// between paints and knows nothing of the window's events.
#include "model/analyser/steps.h"

#include <QImage>
#include <QLine>
#include <QPoint>
#include <QRect>
#include <QString>

#include <algorithm>
#include <vector>

struct Capture;
struct RubberBand;
class DecodeController;
class QFont;
class QPainter;
class TraceView;

class WaveformPainter {
public:
    // The time ruler's band at the top of the picture; everything else is drawn (and hit) in
    // coordinates that start under it.
    static constexpr int RulerHeight = 18;
    struct RulerLabel {
        int x, width;
        QString text;
    };

    // The picture's size, and the overview strip's (empty for none).
    void resize(QSize picture, QSize overview);
    const QImage& picture() const { return picture_; }
    const QImage& overview() const { return overview_; }
    int pictureWidth() const { return picture_.width(); }
    int pictureHeight() const { return picture_.height() - RulerHeight; } // under the ruler
    // Rows of ten pixels the plot has at this height.
    int gridRows() const { return std::max(0, (pictureHeight() - 28) / 10); }
    // The pixels from the name column to the right margin (what the view's plot spans).
    int plotSpan(int nameWidth) const { return picture_.width() - nameWidth - 8; }

    // Paints everything. Sets each group's rowTop (the window hit-tests its rows with it).
    void paint(const TraceView& view, Capture& capture, DecodeController& decoders, int nameWidth, int rowsOffset,
               const QFont& font);
    // The ruler's labels as last painted, left to right.
    const std::vector<RulerLabel>& rulerLabels() const { return rulerLabels_; }
    // Draws (or, drawn again, takes away) the rubber band over the picture.
    void xorBand(const RubberBand& band, int nameWidth);

private:
    void drawRuler(QPainter& p);
    void drawMarks(QPainter& p, QPainter& overview);
    void drawTraces(QPainter& p, DecodeController& decoders);
    void drawBusRow(QPainter& p, int group);
    void drawChannelRows(QPainter& p, int group);
    SamplePage groupPage(int group);
    void drawDataEnd(QPainter& p);
    void drawGroupDataEnd(QPainter& p, int group, int top, int height);
    // The plot's rows from axis sample end on (up to axis sample until, when not -1).
    void shadeFrom(QPainter& p, int64_t end, const QRect& rows, int64_t until = -1);
    void drawRateNote(QPainter& p, int group, int y);
    QRect traceClip() const; // where the rows may draw: the name column and the plot

    QImage picture_;
    QImage overview_;
    std::vector<RulerLabel> rulerLabels_;

    // What the paint in progress reads.
    const TraceView* view_ = nullptr;
    Capture* capture_ = nullptr;
    int nameWidth_ = 0, rowsOffset_ = 0;

    // Sized from the picture width, so a paint allocates nothing.
    std::vector<StepEntry> steps_;
    std::vector<TracePoint> points_;
    std::vector<TraceLine> lines_;
    std::vector<BusText> texts_;
    std::vector<QPoint> qPoints_;
    std::vector<QLine> qLines_;
    SamplePage pages_[2]; // the two groups as this paint draws them
};
