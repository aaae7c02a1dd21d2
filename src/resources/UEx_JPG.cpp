#include "resources/UEx_JPG.h"

TFEx_JPG* FEx_JPG = nullptr;

TFEx_JPG::TFEx_JPG(QWidget* parent) : QDialog(parent)
{
    // The caption is set by each use.
    setFixedSize(632, 453);
}
