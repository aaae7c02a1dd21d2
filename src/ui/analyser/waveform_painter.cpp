#include "ui/analyser/waveform_painter.h"

#include "drawing/trace_raster.h"
#include "files/la_file.h"
#include "model/analyser/measure.h"
#include "model/analyser/sample_store.h"
#include "model/analyser/trace_view.h"
#include "ui/analyser/decode_controller.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace {

QColor Bgr(uint32_t c) { return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }

// M0 red, M1 green, the trigger blue.
const QColor MarkerColours[MarkerCount] = {QColor(0xFF, 0, 0), QColor(0, 0x80, 0), QColor(0, 0, 0xFF)};

QString Hex2(uint8_t v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper(); }

} // namespace

void WaveformPainter::resize(QSize picture, QSize overview)
{
    if (picture_.size() != picture) {
        picture_ = QImage(picture, QImage::Format_RGB32);
        // One list entry per step and three points per entry, for this width.
        const size_t entries = size_t(StepListSize(picture.width(), 1));
        steps_.reserve(entries);
        points_.reserve(4 * entries + 1);
        qPoints_.reserve(4 * entries + 1);
        lines_.reserve(6 * entries);
        qLines_.reserve(6 * entries);
        texts_.reserve(entries);
    }
    if (overview_.size() != overview)
        overview_ = overview.isEmpty() ? QImage() : QImage(overview, QImage::Format_RGB32);
}

void WaveformPainter::paint(const TraceView& view, Capture& capture, DecodeController& decoders, int nameWidth,
                            int rowsOffset, const QFont& font)
{
    if (picture_.isNull())
        return;
    view_ = &view;
    capture_ = &capture;
    nameWidth_ = nameWidth;
    rowsOffset_ = rowsOffset;
    const int w = picture_.width(), fullH = picture_.height();
    QPainter p(&picture_);
    p.setFont(font);
    p.fillRect(picture_.rect(), QColor(0xC0, 0xC0, 0xC0));
    p.setPen(Qt::black);
    p.drawRect(0, 0, w - 1, fullH - 1);
    p.setPen(Qt::white);
    p.drawRect(1, 1, w - 3, fullH - 3);
    drawRuler(p);
    // Everything below the ruler is drawn, and hit, in coordinates that start under it.
    p.translate(0, RulerHeight);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // The plot frame, (nameWidth-1, 19) to (w-8, rows*10+21) exclusive.
    p.drawRect(nameWidth_ - 1, 19, (w - 8) - (nameWidth_ - 1) - 1, gridRows() * 10 + 1);
    if (overview_.isNull()) {
        QImage dummy(1, 1, QImage::Format_RGB32);
        QPainter o(&dummy);
        drawMarks(p, o);
    } else {
        QPainter o(&overview_);
        drawMarks(p, o);
    }
    drawTraces(p, decoders);
}

void WaveformPainter::drawMarks(QPainter& p, QPainter& o)
{
    const int ow = overview_.width(), oh = overview_.height();
    if (!overview_.isNull()) {
        o.fillRect(overview_.rect(), QColor(0xC0, 0xC0, 0xC0));
        o.setPen(Qt::black);
        o.drawRect(0, 0, ow - 1, oh - 1);
        o.setPen(Qt::white);
        o.drawRect(1, 1, ow - 3, oh - 3);
    }
    static const char* const tags[MarkerCount] = {"M0", "M1", "Trg"};
    for (int i = 0; i < MarkerCount; ++i) {
        const TraceMarker& m = view_->marker(i);
        const QColor c = MarkerColours[i];
        if (m.visible) {
            const int px = m.x + nameWidth_;
            const int left = m.tagLeft + nameWidth_, right = m.tagRight + nameWidth_;
            const int mid = (left + right) / 2;
            p.setPen(c);
            p.drawRect(left, TraceView::TagTop, 19, 14);
            p.drawLine(px, 20, px, gridRows() * 10 + 19);
            if (mid != px)
                p.drawLine(mid, 19, px, 22);
            p.drawText(QPoint(mid - (i == MarkerTrigger ? 9 : 8), 6 + p.fontMetrics().ascent()),
                       QString::fromLatin1(tags[i]));
        }
        if (!overview_.isNull()) {
            o.setPen(c);
            const int x = OverviewX(m.pos, ow, view_->sampleRange());
            o.drawLine(x, 2, x, std::min(19, oh - 1));
        }
    }
}

SamplePage WaveformPainter::groupPage(int group) { return pages_[group == 1 ? 1 : 0]; }

// Past the last sample of both groups the plot has no data (a maximised window at the widest
// zoom is wider than the capture, or the axis reaches on to the end of a group that lasts
// longer): that part is shaded and a line marks where the data ends. A group that ends before
// the other is shaded so in its own rows.
void WaveformPainter::drawDataEnd(QPainter& p)
{
    const int64_t end = std::max(groupPage(0).axisEnd(), groupPage(1).axisEnd());
    shadeFrom(p, end, QRect(0, 20, 1, gridRows() * 10));
}

void WaveformPainter::drawGroupDataEnd(QPainter& p, int g, int top, int height)
{
    const int64_t end = groupPage(g).axisEnd(), other = groupPage(1 - g).axisEnd();
    if (end < other)
        shadeFrom(p, end, QRect(0, top, 1, height).intersected(QRect(0, 20, 1, gridRows() * 10)), other);
}

void WaveformPainter::shadeFrom(QPainter& p, int64_t end, const QRect& rows, int64_t until)
{
    if (rows.isEmpty())
        return;
    // Held to the page so the pixel offsets stay small at every zoom.
    const int64_t first = view_->first(), last = first + int64_t(view_->visibleSamples()) + 1;
    auto xOf = [&](int64_t sample) { return view_->xOfSample(int32_t(std::clamp(sample, first, last))); };
    const int x = xOf(end);
    const int right = until < 0 ? view_->plotWidth() : std::min(view_->plotWidth(), xOf(until));
    if (x >= right || x < 0)
        return;
    const QRect plot(nameWidth_ + x, rows.top(), right - x, rows.height());
    p.fillRect(plot, QColor(0xB0, 0xB0, 0xB0));
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1, Qt::DashLine));
    p.drawLine(plot.left(), plot.top(), plot.left(), plot.bottom());
    const QString text = QStringLiteral("数据结束");
    if (p.fontMetrics().horizontalAdvance(text) + 8 < plot.width() && p.fontMetrics().height() + 2 < plot.height()) {
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.drawText(QPoint(plot.left() + 4, plot.top() + 2 + p.fontMetrics().ascent()), text);
    }
}

// Where the two groups were taken at different rates, the backup's first row says at which, so
// nobody reads its steps at the main group's rate.
void WaveformPainter::drawRateNote(QPainter& p, int group, int y)
{
    if (group != 1 || !GroupPeriodsDiffer(*capture_))
        return;
    const QString text = QString::fromStdString(GroupRateNote(*capture_));
    const QFontMetrics fm = p.fontMetrics();
    const int w = fm.horizontalAdvance(text) + 6;
    const QRect box(nameWidth_ + view_->plotWidth() - w - 2, y - fm.height(), w, fm.height());
    p.fillRect(box, QColor(0xFF, 0xFF, 0xE0));
    p.setPen(Qt::black);
    p.drawText(box, Qt::AlignCenter, text);
}

void WaveformPainter::drawTraces(QPainter& p, DecodeController& decoders)
{
    p.save();
    p.setClipRect(traceClip());
    for (int g = 0; g < 2; ++g)
        pages_[g] = GroupOnMainAxis(*capture_, g);
    drawDataEnd(p);
    int32_t y0 = 25;
    for (int g = 0; g < 2; ++g) {
        capture_->groups[g].rowTop = y0;
        drawGroupDataEnd(p, g, y0 + rowsOffset_, capture_->groups[g].bus ? 25 : 165);
        if (capture_->groups[g].bus) {
            drawBusRow(p, g);
            drawRateNote(p, g, y0 + 20 + rowsOffset_);
            y0 += 25;
        } else {
            drawChannelRows(p, g);
            drawRateNote(p, g, y0 + 20 + rowsOffset_);
            y0 += 165;
        }
    }
    // The decoders' rows follow the traces and scroll with them.
    // The rows view hit-tests in widget coordinates, so it is placed and draws in them.
    p.translate(0, -RulerHeight);
    decoders.paintRows(p, {y0 + 8 + rowsOffset_ + RulerHeight, 10, nameWidth_, traceClip().translated(0, RulerHeight),
                           {view_->stepWidth(), view_->scale(), view_->first(), view_->plotWidth()}});
    p.translate(0, RulerHeight);
    p.restore();
}

QRect WaveformPainter::traceClip() const
{
    return QRect(3, 20, nameWidth_ + view_->plotWidth() - 3, gridRows() * 10);
}

// Ticks and labels above the plot, in time from the trigger. The step is the first of 1-2-5
// that leaves room for the widest label, so labels never meet at any zoom or width.
void WaveformPainter::drawRuler(QPainter& p)
{
    rulerLabels_.clear();
    const int x0 = nameWidth_, pw = view_->plotWidth();
    if (pw <= 0)
        return;
    const int64_t period = CapturePeriodNs(*capture_);
    const int sw = view_->stepWidth();
    const double pxPerSample = sw > 1 ? double(sw) : 1.0 / SamplesPerPixel(view_->scale());
    const double nsPerPx = double(period) / pxPerSample;
    const int64_t trigger = view_->marker(MarkerTrigger).pos;
    const int64_t firstNs = (int64_t(view_->first()) - trigger) * period;
    const int64_t lastNs = firstNs + int64_t(pw * nsPerPx);
    const QFontMetrics fm = p.fontMetrics();
    // Widest label at a first guess of the step, then the step that fits it.
    int64_t step = RulerStepNs(nsPerPx, 60);
    RulerFormat f;
    for (int pass = 0; pass < 3; ++pass) {
        f = RulerFormatFor(step, std::max(std::llabs(firstNs), std::llabs(lastNs)));
        const int widest = std::max(fm.horizontalAdvance(QString::fromStdString(TimeLabel(firstNs, f.unit, f.decimals + 1))),
                                    fm.horizontalAdvance(QString::fromStdString(TimeLabel(lastNs, f.unit, f.decimals + 1))));
        const int64_t wanted = RulerStepNs(nsPerPx, widest + 12);
        if (wanted == step)
            break;
        step = wanted;
    }
    p.save();
    p.setClipRect(QRect(x0 - 1, 2, pw + 2, RulerHeight - 2));
    p.setPen(Qt::black);
    const int base = RulerHeight - 1;
    p.drawLine(x0, base, x0 + pw, base);
    // Five minor ticks a step where they are at least 4 pixels apart.
    const bool minor = step / 5 >= 1 && double(step) / 5 / nsPerPx >= 4;
    const int64_t tickNs = minor ? step / 5 : step;
    const int64_t start = (firstNs >= 0 ? (firstNs + tickNs - 1) / tickNs : -((-firstNs) / tickNs)) * tickNs;
    auto tickX = [&](int64_t t) { return x0 + int(std::lround(double(t - firstNs) / nsPerPx)); };
    // Labels first, so the minor ticks can stay out of the text.
    for (int64_t t = start; t <= lastNs; t += tickNs) {
        if (t % step != 0)
            continue;
        const QString text = QString::fromStdString(TimeLabel(t, f.unit, f.decimals));
        const int tw = fm.horizontalAdvance(text);
        // Just right of its tick, so the tick never runs through the text; a label that would
        // leave the plot or meet its neighbour is left out.
        const int lx = tickX(t) + 3;
        if (lx < x0 || lx + tw > x0 + pw)
            continue;
        if (!rulerLabels_.empty() && lx <= rulerLabels_.back().x + rulerLabels_.back().width + 3)
            continue;
        p.drawText(QPoint(lx, 2 + fm.ascent()), text);
        rulerLabels_.push_back({lx, tw, text});
    }
    size_t next = 0; // first label not yet left behind
    for (int64_t t = start; t <= lastNs; t += tickNs) {
        const int x = tickX(t);
        const bool major = t % step == 0;
        while (next < rulerLabels_.size() && rulerLabels_[next].x + rulerLabels_[next].width < x)
            ++next;
        if (!major && next < rulerLabels_.size() && x >= rulerLabels_[next].x - 1)
            continue;
        p.drawLine(x, base, x, base - (major ? 6 : 3));
    }
    p.restore();
}

void WaveformPainter::drawBusRow(QPainter& p, int g)
{
    const int y = capture_->groups[g].rowTop + 20 + rowsOffset_;
    const SamplePage page = groupPage(g);
    BuildBusSteps(page, view_->zoomCode(), picture_.width(), view_->first(), steps_);
    const int cw = BusCellWidth(view_->zoomCode());
    const QColor colour = Bgr(uint32_t(GroupColour(*capture_, g)));
    p.setPen(QPen(colour, 1));
    BusTraceLines(steps_, cw, nameWidth_, y, lines_);
    qLines_.clear();
    for (const TraceLine& l : lines_)
        qLines_.emplace_back(l.a.x, l.a.y, l.b.x, l.b.y);
    p.drawLines(qLines_.data(), int(qLines_.size()));

    const QFontMetrics fm = p.fontMetrics();
    const int tw = fm.horizontalAdvance(QStringLiteral("EE"));
    const int th = fm.height();
    BusTextPlaces(steps_, cw, nameWidth_, tw, texts_);
    for (const BusText& t : texts_)
        p.drawText(QPoint(t.x, y - th + fm.ascent()), Hex2(t.value));

    bool noData;
    const QString label =
        GroupName(*capture_, g) + QStringLiteral(": ") + Hex2(page.read(view_->marker(MarkerM1).pos, noData));
    p.save();
    p.setClipRect(QRect(10, y - 14, nameWidth_ - 1 - 10, th), Qt::IntersectClip);
    p.drawText(QPoint(10, y - 14 + fm.ascent()), label);
    p.restore();
}

void WaveformPainter::drawChannelRows(QPainter& p, int g)
{
    const SamplePage page = groupPage(g);
    const int sw = view_->stepWidth();
    const QFontMetrics fm = p.fontMetrics();
    const int th = fm.height();
    bool noData;
    const uint8_t atM1 = page.read(view_->marker(MarkerM1).pos, noData);
    const QRect clip = traceClip().translated(0, RulerHeight);
    for (int ch = 7; ch >= 0; --ch) {
        const int y = capture_->groups[g].rowTop + 20 + (7 - ch) * 20 + rowsOffset_;
        BuildChannelSteps(page, ch, view_->zoomCode(), picture_.width(), view_->first(), steps_);
        const QColor colour = Bgr(uint32_t(ChannelColour(*capture_, g, ch)));
        p.setPen(QPen(colour, 1));
        // A group at another period is drawn in steps of one pixel (see BuildChannelSteps).
        ChannelTracePoints(steps_, page.onOwnAxis() ? sw : 1, nameWidth_, y, points_);
        // Straight into the picture, which has the ruler above: picture coordinates.
        qPoints_.clear();
        for (const TracePoint& pt : points_)
            qPoints_.emplace_back(pt.x, pt.y + RulerHeight);
        if (!PlotRectilinearPolyline(picture_, clip, qPoints_.data(), int(qPoints_.size()), colour.rgb())) {
            for (QPoint& q : qPoints_)
                q.ry() -= RulerHeight;
            p.drawPolyline(qPoints_.data(), int(qPoints_.size()));
        }

        const QString label = ChannelName(*capture_, g, ch) + ((atM1 >> ch & 1) ? QStringLiteral(": 1") : QStringLiteral(": 0"));
        p.save();
        p.setClipRect(QRect(10, y - 14, nameWidth_ - 1 - 10, th), Qt::IntersectClip);
        p.drawText(QPoint(10, y - 14 + fm.ascent()), label);
        p.restore();
    }
}

void WaveformPainter::xorBand(const RubberBand& band, int nameWidth)
{
    QPainter p(&picture_);
    p.translate(nameWidth, RulerHeight);
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QColor(0xFF, 0, 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(band.x0, band.y0), QPoint(band.x1, band.y1)).normalized());
}
