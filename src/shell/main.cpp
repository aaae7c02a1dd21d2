#include "shell/startup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    StartUp(QCoreApplication::applicationFilePath().toStdString());
    const int rc = app.exec();
    ShutDown();
    return rc;
}
