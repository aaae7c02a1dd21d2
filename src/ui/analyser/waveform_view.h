#pragma once
#include "model/analyser/trace_view.h"
#include "ui/analyser/waveform_painter.h"

#include <QWidget>

#include <memory>

class BoxLink;
struct Capture;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class CaptureFiles;
class CaptureWaitDialog;
class DecodeController;
class RenameDialog;
class ScrollBar32;

// The waveform window: groups 0 (live capture) and 1 (backup) as channel or bus rows, markers
// M0, M1 and the trigger, the overview strip. It is a view: what it shows of the capture lives
// in its TraceView, the picture is the WaveformPainter's, the files are CaptureFiles'; the
// window itself turns the user's mouse, keys and menu into calls on them.
class WaveformView : public QWidget {
    Q_OBJECT
public:
    static constexpr int RulerHeight = WaveformPainter::RulerHeight;

    // The start button runs a capture on link.
    // It shows and works on `capture`.
    WaveformView(BoxLink& link, Capture& capture, QWidget* parent = nullptr);
    ~WaveformView() override;

    // Shown while a capture runs; the program routes the capture's progress to it.
    CaptureWaitDialog* waitDialog() const { return waitDialog_.get(); }
    // Asks for a channel's new name.
    RenameDialog* renameDialog() const { return renameDialog_.get(); }
    // The protocol decoders: their menu items, dialog and annotation rows.
    DecodeController* decoders() const { return decoders_.get(); }

    // What the window shows; after changing it, redrawPicture() shows the change.
    TraceView& traceView() { return view_; }
    const TraceView& traceView() const { return view_; }
    const WaveformPainter& painter() const { return painter_; }
    int nameWidth() const { return nameWidth_; }
    int rowsOffset() const { return rowsOffset_; }
    // The time and the levels under the mouse, as the tool tip shows them.
    const QString& hoverText() const { return hoverText_; }

    // Paints the picture again from the view and the capture (the capture changed, or the view).
    void redrawPicture();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildToolBar();
    void buildMenu();
    void resetView();
    void layoutView();
    void syncBar();
    void syncRange();
    void fitReadouts();
    void showReadouts();
    void showHover(int x, int y, QPoint global);
    void prepareTraceMenu();
    void showMeasurements(int group, int channel);
    void startCaptureClicked();
    void renameChannelClicked();
    void toggleBus(int group);
    void setMarkersPinned(bool pinned);
    // Time of a sample from the trigger, and of a number of samples, at the capture's rate.
    QString timeOfSample(int64_t sample) const;
    QString durationText(int64_t samples) const;
    // How the capture held was taken: "采样率 1MHz · 触发 XXXX0000 · 2026-12-15 10:31".
    QString captureInfoText() const;
    // While the capture held has no known settings, its rate is the selector's.
    void followSelectorIfUntimed();
    // Whether (x, y) lies inside the plot, where bands are drawn and the hover shows.
    bool inPlot(int x, int y) const;

    BoxLink& link_;
    Capture& capture_;
    TraceView view_;
    WaveformPainter painter_;

    ScrollBar32* vBar_;
    ScrollBar32* hBar_;
    QWidget* toolStrip_;
    QToolButton* startCaptureButton_;
    QLineEdit* triggerEdit_;
    QComboBox* sampleRateBox_;
    QLabel* m0Label_;
    QLabel* m1Label_;
    QLabel* markerSpanLabel_;
    QMenu* traceMenu_;
    QAction *captureInfoAction_, *busToggleAction_, *renameChannelAction_, *countsSeparator_, *risingEdgesAction_,
        *fallingEdgesAction_, *frequencyAction_, *periodAction_, *dutyAction_, *highPulseAction_,
        *lowPulseAction_, *backupGroupAAction_, *openWaveMainAction_, *openWaveBackupAction_, *swapMarkerAction_,
        *markerLeftAction_, *markerRightAction_, *pinMarkersAction_;

    QRect overviewRect_;
    int nameWidth_ = 88;
    int rowsOffset_ = 0; // the rows' vertical scroll, 0 or negative
    int lastX_ = 0, lastY_ = 0; // the mouse, y under the ruler
    bool dividerDrag_ = false;
    bool layingOut_ = false;
    bool syncingBar_ = false;
    int menuGroup_ = -1, menuChannel_ = 0; // what the pop-up menu was opened over
    QString hoverText_;

    std::unique_ptr<CaptureFiles> files_;
    std::unique_ptr<CaptureWaitDialog> waitDialog_;
    std::unique_ptr<RenameDialog> renameDialog_;
    std::unique_ptr<DecodeController> decoders_;
};
