/*
 * TraceView holds the waveform window's horizontal state: zoom position, first shown sample,
 * sample range, plot span, three markers and a rubber band. Every change of zoom or first ends in
 * scrollTo or viewMoved, which clamp first_ to lastFirst(), let an unpinned, undragged M1 take the
 * sample now under its pixel, and call place(). place() works out each marker's visibility, pixel
 * and snapped sample, then staggerTags() sets their tags apart. savedZoom_ of -1 means the view is
 * not in whole view; otherwise it and savedFirst_ hold the view to go back to.
 */
#include "model/analyser/trace_view.h"

#include <algorithm>
#include <cstdlib>

TraceView::TraceView() { reset(); }

void TraceView::setPlotSpan(int pixels)
{
    span_ = std::max(0, pixels);
    // The plot is a whole number of 10-pixel grid columns, so a span of 537 gives 530; the page of
    // visible samples changes with it, so first is clamped again.
    plotWidth_ = span_ / 10 * 10;
    scrollTo(first_);
}

void TraceView::reset()
{
    first_ = 0;
    savedZoom_ = -1;
    dragged_ = -1;
    band_ = {};
    markers_ = {};
    // With span 1000 and range 32768 the scale is about 0.0305, which lies between 1/64 and 1/32,
    // so the fitting position is 3 (1/64).
    setZoom(ZoomPositionFitting(span_ / double(range_)));
    scrollTo(0);
}

void TraceView::setSampleRange(int32_t samples)
{
    samples = std::max<int32_t>(1, samples);
    if (samples == range_)
        return;
    range_ = samples;
    // In whole view the zoom is fitted to the new range so the whole capture still shows.
    if (savedZoom_ >= 0)
        setZoom(ZoomPositionFitting(span_ / double(range_)));
    scrollTo(first_);
}

int32_t TraceView::lastFirst() const
{
    // As a bar over 0..range limits it: the last position is the range's end less the page,
    // plus one.
    const int64_t page = std::min<int64_t>(visibleSamples(), int64_t(range_) + 1);
    // With range 1000 and 300 visible samples the last first is 701; a page wider than the range
    // gives 0, and a page of one sample gives range_ itself.
    return int32_t(page > 1 ? int64_t(range_) - page + 1 : range_);
}

void TraceView::setZoom(int position) { zoom_ = std::clamp(position, 0, ZoomPositions - 1); }

void TraceView::setZoomKeepingFirst(int position)
{
    setZoom(position);
    viewMoved();
}

void TraceView::scrollTo(int32_t first)
{
    first_ = std::clamp(first, 0, lastFirst());
    viewMoved();
}

void TraceView::viewMoved()
{
    // A zoom change alters lastFirst(), so first_ is clamped here as well as in scrollTo.
    first_ = std::clamp(first_, 0, lastFirst());
    // An unpinned M1 keeps its pixel and takes whichever sample is now under it.
    if (!pinned_ && dragged_ != MarkerM1)
        markers_[MarkerM1].pos = sampleAtX(markers_[MarkerM1].x);
    place();
}

void TraceView::zoomAbout(int position, int anchorX)
{
    position = std::clamp(position, 0, ZoomPositions - 1);
    anchorX = std::clamp(anchorX, 0, std::max(0, plotWidth_));
    const int32_t sample = sampleAtX(anchorX);
    setZoom(position);
    // The sample under the anchor is read at the old zoom; offset is how many samples lie left of
    // the anchor at the new zoom, so starting at sample - offset keeps that sample under the
    // anchor, as long as no clamp intervenes.
    const int32_t offset = SampleAtX(anchorX, stepWidth(), scale(), 0);
    scrollTo(std::max<int32_t>(0, sample - offset));
}

void TraceView::wholeView()
{
    // The first call saves the view and fits the whole range; the next call restores it.
    if (savedZoom_ < 0) {
        savedZoom_ = zoom_;
        savedFirst_ = first_;
        setZoom(ZoomPositionFitting(span_ / double(range_)));
        first_ = 0;
        // M1 keeps its sample into whole view.
        TraceMarker& m1 = markers_[MarkerM1];
        if (!pinned_)
            m1.x = int(RoundEven(m1.pos * scale()));
        scrollTo(0);
    } else {
        setZoom(savedZoom_);
        savedZoom_ = -1;
        scrollTo(savedFirst_);
    }
}

void TraceView::setMarkerSample(int id, int32_t sample)
{
    TraceMarker& m = markers_[size_t(id)];
    // Markers that follow a sample keep it exactly; the others take a pixel held inside the plot
    // and the sample under it.
    if (followsSample(id)) {
        m.pos = sample;
    } else {
        m.x = std::clamp(xOfSample(sample), 0, plotWidth_);
        m.pos = sampleAtX(m.x);
    }
    place();
}

void TraceView::setMarkerX(int id, int x)
{
    TraceMarker& m = markers_[size_t(id)];
    m.x = x;
    m.pos = sampleAtX(x);
    place();
}

void TraceView::setM0AtX(int x)
{
    markers_[MarkerM0].pos = int32_t(RoundEven(x / scale())) + first_;
    selected_ = MarkerM0;
    place();
}

void TraceView::goToMarker(int id)
{
    const int32_t pos = markers_[size_t(id)].pos;
    scrollTo(pos);
    if (!followsSample(id))
        setMarkerSample(id, pos);
}

void TraceView::showSample(int32_t sample)
{
    markers_[MarkerM0].pos = sample;
    selected_ = MarkerM0;
    const int32_t visible = visibleSamples();
    // An out-of-view sample is brought to a quarter page from the left: 400 visible and sample
    // 5000 give first 4900.
    if (sample < first_ || int64_t(sample) >= int64_t(first_) + visible)
        scrollTo(int32_t(std::max<int64_t>(0, int64_t(sample) - visible / 4)));
    place();
}

void TraceView::moveMarker(int direction)
{
    const int sw = stepWidth();
    TraceMarker& m = markers_[size_t(selected_)];
    // One sample per press while a sample spans several pixels, else the samples in one pixel.
    const int32_t step = sw > 1 ? 1 : SamplesPerPixel(scale());
    if (followsSample(selected_)) {
        const int32_t pos = std::clamp<int32_t>(m.pos + direction * step, 0, range_ - 1);
        const int32_t visible = visibleSamples();
        if (pos < first_)
            scrollTo(pos);
        else if (pos >= first_ + visible)
            scrollTo(pos - visible + 1);
        m.pos = pos;
    } else {
        const int px = m.x + direction * sw;
        // Stepping past either edge of the plot scrolls the view by one step and leaves the
        // marker's pixel where it was.
        if (px < 0 || px > plotWidth_)
            scrollTo(first_ + direction * step);
        else
            m.x = px;
        m.pos = sampleAtX(m.x);
    }
    place();
}

int TraceView::markerTagAt(int x, int y) const
{
    // M1 is tested before M0, so where their tags overlap M1 is hit; the trigger's tag is never
    // hit.
    for (int i : {MarkerM1, MarkerM0}) {
        const TraceMarker& m = markers_[size_t(i)];
        if (m.visible && TagTop < y && y < TagBottom && m.tagLeft < x && x < m.tagRight)
            return i;
    }
    return -1;
}

void TraceView::beginDrag(int id)
{
    dragged_ = id;
    selected_ = id == MarkerM1 ? MarkerM1 : MarkerM0;
}

void TraceView::dragBy(int dx)
{
    if (dragged_ < 0)
        return;
    TraceMarker& m = markers_[size_t(dragged_)];
    m.x = std::clamp(m.x + dx, 0, plotWidth_);
    m.pos = sampleAtX(m.x);
    place();
}

void TraceView::endDrag()
{
    if (dragged_ < 0)
        return;
    TraceMarker& m = markers_[size_t(dragged_)];
    dragged_ = -1;
    // The one snap a pinned marker gets: where the drag left it.
    m.x = SnapToStep(m.x, stepWidth());
    m.pos = sampleAtX(m.x);
    place();
}

void TraceView::setMarkersPinned(bool pinned)
{
    if (pinned_ && !pinned) {
        // M1 takes its pixel back: where its sample is, held inside the plot.
        TraceMarker& m1 = markers_[MarkerM1];
        m1.x = std::clamp(xOfSample(m1.pos), 0, plotWidth_);
        m1.pos = sampleAtX(m1.x);
    }
    pinned_ = pinned;
    place();
}

void TraceView::place()
{
    const int sw = stepWidth();
    for (int i = 0; i < MarkerCount; ++i) {
        TraceMarker& m = markers_[size_t(i)];
        const bool dragged = i == dragged_;
        if (followsSample(i)) {
            m.visible = SampleInView(m.pos, first_, gridCols(), scale());
            if (m.visible && !dragged)
                m.x = xOfSample(m.pos);
        } else {
            m.visible = true;
        }
        // Pinned markers keep their samples; the others snap to the step grid at every repaint.
        const bool pinnedHere = pinned_ && i != MarkerTrigger;
        // No marker snaps while any drag is under way, so the other markers hold still too.
        if (m.visible && !dragged && dragged_ < 0 && !pinnedHere) {
            m.x = SnapToStep(m.x, sw);
            m.pos = sampleAtX(m.x);
        }
        // A tag is 20 pixels centred on its line before staggering.
        m.tagLeft = m.x - 10;
        m.tagRight = m.x + 10;
    }
    staggerTags();
}

// Tags that would overlap are set side by side, keeping their order along the time axis; a tag
// moved off its line is joined to it by a short leader. They stay inside the plot's width.
void TraceView::staggerTags()
{
    int order[3] = {MarkerTrigger, MarkerM0, MarkerM1}; // ties: the trigger first, then M0, M1
    std::stable_sort(order, order + 3, [this](int a, int b) { return markers_[size_t(a)].x < markers_[size_t(b)].x; });
    const int lo = -10, hi = plotWidth_ + 10;
    int right = lo - 1;
    for (int i : order) {
        TraceMarker& m = markers_[size_t(i)];
        if (!m.visible)
            continue;
        // Tags at x 100 and 105 become 90..110 and 111..131.
        m.tagLeft = std::max(m.x - 10, right + 1);
        m.tagRight = m.tagLeft + 20;
        right = m.tagRight;
    }
    // Pushed past the right end: set them back leftwards from there.
    int limit = hi + 1;
    for (int k = 2; k >= 0; --k) {
        TraceMarker& m = markers_[size_t(order[k])];
        if (!m.visible)
            continue;
        // With a 530-pixel plot the right limit is 540, so a tag pushed to 545 is set back to
        // 520..540 and the tags before it move left of that.
        if (m.tagRight >= limit) {
            m.tagRight = limit - 1;
            m.tagLeft = m.tagRight - 20;
        }
        limit = m.tagLeft;
    }
}

void TraceView::beginBand(int x, int y) { band_ = {true, x, y, x, y}; }

void TraceView::dragBandTo(int x, int y)
{
    if (!band_.active)
        return;
    band_.x1 = x;
    band_.y1 = y;
}

void TraceView::endBand()
{
    if (!band_.active)
        return;
    const RubberBand b = band_;
    band_ = {};
    // A band of five pixels or less counts as a click and does not zoom.
    if (std::abs(b.x0 - b.x1) <= 5) {
        place();
        return;
    }
    const int v = span_;
    double s = scale();
    int32_t first = first_;
    if (b.x0 < b.x1) {
        const int sw = stepWidth();
        if (sw > 1)
            first += b.x0 / sw;
        else
            first += SamplesPerPixel(s) * b.x0;
        // At scale 1 with span 1000, a 100-pixel band gives scale 10, which is covered by position
        // 13 (16 pixels per sample); the band's left edge becomes the first sample.
        s = s * v / (b.x1 - b.x0);
    } else {
        // Drawing right to left zooms out by the band's share of the span and keeps first.
        s = s / v * (b.x0 - b.x1);
    }
    setZoom(ZoomPositionCovering(s));
    scrollTo(first);
}
