// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

class QWidget;

namespace zelmarin {

// Helpers for the program's small fixed-size windows (confirm, properties, help).

// Moves a top-level window, frame included, into the middle of the available area
// of the screen it is on (or of the primary screen).
void centreOnScreen(QWidget& window);

// The 8-point sans-serif font these windows are laid out for; their controls sit at
// fixed pixel positions, so captions only fit at this size.
QFont smallFormFont();

} // namespace zelmarin
