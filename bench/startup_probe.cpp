// The program's own start-up, as the program's main() runs it, that says on stdout when the main
// window has painted for the first time and then closes down. startup_bench times it. With
// --bare it starts a bare Qt window with one label instead: the yardstick the program's start-up
// is measured against.
#include "shell/main_window.h"
#include "shell/program.h"
#include "shell/qt_translations.h"

#include <QApplication>
#include <QLabel>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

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
    const bool bare = argc > 1 && std::strcmp(argv[1], "--bare") == 0;
    QApplication app(argc, argv);
    FirstPaint watch;
    // Any widget of the main window painting counts: the page or panel that paints first.
    app.installEventFilter(&watch);
    if (bare) {
        QLabel label(QStringLiteral("TOLMERA"));
        label.show();
        return app.exec();
    }
    InstallQtTranslations(app);
    Program program(QCoreApplication::applicationFilePath().toStdString());
    return app.exec();
}
