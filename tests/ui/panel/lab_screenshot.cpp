// Not a test: shows one window of the simulated lab on screen, as the program fills it, for a
// look with a screenshot tool. usage: lab_screenshot design|build|log [max]
#include "drawing/fonts.h"
#include "ui/panel/design_dialog.h"
#include "ui/panel/simulated_lab.h"

#include <QApplication>
#include <QString>

#include <cstring>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    const char* which = argc > 1 ? argv[1] : "design";
    const bool maximised = argc > 2 && std::strcmp(argv[2], "max") == 0;
    DesignDialog design;
    BuildDialog build;
    DesignLogWindow log;
    QWidget* shown = &design;
    if (std::strcmp(which, "design") == 0) {
        design.setChoice(SimulatedBoxChoice{true, {QStringLiteral(TOLMERA_EXAMPLES "/xilinx/blink.v")},
                                            QStringLiteral(TOLMERA_EXAMPLES "/xilinx/blink.ucf"), {}, 0},
                         0);
    } else if (std::strcmp(which, "build") == 0) {
        build.begin(QStringLiteral("blink.v + blink.ucf (XCS05/10)"));
        build.addLine(QStringLiteral("boxsim: building the design with Verilator (once; cached in "
                                     "/home/student/.cache/boxsim/0f3c9a51d2e84b7c6a1e90d35b2f4c88)"));
        shown = &build;
    } else {
        log.setRunning(QStringLiteral("运行中: blink.v + blink.ucf (XCS05/10)"));
        log.addLine(QStringLiteral("—— 启动模拟实验仪: blink.v + blink.ucf (XCS05/10) ——"));
        for (int i = 0; i < 30; ++i)
            log.addLine(QStringLiteral("K0 pressed at count %1").arg(1000 + 37 * i));
        shown = &log;
    }
    // The virtual screen has no window manager to maximise a window: it is given the screen.
    if (maximised)
        shown->setGeometry(0, 0, 1280, 1024);
    shown->show();
    return app.exec();
}
