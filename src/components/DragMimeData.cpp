// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/DragMimeData.h"

#include "components/FileListBlock.h"

#include <QUrl>

namespace zelmarin {

TDragMimeData::TDragMimeData(TMyDataObject* data) : m_data(data) {}

// Exactly two formats, the URL list first and then the block. hasFormat accepts only these.
QStringList TDragMimeData::formats() const
{
    return {QString::fromLatin1(kUriListMimeType), QString::fromLatin1(kHDropMimeType)};
}

bool TDragMimeData::hasFormat(const QString& mimeType) const { return formats().contains(mimeType); }

// Each request reads the file-list block from the data object again; the requested QMetaType is
// ignored. A failed read gives an empty variant.
QVariant TDragMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    Q_UNUSED(type);
    if (!hasFormat(mimeType) || !m_data)
        return {};
    com::StgMedium medium;
    if (m_data->GetData(com::kHDropFormat, medium) != com::kSOk)
        return {};
    if (mimeType == QLatin1String(kHDropMimeType))
        return medium.hGlobal;
    // The URL list is built by parsing the block back, so a block that does not parse gives an
    // empty variant rather than a partial list.
    const std::optional<QStringList> files = parseFileListBlock(medium.hGlobal);
    if (!files)
        return {};
    QByteArray uriList;
    for (const QString& file : *files)
        uriList.append(QUrl::fromLocalFile(file).toEncoded()).append("\r\n");
    return uriList;
}

} // namespace zelmarin
