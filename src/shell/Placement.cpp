/*
 * Moves by the frame's top left corner, as QWidget::move() expects; without a screen the window
 * stays put.
 */
#include "Placement.h"

#include <QRect>
#include <QScreen>
#include <QWidget>

namespace mirovex {

void centreOnScreen(QWidget *window)
{
    if (const QScreen *screen = window->screen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

} // namespace mirovex
