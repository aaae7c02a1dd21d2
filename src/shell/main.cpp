#include "shell/TolmMain.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TolmForm = new TTolmForm;
    TolmForm->show();
    int rc = app.exec();
    delete TolmForm;
    return rc;
}
