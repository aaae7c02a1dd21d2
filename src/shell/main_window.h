#pragma once
#include <QWidget>

#include <functional>
#include <map>

class QTabWidget;

// The main window: the control panel in the narrow page control at the left, the five working
// views as pages of the page control that fills the rest.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    QTabWidget* panelPages() const { return panelPages_; }
    QTabWidget* viewPages() const { return viewPages_; }

    // The control panel becomes the page at the left; a working view the next page at the
    // right, titled with its caption. Both fill their page.
    void dockPanel(QWidget* panel);
    void dockView(QWidget* view);
    // A working view built when its page is first shown, or first asked for with view(): until
    // then the page is empty and carries title. build makes the view (the main window's child);
    // it then takes the page's place.
    void dockLater(const QString& title, std::function<QWidget*()> build);
    // The view of page index, built now when it was docked to be built later.
    QWidget* view(int index);

    // Called when the window closes (the program writes the desktop file then).
    std::function<void()> closing;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QTabWidget* panelPages_ = nullptr;
    QTabWidget* viewPages_ = nullptr;
    // The empty pages that stand for views not built yet, and what builds each.
    std::map<QWidget*, std::function<QWidget*()>> unbuilt_;
};

// Caption of the main window before the desktop file has been read.
inline constexpr const char* MainCaption = "TOLMERA/VESKARO";
// Caption prefix of a mode title, followed by the mode file name or a state word.
inline constexpr const char* ModeCaptionPrefix = "TOLMERA/VESKARO : ";
