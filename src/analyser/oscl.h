#pragma once
#include "analyser/steps.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class TScrollbar32;

struct TLAMarker {
    int32_t Pos = 0;
    int32_t X = 0; // pixel offset from the plot's left edge
    int32_t TagLeft = 0, TagTop = 0, TagRight = 0, TagBottom = 0;
    uint32_t Colour = 0; // 0x00BBGGRR
    bool Visible = true;
};

// The waveform window: groups 0 (live capture) and 1 (backup) as channel or bus rows, markers
// M0, M1 and the trigger, the overview strip, and everything the user does with them.
class TLAForm : public QWidget {
    Q_OBJECT
public:
    explicit TLAForm(QWidget* parent = nullptr);

    // ---- controls ----
    TScrollbar32* VBar;
    TScrollbar32* HBar;
    QWidget* ToolBar1;
    QToolButton* SpeedButton14; // zoom in
    QToolButton* SpeedButton15; // zoom out
    QToolButton* SpeedButton16; // whole view
    QToolButton* SpeedButton13; // start
    QLineEdit* TrigEdit;
    QComboBox* LACLKS;
    QLabel* Panel5;
    QLabel* Panel6;
    QLabel* Panel7;
    QMenu* PopupMenu1;
    QAction *SetM01, *GotoM01, *trig1, *m01, *GotoM1, *E_C_Bus, *Modify1, *N3, *Pluse, *Freq,
        *Backup1, *a1, *LoadFile1, *SaveFile1, *ExportVcd1, *ExportPng1;
    // Keyboard actions, listed in the menu with their keys.
    QAction *ZoomIn1, *ZoomOut1, *Whole1, *PanLeft1, *PanRight1, *PageLeft1, *PageRight1,
        *Home1, *End1, *MarkerLeft1, *MarkerRight1, *SwapMarker1;

    // ---- view state ----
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
    TLAMarker FMarkers[3];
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

    void FormCreate();
    void FormResize();
    void DrawBmpPaint();
    void HBarChange();
    void VBarChange();
    void SpeedButton14Click();
    void SpeedButton15Click();
    void SpeedButton16Click();
    void SpeedButton13Click();
    void FormDblClick();
    void PopupMenu1Popup();
    void SetM01Click();
    void trig1Click();
    void m01Click();
    void GotoM1Click();
    void E_C_BusClick();
    void Modify1Click();
    void a1Click();
    void LoadFile1Click();
    void SaveFile1Click();
    void ExportVcdClick();
    void ExportPngClick();
    QString FrequencyText(int64_t span, int64_t count) const;

    // The rate item in force (index 3 when none is chosen).
    int RateIndex() const;
    int PictureWidth() const { return FPicture.width(); }
    int PictureHeight() const { return FPicture.height(); }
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
    void buildToolBar();
    void buildMenu();
    void setZoom(int position);
    void updateHBarPage();
    void syncFirstSample();
    void updateMarkers();
    void DrawMarks(class QPainter& pic, class QPainter& overview);
    void DrawTraces(class QPainter& pic);
    void drawBusRow(class QPainter& p, int group);
    void drawChannelRows(class QPainter& p, int group);
    void xorRubberBand();
    QString askSaveName(const QString& title, const QString& filter);
    int plotWidth() const { return FGridCols * 10; }
    QRect traceClip() const; // where the rows may draw: the name column and the plot

    std::vector<TStepEntry> FSteps; // sized from the picture width on resize
    std::vector<TPoint> FPoints;
    std::vector<TLine> FLines;
    std::vector<TBusText> FTexts;
    std::vector<QPoint> FQPoints;
    std::vector<QLine> FQLines;
};

extern TLAForm* LAForm;
