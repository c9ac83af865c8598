// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/ComTypes.h"
#include "components/DDInterfacedObject.h"
#include "components/FormatEtcList.h"

namespace zelmarin {

// Base of the data objects that put formats on the clipboard. Made with one reference,
// which belongs to the creator.
class TDataObject : public TDDInterfacedObject {
public:
    // Renders one offered format into a fresh block; S_OK, E_FAIL or E_OUTOFMEMORY.
    virtual com::HResult RenderData(const com::FormatEtc& format, com::StgMedium& medium) = 0;
    // Empties the clipboard and puts every offered global-memory format on it. False (and
    // the clipboard left as a refused step leaves it) when any step fails; never throws.
    virtual bool CopyToClipboard();

    // Offers a format, replacing any offer of the same clipboard format; does nothing
    // when release is set.
    void OfferFormat(const com::FormatEtc& format, bool release);

    const TFormatEtcList& formats() const { return m_formats; }

protected:
    TDataObject() : TDDInterfacedObject(1) {}

private:
    TFormatEtcList m_formats;
};

} // namespace zelmarin
