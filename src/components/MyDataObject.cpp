// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/MyDataObject.h"

#include "components/FileListBlock.h"
#include "components/MyEnum.h"

#include <limits>
#include <new>

namespace zelmarin {

// Implements the data object of a file drag. The constructor converts each name once to its 8-bit
// form and sums their sizes. QueryGetData accepts only the HDROP format over global memory, and
// GetData builds a new block from the converted names on each request and hands it to the
// receiver. EnumFormatEtc hands out a TMyEnum listing that one format, while setting data,
// rendering in place and advise sinks all answer E_NOTIMPL.
TMyDataObject* TMyDataObject::Create(const QStringList& files) { return new TMyDataObject(files); }

TMyDataObject::TMyDataObject(const QStringList& files) : TDDInterfacedObject(0), m_files(files)
{
    // Sized from the bytes actually written, so a name whose 8-bit form is longer than
    // its character count still fits its block.
    for (const QString& file : files) {
        m_ansiFiles.append(pathToAnsi(file));
        // Each name counts its converted bytes plus one terminating zero, and m_blockSize starts
        // at 1 for the list's final zero, so names of 3 and 5 bytes give 1 + 4 + 6 = 11.
        m_blockSize += m_ansiFiles.last().size() + 1;
    }
}

com::HResult TMyDataObject::QueryInterface(const com::Guid& iid, void** object)
{
    return answerQueryInterface(iid, object, {com::kIidIUnknown, com::kIidIDataObject});
}

com::HResult TMyDataObject::QueryGetData(const com::FormatEtc& format) const
{
    if (format.cfFormat != com::kCfHDrop)
        return com::kDvEFormatEtc;
    if ((format.tymed & com::kTymedHGlobal) == 0)
        return com::kDvETymed;
    return com::kSOk;
}

com::HResult TMyDataObject::GetData(const com::FormatEtc& format, com::StgMedium& medium)
{
    // Any refusal, a wrong medium included, is reported as DV_E_FORMATETC.
    if (QueryGetData(format) != com::kSOk)
        return com::kDvEFormatEtc;
    const std::int64_t size = m_blockSize + kFileListHeaderSize;
    // The total is checked against int's range before anything is built, so an oversized list
    // fails with E_OUTOFMEMORY.
    if (size > std::numeric_limits<int>::max())
        return com::kEOutOfMemory;
    QByteArray block;
    try {
        block = buildFileListBlock(m_ansiFiles);
    } catch (const std::bad_alloc&) {
        return com::kEOutOfMemory;
    }
    medium.tymed = com::kTymedHGlobal;
    medium.hGlobal = std::move(block);
    medium.pUnkForRelease = nullptr;  // the receiver owns the block
    return com::kSOk;
}

com::HResult TMyDataObject::GetDataHere(const com::FormatEtc&, com::StgMedium&) { return com::kENotImpl; }

com::HResult TMyDataObject::GetCanonicalFormatEtc(const com::FormatEtc&, com::FormatEtc&) { return com::kENotImpl; }

com::HResult TMyDataObject::SetData(const com::FormatEtc&, com::StgMedium&, bool) { return com::kENotImpl; }

com::HResult TMyDataObject::EnumFormatEtc(std::uint32_t direction, TMyEnum** enumerator)
{
    // With nowhere to store the result, E_NOTIMPL comes back and nothing is created.
    if (enumerator == nullptr)
        return com::kENotImpl;
    if (direction != com::kDataDirGet) {
        *enumerator = nullptr;
        return com::kENotImpl;
    }
    *enumerator = TMyEnum::Create();
    (*enumerator)->AddRef();
    return com::kSOk;
}

com::HResult TMyDataObject::DAdvise(const com::FormatEtc&, std::uint32_t, void*, std::uint32_t*) { return com::kENotImpl; }

com::HResult TMyDataObject::DUnadvise(std::uint32_t) { return com::kENotImpl; }

com::HResult TMyDataObject::EnumDAdvise(void**) { return com::kENotImpl; }

} // namespace zelmarin
