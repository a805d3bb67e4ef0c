#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace mirovex {

// Gives a widget its colour for one role in the active and inactive groups
// only. The disabled group keeps the style's own look, so a disabled control
// shows that it is disabled whatever its colours.
inline void setEnabledColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::Active, role, colour);
    p.setColor(QPalette::Inactive, role, colour);
    widget->setPalette(p);
}

} // namespace mirovex
