// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/ComTypes.h"
#include "components/DDInterfacedObject.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <cstdint>

namespace zelmarin {

class TMyEnum;

// The data of one drag: a copy of the file list taken when the drag starts, rendered as
// the file-list block whenever the target asks.
class TMyDataObject : public TDDInterfacedObject {
public:
    // A new object with no reference yet; the creator adds the first.
    static TMyDataObject* Create(const QStringList& files);

    // IUnknown or IDataObject: itself with one more reference.
    com::HResult QueryInterface(const com::Guid& iid, void** object);
    // A fresh zero-filled block of blockSize() + 20 bytes: DV_E_FORMATETC for anything
    // QueryGetData refuses, E_OUTOFMEMORY when it cannot be had.
    com::HResult GetData(const com::FormatEtc& format, com::StgMedium& medium);
    com::HResult GetDataHere(const com::FormatEtc& format, com::StgMedium& medium);
    // DV_E_FORMATETC for another clipboard format, DV_E_TYMED without global memory, else S_OK.
    com::HResult QueryGetData(const com::FormatEtc& format) const;
    com::HResult GetCanonicalFormatEtc(const com::FormatEtc& in, com::FormatEtc& out);
    com::HResult SetData(const com::FormatEtc& format, com::StgMedium& medium, bool release);
    // DATADIR_GET: a new TMyEnum with one reference; any other direction: null, E_NOTIMPL.
    com::HResult EnumFormatEtc(std::uint32_t direction, TMyEnum** enumerator);
    com::HResult DAdvise(const com::FormatEtc& format, std::uint32_t flags, void* sink, std::uint32_t* connection);
    com::HResult DUnadvise(std::uint32_t connection);
    com::HResult EnumDAdvise(void** enumerator);

    const QStringList& files() const { return m_files; }
    // The size of the name area: every name with its zero, and the final zero.
    std::int64_t blockSize() const { return m_blockSize; }

private:
    explicit TMyDataObject(const QStringList& files);
    ~TMyDataObject() override = default;

    QStringList m_files;
    QList<QByteArray> m_ansiFiles;
    std::int64_t m_blockSize = 1;
};

} // namespace zelmarin
