#include "shell/main_window.h"

#include "drawing/fonts.h"

#include <QCloseEvent>
#include <QHash>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>

namespace {
constexpr int WindowWidth = 781, WindowHeight = 576;
constexpr int WindowLeft = 2, WindowTop = 3;
constexpr int LeftColumnWidth = 137;
constexpr int HostTabHeight = 22;

// A tab bar whose tabs have one fixed height, whatever the style would choose. Each page added
// has the tab widget ask for the size of every tab again; a tab's size depends on its text, the
// font and the style alone, so it is measured once.
class FixedHeightTabBar : public QTabBar {
public:
    FixedHeightTabBar(int height, QWidget* parent) : QTabBar(parent), height_(height) {}

protected:
    QSize tabSizeHint(int index) const override
    {
        const QString text = tabText(index);
        const auto known = sizes_.constFind(text);
        if (known != sizes_.cend())
            return *known;
        QSize s = QTabBar::tabSizeHint(index);
        s.setHeight(height_);
        sizes_.insert(text, s);
        return s;
    }
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            sizes_.clear();
        QTabBar::changeEvent(event);
    }

private:
    int height_;
    mutable QHash<QString, QSize> sizes_;
};

class PageControl : public QTabWidget {
public:
    explicit PageControl(QWidget* parent) : QTabWidget(parent) {}
    void useTabHeight(int height) { setTabBar(new FixedHeightTabBar(height, this)); }
};

// A docked view becomes the next page, titled with its caption, filling the page.
void Dock(QTabWidget* pages, QWidget* view)
{
    view->setWindowFlags(Qt::Widget);
    pages->addTab(view, view->windowTitle());
}
} // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QString::fromUtf8(MainCaption));
    resize(WindowWidth, WindowHeight);
    move(WindowLeft, WindowTop);

    auto* left = new PageControl(this);
    left->setObjectName(QStringLiteral("panelPages"));
    left->setFixedWidth(LeftColumnWidth);
    // One page only: the tab itself would carry no caption.
    left->setTabBarAutoHide(true);
    panelPages_ = left;

    auto* host = new PageControl(this);
    host->setObjectName(QStringLiteral("viewPages"));
    host->useTabHeight(HostTabHeight);
    host->tabBar()->setFont(SongFont(12));
    viewPages_ = host;

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panelPages_);
    layout->addWidget(viewPages_, 1);
    // A page shown for the first time gets its view.
    connect(viewPages_, &QTabWidget::currentChanged, this, [this](int index) { view(index); });
}

MainWindow::~MainWindow()
{
    // The pages going with the window build nothing.
    disconnect(viewPages_, nullptr, this, nullptr);
}

void MainWindow::dockPanel(QWidget* panel) { Dock(panelPages_, panel); }

void MainWindow::dockView(QWidget* view) { Dock(viewPages_, view); }

void MainWindow::dockLater(const QString& title, std::function<QWidget*()> build)
{
    auto* page = new QWidget;
    viewPages_->addTab(page, title);
    unbuilt_.emplace(page, std::move(build));
}

QWidget* MainWindow::view(int index)
{
    QWidget* page = viewPages_->widget(index);
    const auto unbuilt = unbuilt_.find(page);
    if (unbuilt == unbuilt_.end())
        return page;
    const std::function<QWidget*()> build = std::move(unbuilt->second);
    unbuilt_.erase(unbuilt);
    QWidget* built = build();
    // The view takes the empty page's place; the pages passed over meanwhile are not built.
    {
        const QSignalBlocker quiet(viewPages_);
        const bool current = viewPages_->currentIndex() == index;
        built->setWindowFlags(Qt::Widget);
        viewPages_->insertTab(index, built, built->windowTitle());
        viewPages_->removeTab(index + 1);
        if (current)
            viewPages_->setCurrentIndex(index);
    }
    delete page;
    return built;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (closing)
        closing();
    event->accept();
}
