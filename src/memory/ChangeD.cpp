#include "memory/ChangeD.h"

#include "common/fonts.h"

TChangeF* ChangeF = nullptr;

TChangeF::TChangeF(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Change"));
    setFont(SongFont(12));
    setFixedSize(329, 104);
}
