// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/DragDropFiles.h"

#include "components/ComRef.h"
#include "components/DataObjectFiles.h"

namespace zelmarin {

TDragDropFiles::TDragDropFiles(QObject* parent) : QObject(parent) {}

bool TDragDropFiles::CopyToClipboard()
{
    if (m_fileList.isEmpty())
        return false;
    try {
        const ComRef<TDataObjectFiles> data(new TDataObjectFiles(m_fileList), ComRef<TDataObjectFiles>::Adopt);
        return data->CopyToClipboard();
    } catch (...) {
        return false;  // building the block ran out of memory; the clipboard was not touched
    }
}

} // namespace zelmarin
