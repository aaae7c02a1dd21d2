#pragma once
// What the waveform window shows of a capture, free of widgets: the zoom step, the first sample
// of the plot, the three markers (M0, M1, the trigger), their tags, the saved view of "whole
// view" and the rubber band. The window gives it the plot's width in pixels and draws what it
// holds; every change goes through a method, so the marker rules live here alone:
// - M0 and the trigger marker stand on their samples; at every repaint (place()) they are
//   snapped to the step grid, so below one pixel per sample M0 moves to the first sample of
//   its pixel;
// - M1 stands on its pixel: zooming and scrolling change its sample;
// - with the markers pinned (an option the user turns on), M0 and M1 both keep their samples
//   through zoom, whole view and scroll, and are snapped once, when a drag ends.
// x is a pixel offset from the plot's left edge throughout.
#include "model/analyser/steps.h"

#include <array>
#include <cstdint>

enum MarkerId : int { MarkerM0 = 0, MarkerM1 = 1, MarkerTrigger = 2, MarkerCount = 3 };

struct TraceMarker {
    int32_t pos = 0; // its sample
    int x = 0;       // its line
    int tagLeft = -10, tagRight = 10; // its tag, 20 pixels wide, staggered so tags never meet
    bool visible = true;
};

struct RubberBand {
    bool active = false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // x from the plot's left edge, y as the window gives it
};

class TraceView {
public:
    // The samples the view scrolls over at least (one page of the main group); a group that
    // lasts longer widens the range (setSampleRange). The bar's range is 0..sampleRange().
    static constexpr int32_t SampleRange = 32768;
    // Where the tags stand, above the plot.
    static constexpr int TagTop = 5, TagBottom = 20;

    TraceView();

    // The pixels from the plot's left edge to the picture's right margin; the plot itself is
    // the whole tens of it (the grid). The first sample is held to what the new page allows.
    void setPlotSpan(int pixels);
    int plotSpan() const { return span_; }
    int plotWidth() const { return plotWidth_; }
    int gridCols() const { return plotWidth_ / 10; }

    // Start state: the zoom that shows every sample, the first sample 0, every marker at 0.
    void reset();

    // The main group's samples the axis spans, to the end of the group that lasts longest (see
    // AxisSpan). The view keeps its zoom and first sample as far as the new range allows; in
    // whole view it fits the new range.
    void setSampleRange(int32_t samples);
    int32_t sampleRange() const { return range_; }

    int zoomPosition() const { return zoom_; }
    double scale() const { return ZoomScales[zoom_]; }
    int32_t zoomCode() const { return ZoomCodes[zoom_]; }
    int stepWidth() const { return StepWidth(zoomCode()); }
    int32_t first() const { return first_; }
    // Samples the plot holds (the bar's page) and the last first sample they leave.
    int32_t visibleSamples() const { return VisibleSamples(plotWidth_, scale()); }
    int32_t lastFirst() const;
    int32_t sampleAtX(int x) const { return SampleAtX(x, stepWidth(), scale(), first_); }
    int xOfSample(int32_t sample) const { return XOfSample(sample, stepWidth(), scale(), first_); }

    // ---- moving the view ----
    void scrollTo(int32_t first);
    void zoomIn() { setZoomKeepingFirst(zoom_ + 1); }
    void zoomOut() { setZoomKeepingFirst(zoom_ - 1); }
    // Zoom to a step, the sample at plot pixel anchorX staying where it is.
    void zoomAbout(int position, int anchorX);
    // First press: the zoom that shows every sample from 0, the view before it kept; second
    // press: that view again, every step the first and the last included.
    void wholeView();
    bool inWholeView() const { return savedZoom_ >= 0; }

    // ---- markers ----
    const TraceMarker& marker(int id) const { return markers_[size_t(id)]; }
    // Puts a marker on a sample (M1 moves its pixel there; out of view it stays at the edge).
    void setMarkerSample(int id, int32_t sample);
    // Puts a marker on a plot pixel.
    void setMarkerX(int id, int x);
    // "设置 M0": M0 on the sample nearest to plot pixel x.
    void setM0AtX(int x);
    // Brings a marker's sample to the plot's left edge (M1 comes with its sample).
    void goToMarker(int id);
    // M0 on a sample, scrolled into view when it is out of it.
    void showSample(int32_t sample);
    // The marker the keyboard moves: M0 or M1.
    int selectedMarker() const { return selected_; }
    void selectMarker(int id) { selected_ = id == MarkerM1 ? MarkerM1 : MarkerM0; }
    void swapSelectedMarker() { selected_ = 1 - selected_; }
    // Moves the selected marker one step: a sample where samples have pixels of their own, else
    // a pixel's worth; the view follows it.
    void moveMarker(int direction);
    // The marker (M1 before M0) whose tag holds the point, or -1.
    int markerTagAt(int x, int y) const;
    void beginDrag(int id);
    void dragBy(int dx); // the line follows the mouse, held inside the plot
    void endDrag();
    bool dragging() const { return dragged_ >= 0; }
    int draggedMarker() const { return dragged_; }

    // "标记固定在采样点": M1 keeps its sample like M0.
    void setMarkersPinned(bool pinned);
    bool markersPinned() const { return pinned_; }

    // The repaint's placement: visibility, the snap to the step grid (not while dragging), the
    // tags. Every method above ends with it; the window calls it before it paints.
    void place();

    // ---- rubber band ----
    const RubberBand& band() const { return band_; }
    void beginBand(int x, int y);
    void dragBandTo(int x, int y);
    // Zooms in on a band drawn left to right, out by its ratio when drawn right to left;
    // 5 pixels or less do nothing.
    void endBand();

private:
    void setZoom(int position);
    void setZoomKeepingFirst(int position);
    bool followsSample(int id) const { return id != MarkerM1 || pinned_; }
    // After a change of zoom or first sample: screen-anchored markers take the sample under them.
    void viewMoved();
    void staggerTags();

    int span_ = 0;
    int plotWidth_ = 0;
    int32_t range_ = SampleRange;
    int zoom_ = 0;
    int32_t first_ = 0;
    std::array<TraceMarker, MarkerCount> markers_{};
    int selected_ = MarkerM0;
    int dragged_ = -1;
    bool pinned_ = false;
    int savedZoom_ = -1; // the view before whole view; -1 when not in it
    int32_t savedFirst_ = 0;
    RubberBand band_;
};
