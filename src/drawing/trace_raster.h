#pragma once
// One-pixel traces written straight into the waveform picture. A channel trace is only ever
// horizontal and vertical runs, and at fine zoom steps a toggling channel makes thousands of
// them per row; QPainter's line stroker spends most of a repaint on those, a span fill does not.
#include <QImage>
#include <QPoint>
#include <QRect>

// Draws the polyline through `points` one pixel wide, both ends of every segment included, in
// `colour`, clipped to `clip` and the image: the pixels QPainter draws for the same polyline with
// a one-pixel solid pen and no antialiasing. Returns false and draws nothing when a segment is
// slanted or the image is not a 32-bit format, so the caller can let QPainter draw it.
bool PlotRectilinearPolyline(QImage& image, const QRect& clip, const QPoint* points, int count,
                             QRgb colour);
