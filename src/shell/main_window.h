#pragma once
#include <QWidget>

#include <functional>

class QTabWidget;

// The main window: the control panel in the narrow page control at the left, the five working
// views as pages of the page control that fills the rest.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    QTabWidget* panelPages = nullptr;
    QTabWidget* viewPages = nullptr;

    // The control panel becomes the page at the left; a working view the next page at the
    // right, titled with its caption. Both fill their page.
    void dockPanel(QWidget* panel);
    void dockView(QWidget* view);

    // Called when the window closes (the program writes the desktop file then).
    std::function<void()> closing;

protected:
    void closeEvent(QCloseEvent* event) override;
};

// Caption of the main window before the desktop file has been read.
inline constexpr const char* MainCaption = "TOLMERA/VESKARO";
// Caption prefix of a mode title, followed by the mode file name or a state word.
inline constexpr const char* ModeCaptionPrefix = "TOLMERA/VESKARO : ";
