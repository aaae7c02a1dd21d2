#pragma once
#include <QLocale>

class QCoreApplication;
class QTranslator;

// Qt's own texts (the file dialogs, the standard buttons, "X already exists. Do you want to
// replace it?") in the language of `locale`, or in Chinese where Qt has no translation for it, so
// that they match the program's own captions. Installs the translator, a child of app, and
// returns it; nullptr when not even the Chinese one is installed on this machine.
QTranslator* InstallQtTranslations(QCoreApplication& app, const QLocale& locale = QLocale::system());
