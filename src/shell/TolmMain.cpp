/*
 * Builds the main window as two side-by-side tab widgets: a fixed-width left column for the analog
 * panel and a stretching right area for five views. The constructor creates and lays out both page
 * controls, then FormCreate creates each view, stores it in its global pointer and docks it as a
 * page. Those globals are therefore set before LoadDSK reads the desktop file. Closing the window
 * runs FormClose, which writes the desktop file with SaveDSK before the close is accepted.
 */
#include "shell/TolmMain.h"

#include "analyser/oscl.h"
#include "board/UStruc.h"
#include "common/fonts.h"
#include "memory/UDataForm.h"
#include "panel/UAnalog.h"
#include "resources/IOPIN.h"
#include "resources/UDevForm.h"
#include "shell/folders.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QTabBar>
#include <QTabWidget>

TTolmForm* TolmForm = nullptr;

namespace {
constexpr int WindowWidth = 781, WindowHeight = 576;
constexpr int WindowLeft = 2, WindowTop = 3;
constexpr int LeftColumnWidth = 137;
constexpr int HostTabHeight = 22;

// A tab bar whose tabs have one fixed height, whatever the style would choose.
class FixedHeightTabBar : public QTabBar {
public:
    FixedHeightTabBar(int height, QWidget* parent) : QTabBar(parent), FHeight(height) {}

protected:
    QSize tabSizeHint(int index) const override
    {
        // Keeps the style's width for the tab text and replaces only the height, so every host tab
        // is HostTabHeight tall.
        QSize s = QTabBar::tabSizeHint(index);
        s.setHeight(FHeight);
        return s;
    }

private:
    int FHeight;
};

class PageControl : public QTabWidget {
public:
    explicit PageControl(QWidget* parent) : QTabWidget(parent) {}
    void useTabHeight(int height) { setTabBar(new FixedHeightTabBar(height, this)); }
};

// A docked view becomes the next page, titled with its caption, filling the page.
void Dock(QTabWidget* pages, QWidget* view)
{
    // Resetting the flags turns a top-level window into a plain child widget, so the tab widget
    // can embed it as a page.
    view->setWindowFlags(Qt::Widget);
    pages->addTab(view, view->windowTitle());
}
} // namespace

TTolmForm::TTolmForm(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QString::fromUtf8(MainCaption));
    resize(WindowWidth, WindowHeight);
    move(WindowLeft, WindowTop);

    auto* left = new PageControl(this);
    left->setObjectName(QStringLiteral("pgLeft"));
    left->setFixedWidth(LeftColumnWidth);
    // One page only: the tab itself would carry no caption.
    left->setTabBarAutoHide(true);
    pgLeft = left;

    auto* host = new PageControl(this);
    host->setObjectName(QStringLiteral("pgHost"));
    host->useTabHeight(HostTabHeight);
    host->tabBar()->setFont(SongFont(12));
    pgHost = host;

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pgLeft);
    layout->addWidget(pgHost, 1);

    FormCreate();
}

void TTolmForm::FormCreate()
{
    AnaForm = new TAnaForm(this);
    AnaForm->HelpFolder = QString::fromStdString(HelpFolder);
    Dock(pgLeft, AnaForm);

    StrucForm = new TStrucForm(this);
    Dock(pgHost, StrucForm);
    LAForm = new TLAForm(this);
    Dock(pgHost, LAForm);
    DataBase = new TDataBase(this);
    Dock(pgHost, DataBase);
    DevForm = new TDevForm(this);
    Dock(pgHost, DevForm);
    IOForm = new TIOForm(this);
    Dock(pgHost, IOForm);

    // Selects the first host page, the structure view, before the desktop file is loaded.
    pgHost->setCurrentIndex(0);
    LoadDSK();
}

void TTolmForm::FormClose()
{
    SaveDSK();
}

void TTolmForm::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}
