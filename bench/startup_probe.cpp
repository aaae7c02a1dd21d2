// The program's own start-up, as the program's main() runs it, that says on stdout when the main
// window has painted for the first time and then closes down. startup_bench times it.
#include "shell/main_window.h"
#include "shell/program.h"
#include "shell/qt_translations.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>

namespace {
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!FSeen && event->type() == QEvent::Paint) {
            FSeen = true;
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool FSeen = false;
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    InstallQtTranslations(app);
    FirstPaint watch;
    // Any widget of the main window painting counts: the page or panel that paints first.
    app.installEventFilter(&watch);
    Program program(QCoreApplication::applicationFilePath().toStdString());
    return app.exec();
}
