#pragma once

class QWidget;

namespace zelmarin {

// Moves a top-level window, frame included, into the middle of the available area
// of the screen it is on (or of the primary screen).
void centreOnScreen(QWidget& window);

} // namespace zelmarin
