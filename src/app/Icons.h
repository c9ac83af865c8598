// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QString>

namespace zelmarin::Icons {

// The artwork is SVG compiled into the program, so every picture is drawn for the size and
// screen scale it is shown at. Built without Qt SVG, the same pictures come as PNGs rendered at
// build time at 1x, 2x and 3x under the same names.
QString path(const QString& name);  // ":/icons/<name>.svg", or ":/icons/<name>.png" without Qt SVG
QIcon icon(const QString& name);
// The picture at a path() with every scale it was rendered at.
QIcon fromPath(const QString& path);

// The command toolbar's image list: 0 Encrypt Window, 1 Decrypt Window, 2 Encrypt to Clipboard,
// 3 Decrypt from Clipboard, 4 Exit, 5 Help, 6 Encrypt to File, 7 Decrypt File.
inline constexpr int kToolbarPictureCount = 8;
QString toolbarPicture(int index);

} // namespace zelmarin::Icons
