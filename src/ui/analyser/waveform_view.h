#pragma once
#include "model/analyser/steps.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class BoxLink;
struct Capture;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class CaptureWaitDialog;
class DecodeController;
class RenameDialog;
class ScrollBar32;

struct LAMarker {
    int32_t Pos = 0;
    int32_t X = 0; // pixel offset from the plot's left edge
    int32_t TagLeft = 0, TagTop = 0, TagRight = 0, TagBottom = 0;
    uint32_t Colour = 0; // 0x00BBGGRR
    bool Visible = true;
};

// The waveform window: groups 0 (live capture) and 1 (backup) as channel or bus rows, markers
// M0, M1 and the trigger, the overview strip, and everything the user does with them.
class WaveformView : public QWidget {
    Q_OBJECT
public:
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

    // ---- controls ----
    ScrollBar32* VBar;
    ScrollBar32* HBar;
    QWidget* toolStrip;
    QToolButton* zoomInButton; // zoom in
    QToolButton* zoomOutButton; // zoom out
    QToolButton* wholeViewButton; // whole view
    QToolButton* startCaptureButton; // start
    QLineEdit* TrigEdit;
    QComboBox* sampleRateBox;
    QLabel* m0Label;
    QLabel* m1Label;
    QLabel* markerSpanLabel;
    QMenu* traceMenu;
    QAction *captureInfoAction, *setM0Action, *goToMenuAction, *goToTriggerAction, *goToM0Action, *goToM1Action, *busToggleAction, *renameChannelAction, *countsSeparator, *risingEdgesAction, *fallingEdgesAction, *frequencyAction, *periodAction, *dutyAction, *highPulseAction, *lowPulseAction,
        *backupMenuAction, *backupGroupAAction, *loadFileAction, *saveFileAction, *exportVcdAction, *exportPngAction;
    // Exports for other tools, and a simulation's VCD or a sigrok session opened into a group.
    QAction *exportVcdVectorsAction, *exportSigrokAction, *exportCsvAction, *openWaveMenuAction,
        *openWaveMainAction, *openWaveBackupAction;
    // Keyboard actions, listed in the menu with their keys.
    QAction *zoomInAction, *zoomOutAction, *wholeViewAction, *panLeftAction, *panRightAction, *pageLeftAction, *pageRightAction,
        *homeAction, *endAction, *markerLeftAction, *markerRightAction, *swapMarkerAction;

    // ---- view state ----
    // The time ruler's band at the top of the picture; everything else is drawn (and hit) in
    // coordinates that start under it.
    static constexpr int RulerHeight = 18;
    struct RulerLabel {
        int x, width;
        QString text;
    };
    std::vector<RulerLabel> FRulerLabels; // as last drawn, left to right
    QString hoverText; // the time and the levels under the mouse, as the tool tip shows them
    QImage FPicture;
    QImage FOverview;
    QRect FOverviewRect;
    double FScale = 1;
    int ZoomPosition = 0; // 0..16
    int32_t ZoomCode = 1;
    int32_t FFirstSample = 0;
    int32_t FVOffset = 0;
    int FNameWidth = 88;
    int FGridCols = 0;
    int FGridRows = 0;
    LAMarker FMarkers[3];
    bool FMarkerDrag = false;

    // ---- interaction state ----
    int FLastX = 0, FLastY = 0;
    bool FDividerDrag = false;
    int FDragIndex = 0;
    bool FRubberBand = false;
    int RubberX0 = 0, RubberY0 = 0, RubberX1 = 0, RubberY1 = 0;
    int32_t FWholeSavedZoom = 65535;
    int32_t FWholeSavedFirst = 0;
    int PopupGroup = -1, SelGroup = 0, SelChannel = 0;
    int FSelectedMarker = 0; // the marker the keyboard moves: 0 = M0, 1 = M1

    // Starts a capture (wired by the program to the capture controller).
    std::function<void()> OnStartCapture;

    void resetView();
    void layoutView();
    void redrawPicture();
    void horizontalScrolled();
    void verticalScrolled();
    void zoomInClicked();
    void zoomOutClicked();
    void wholeViewClicked();
    void startCaptureClicked();
    void viewDoubleClicked();
    void prepareTraceMenu();
    void setM0Clicked();
    void goToTriggerClicked();
    void goToM0Clicked();
    void goToM1Clicked();
    void busToggleClicked();
    void renameChannelClicked();
    void backupGroupAClicked();
    void loadFileClicked();
    void saveFileClicked();
    void exportVcdClicked();
    void exportPngClicked();
    void exportVcd(bool vectors);
    void exportSigrokClicked();
    void exportCsvClicked();
    void openWaveClicked(int group);
    // How the capture held was taken: "采样率 1MHz · 触发 XXXX0000 · 2026-12-15 10:31".
    QString CaptureInfoText() const;
    // Time of a sample from the trigger, and of a number of samples, at the capture's rate.
    QString TimeOfSample(int64_t sample) const;
    QString DurationText(int64_t samples) const;

    // The rate item the capture held is timed by: the rate it was taken at (see Capture).
    int RateIndex() const;
    // While the capture held has no known settings, its rate is the selector's.
    void followSelectorIfUntimed();
    int PictureWidth() const { return FPicture.width(); }
    int PictureHeight() const { return FPicture.height() - RulerHeight; } // under the ruler
    int StepW() const { return StepWidth(ZoomCode); }
    // Moves the view so that its first sample is `first`, as far as the bar allows.
    void ScrollToSample(int32_t first);
    // Zoom to a position, keeping the sample at plot pixel `anchorX` where it is.
    void ZoomAbout(int position, int anchorX);
    void MoveSelectedMarker(int direction);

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
    BoxLink& link_;
    Capture& capture_;
    void buildToolBar();
    void buildMenu();
    void setZoom(int position);
    void updateHBarPage();
    void syncFirstSample();
    void updateMarkers();
    void staggerTags();
    void drawRuler(class QPainter& p);
    void fitReadouts();
    void showHover(int x, int y, QPoint global);
    bool FLayingOut = false;
    void DrawMarks(class QPainter& pic, class QPainter& overview);
    void DrawTraces(class QPainter& pic);
    void drawBusRow(class QPainter& p, int group);
    void drawChannelRows(class QPainter& p, int group);
    void xorRubberBand();
    QString askSaveName(const QString& title, const QString& filter);
    int plotWidth() const { return FGridCols * 10; }
    QRect traceClip() const; // where the rows may draw: the name column and the plot

    std::vector<StepEntry> FSteps; // sized from the picture width on resize
    std::vector<TracePoint> FPoints;
    std::vector<TraceLine> FLines;
    std::vector<BusText> FTexts;
    std::vector<QPoint> FQPoints;
    std::vector<QLine> FQLines;

    std::unique_ptr<CaptureWaitDialog> waitDialog_;
    std::unique_ptr<RenameDialog> renameDialog_;
    std::unique_ptr<DecodeController> decoders_;
};
