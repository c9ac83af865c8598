#pragma once

#include <QIcon>
#include <QString>

namespace zelmarin::Icons {

// The artwork is SVG compiled into the program, so every picture is drawn for the size and
// screen scale it is shown at.
QString path(const QString& name);  // ":/icons/<name>.svg"
QIcon icon(const QString& name);

// The command toolbar's image list: 0 Encrypt Window, 1 Decrypt Window, 2 Encrypt to Clipboard,
// 3 Decrypt from Clipboard, 4 Exit, 5 Help, 6 Encrypt to File, 7 Decrypt File.
inline constexpr int kToolbarPictureCount = 8;
QString toolbarPicture(int index);

} // namespace zelmarin::Icons
