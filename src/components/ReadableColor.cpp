// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/ReadableColor.h"

#include <algorithm>
#include <cmath>

namespace zelmarin {

namespace {

double channel(double value)
{
    // Turns an sRGB channel in 0..1 into linear light: a straight line near black, a 2.4 power
    // above.
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& color)
{
    const QColor rgb = color.toRgb();
    // A weighted sum of the linear channels, from 0 for black to 1 for white.
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 keeps the ratio finite: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableTextColor(const QColor& wanted, const QColor& background, double minimumRatio)
{
    if (contrastRatio(wanted, background) >= minimumRatio)
        return wanted;
    // Along the lightness of the same hue and saturation, away from the background.
    const bool lighter = luminance(background) < 0.18;
    const QColor hsl = wanted.toHsl();
    const int hue = hsl.hslHue();
    const int saturation = hsl.hslSaturation();
    int lightness = hsl.lightness();
    QColor candidate = wanted;
    // Lightness moves one step at a time; at 0 or 255 the loop stops and returns the last
    // candidate, whether or not it reaches minimumRatio.
    while (contrastRatio(candidate, background) < minimumRatio && lightness > 0 && lightness < 255) {
        lightness += lighter ? 1 : -1;
        candidate = QColor::fromHsl(hue, saturation, lightness).toRgb();
    }
    return candidate;
}

} // namespace zelmarin
