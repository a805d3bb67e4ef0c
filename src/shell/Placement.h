#pragma once

class QWidget;

namespace mirovex {

// Centres a window, frame included, on the available area of its screen.
void centreOnScreen(QWidget *window);

} // namespace mirovex
