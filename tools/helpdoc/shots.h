#pragma once
// Pictures of the program's own windows for the user's guide.
#include <QImage>
#include <QString>

// The picture of the given name; a null image for an unknown name.
QImage MakeShot(const QString& name);

// Closes the program windows the pictures needed, if any.
void EndShots();
