// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/DataObject.h"

#include "components/ClipboardPort.h"

namespace zelmarin {

void TDataObject::OfferFormat(const com::FormatEtc& format, bool release)
{
    if (release)
        return;
    bool found = false;
    for (std::int32_t i = 0; i < m_formats.Count(); ++i) {
        if (m_formats.Get(i).cfFormat == format.cfFormat) {
            m_formats.Put(i, format);
            found = true;
        }
    }
    if (!found)
        m_formats.Add(format);
}

bool TDataObject::CopyToClipboard()
{
    if (m_formats.Count() == 0)
        return false;
    ClipboardPort& clipboard = ClipboardPort::current();
    // Whatever goes wrong, nothing half-written stays behind and the clipboard is let go; when
    // it was never opened both calls are refused and the old contents stay. The caller learns
    // only true or false.
    const auto abandon = [&clipboard] {
        clipboard.empty();
        clipboard.close();
        return false;
    };
    if (!clipboard.open() || !clipboard.empty())
        return abandon();
    for (std::int32_t i = 0; i < m_formats.Count(); ++i) {
        const com::FormatEtc format = m_formats.Get(i);
        // Only plain global-memory offers can be handed over; a combined medium is not one.
        if (format.tymed != com::kTymedHGlobal)
            continue;
        com::StgMedium medium;
        if (RenderData(format, medium) != com::kSOk || !clipboard.setData(format.cfFormat, medium.hGlobal))
            return abandon();
    }
    if (!clipboard.close())
        return abandon();
    return true;
}

} // namespace zelmarin
