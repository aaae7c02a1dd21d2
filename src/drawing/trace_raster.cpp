/*
 * Draws a polyline of horizontal and vertical runs straight into a 32-bit image's pixel memory.
 * Every segment is checked first, then each is clipped to the box and written as a row fill or a
 * column walk.
 */
#include "drawing/trace_raster.h"

#include <algorithm>
#include <cstdint>

bool PlotRectilinearPolyline(QImage& image, const QRect& clip, const QPoint* points, int count,
                             QRgb colour)
{
    const QImage::Format f = image.format();
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 &&
        f != QImage::Format_ARGB32_Premultiplied)
        return false;
    // The whole list is checked before any pixel is written, so a slanted segment late in the list
    // leaves the image untouched rather than half drawn.
    for (int i = 1; i < count; ++i)
        if (points[i].x() != points[i - 1].x() && points[i].y() != points[i - 1].y())
            return false;
    const QRect box = clip.intersected(image.rect());
    if (box.isEmpty() || count < 2)
        return true;
    const int left = box.left(), right = box.right(), top = box.top(), bottom = box.bottom();
    // RGB32 keeps its unused top byte at 0xFF, so the alpha bits of colour are forced on there;
    // the ARGB formats take colour as given.
    const uint32_t pixel = f == QImage::Format_RGB32 ? (colour | 0xFF000000u) : colour;
    const qsizetype stride = image.bytesPerLine() / 4;
    uint32_t* const bits = reinterpret_cast<uint32_t*>(image.bits());
    for (int i = 1; i < count; ++i) {
        const QPoint a = points[i - 1], b = points[i];
        if (a.y() == b.y()) {
            const int y = a.y();
            if (y < top || y > bottom)
                continue;
            // For a=(-5,3) and b=(8,3) in a box spanning x 0..4, this fills x 0..4; a run wholly
            // outside the box gives x0 > x1 and is skipped.
            const int x0 = std::max(std::min(a.x(), b.x()), left);
            const int x1 = std::min(std::max(a.x(), b.x()), right);
            if (x0 > x1)
                continue;
            std::fill(bits + y * stride + x0, bits + y * stride + x1 + 1, pixel);
        } else {
            const int x = a.x();
            if (x < left || x > right)
                continue;
            const int y0 = std::max(std::min(a.y(), b.y()), top);
            const int y1 = std::min(std::max(a.y(), b.y()), bottom);
            for (int y = y0; y <= y1; ++y)
                bits[y * stride + x] = pixel;
        }
    }
    return true;
}
