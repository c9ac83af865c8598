// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/ClipboardPort.h"

#include <QMimeData>

#include <memory>

namespace zelmarin {

// The clipboard port over Qt's clipboard. Qt has no open/close, so what is set between
// them is gathered and published at close. A file list is offered the way desktops paste
// files: a URL list (on Windows Qt turns it into the shell's file list), the GNOME-style
// copied-files list, and our own block for a paste into another copy of the program.
class QtClipboardPort : public ClipboardPort {
public:
    bool open() override;
    bool empty() override;
    bool setData(std::uint16_t format, const QByteArray& block) override;
    bool close() override;

    // What a file-list block becomes on the clipboard; false when the block is unreadable.
    static bool fillFileList(QMimeData& mime, const QByteArray& block);

private:
    bool m_open = false;
    bool m_owned = false;
    std::unique_ptr<QMimeData> m_pending;
};

} // namespace zelmarin
