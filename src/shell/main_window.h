#pragma once
#include <QWidget>

class BoxLink;
class QTabWidget;

// The main window: the control panel in the narrow page control at the left, the five working
// views as pages of the page control that fills the rest.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    // The views it creates work with link.
    explicit MainWindow(BoxLink& link, QWidget* parent = nullptr);

    QTabWidget* panelPages = nullptr;
    QTabWidget* viewPages = nullptr;

    // The desktop file: read while the window is created, written when it closes.
    void loadDesktop();
    void saveDesktop();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    BoxLink& link_;
    void createViews();
    void windowClosing();
};

extern MainWindow* TolmForm;

// Caption of the main window before the desktop file has been read.
inline constexpr const char* MainCaption = "TOLMERA/VESKARO";
// Caption prefix of a mode title, followed by the mode file name or a state word.
inline constexpr const char* ModeCaptionPrefix = "TOLMERA/VESKARO : ";
