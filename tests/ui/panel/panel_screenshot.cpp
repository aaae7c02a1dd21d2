// Draws the port dialog and the connect error box of a port that cannot be opened into PNG
// files, so they can be looked at without a display: panel_screenshot OUTDIR
#include "drawing/fonts.h"
#include "link/box_link.h"
#include "ui/panel/port_dialog.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include <cerrno>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TOLMERA_COM2", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", 1);
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));

    PortDialog dialog;
    // "--show [maximised]": the dialog as the connect button opens it, on the screen, for a
    // screenshot of the display (run it under umockdev-run with tests/ports/adapters.umockdev
    // to see adapters in it).
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("--show")) {
        dialog.findPorts(1);
        if (argc > 2)
            dialog.showMaximized();
        else
            dialog.show();
        return app.exec();
    }
    for (int item : {0, 1}) {
        dialog.selectPort(item);
        dialog.show();
        dialog.grab().save(out.filePath(QStringLiteral("port_dialog_%1.png").arg(item + 1)));
    }

    QMessageBox box(QMessageBox::Critical, QStringLiteral("TOLMERA/VESKARO"),
                    QStringLiteral("与TOLMERA/VESKARO实验仪通信错误\n")
                        + QString::fromStdString(OpenFailureText("/dev/ttyUSB0", EACCES)),
                    QMessageBox::Ok);
    box.show();
    box.grab().save(out.filePath(QStringLiteral("open_failure.png")));
    return 0;
}
