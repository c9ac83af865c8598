// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QLineEdit;

namespace zelmarin {

// Makes a password box show every character as '*', whatever the desktop's style would draw
// (many styles draw a bullet). The edit keeps its echo mode and owns what this installs.
void showPasswordAsStars(QLineEdit* edit);

} // namespace zelmarin
