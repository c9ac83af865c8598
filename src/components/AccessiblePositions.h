// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace zelmarin {

// Screen readers and magnifiers on the Linux desktop ask over the accessibility bus where each
// control and each character is, then point, zoom and click there in the display's own pixels.
// Qt answers in its scaled pixels, which at a scale of 2 are half the real ones. This puts an
// object of ours in front of Qt's on that bus: it answers the questions about places and sizes
// in device pixels, takes the points it is given as device pixels, and hands every other
// question to Qt. Call once the application object exists; it takes effect whenever the
// accessibility bridge comes up, at once or when a screen reader starts later.
void answerAccessibilityInDevicePixels();

} // namespace zelmarin
