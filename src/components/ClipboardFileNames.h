// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

class QMimeData;

namespace zelmarin {

// The local file paths of the file list on the clipboard, in the order it gives them:
// from a URL list, a GNOME-style copied-files list or our own file-list block. Empty when
// the clipboard holds no file list (or only addresses that are not local files).
QStringList ClipboardFileNames();

// The same, read from any MIME data (a drop, a clipboard snapshot).
QStringList fileNamesFromMimeData(const QMimeData* mime);

} // namespace zelmarin
