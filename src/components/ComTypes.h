// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

// The records and result codes of the desktop's data-exchange protocol, with the values its
// headers give them. The data objects, the format enumerator and the drop source speak in
// these terms, so their answers can be checked without the platform behind them; the names
// carry a k prefix because the platform's own spellings are macros on some systems.
namespace zelmarin::com {

using HResult = std::int32_t;

constexpr HResult kSOk = 0;                                             // S_OK
constexpr HResult kSFalse = 1;                                          // S_FALSE
constexpr HResult kENotImpl = static_cast<HResult>(0x80004001u);        // E_NOTIMPL
constexpr HResult kENoInterface = static_cast<HResult>(0x80004002u);    // E_NOINTERFACE
constexpr HResult kEFail = static_cast<HResult>(0x80004005u);           // E_FAIL
constexpr HResult kEOutOfMemory = static_cast<HResult>(0x8007000Eu);    // E_OUTOFMEMORY
constexpr HResult kDvEFormatEtc = static_cast<HResult>(0x80040064u);    // DV_E_FORMATETC
constexpr HResult kDvETymed = static_cast<HResult>(0x80040069u);        // DV_E_TYMED
constexpr HResult kDragDropSDrop = 0x00040100;                          // DRAGDROP_S_DROP
constexpr HResult kDragDropSCancel = 0x00040101;                        // DRAGDROP_S_CANCEL
constexpr HResult kDragDropSUseDefaultCursors = 0x00040102;             // DRAGDROP_S_USEDEFAULTCURSORS

constexpr std::uint16_t kCfText = 1;    // CF_TEXT
constexpr std::uint16_t kCfHDrop = 15;  // CF_HDROP

constexpr std::uint32_t kDvAspectContent = 1;  // DVASPECT_CONTENT

constexpr std::uint32_t kTymedNull = 0;     // TYMED_NULL
constexpr std::uint32_t kTymedHGlobal = 1;  // TYMED_HGLOBAL
constexpr std::uint32_t kTymedIStream = 4;  // TYMED_ISTREAM

constexpr std::uint32_t kDataDirGet = 1;  // DATADIR_GET
constexpr std::uint32_t kDataDirSet = 2;  // DATADIR_SET

constexpr std::uint32_t kDropEffectNone = 0;  // DROPEFFECT_NONE
constexpr std::uint32_t kDropEffectCopy = 1;  // DROPEFFECT_COPY
constexpr std::uint32_t kDropEffectMove = 2;  // DROPEFFECT_MOVE
constexpr std::uint32_t kDropEffectLink = 4;  // DROPEFFECT_LINK

constexpr std::uint32_t kMkLButton = 0x0001;  // MK_LBUTTON

// A 16-byte interface identifier, laid out as the platform lays it out.
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    friend bool operator==(const Guid&, const Guid&) = default;
};

// {00000000-0000-0000-C000-000000000046}
constexpr Guid kIidIUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {0000010E-0000-0000-C000-000000000046}
constexpr Guid kIidIDataObject{0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {00000103-0000-0000-C000-000000000046}
constexpr Guid kIidIEnumFormatEtc{0x00000103, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {00000121-0000-0000-C000-000000000046}
constexpr Guid kIidIDropSource{0x00000121, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// FORMATETC: which format, for which device, aspect, page and medium.
struct FormatEtc {
    std::uint16_t cfFormat = 0;
    void* ptd = nullptr;
    std::uint32_t dwAspect = 0;
    std::int32_t lindex = 0;
    std::uint32_t tymed = kTymedNull;

    friend bool operator==(const FormatEtc&, const FormatEtc&) = default;
};

// The one format the file-list objects offer: a file list in a global memory block.
constexpr FormatEtc kHDropFormat{kCfHDrop, nullptr, kDvAspectContent, -1, kTymedHGlobal};

// STGMEDIUM with a global memory block; the block's bytes stand for the HGLOBAL.
struct StgMedium {
    std::uint32_t tymed = kTymedNull;
    QByteArray hGlobal;
    void* pUnkForRelease = nullptr;
};

} // namespace zelmarin::com
