// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

namespace zelmarin {

// The contrast ratio of two colours as screen readability guidelines define it, from 1 (the
// same luminance) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// `wanted` itself when it reads well enough on `background`; else the nearest tint or shade of
// the same hue that does: lighter on a dark background, darker on a light one.
QColor readableTextColor(const QColor& wanted, const QColor& background, double minimumRatio = 5.0);

} // namespace zelmarin
