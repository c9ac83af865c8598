// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/DataObjectFiles.h"

#include "components/FileListBlock.h"

#include <new>

namespace zelmarin {

TDataObjectFiles::TDataObjectFiles(const QStringList& paths)
{
    OfferFormat(com::kHDropFormat, false);
    m_stream = buildFileListBlock(paths);
}

com::HResult TDataObjectFiles::RenderData(const com::FormatEtc& format, com::StgMedium& medium)
{
    if (format.cfFormat != com::kCfHDrop)
        return com::kEFail;
    QByteArray block;
    try {
        // Each call hands out a block of its own, as the clipboard takes it over.
        block = QByteArray(m_stream.constData(), m_stream.size());
    } catch (const std::bad_alloc&) {
        return com::kEOutOfMemory;
    }
    medium.tymed = com::kTymedHGlobal;
    medium.hGlobal = std::move(block);
    medium.pUnkForRelease = nullptr;
    return com::kSOk;
}

} // namespace zelmarin
