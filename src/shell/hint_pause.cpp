#include "shell/hint_pause.h"

#include <QEvent>
#include <QWidget>

HintPause::HintPause(int milliseconds, QObject* parent) : QObject(parent), milliseconds_(milliseconds) {}

bool HintPause::eventFilter(QObject* watched, QEvent* event)
{
    // The tool-tip event reaches the filter before the widget shows its hint with its duration.
    if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->toolTipDuration() < 0)
            w->setToolTipDuration(milliseconds_);
    }
    return false;
}
