// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/ComTypes.h"
#include "components/DDInterfacedObject.h"

#include <cstdint>

namespace zelmarin {

// Enumerates the one format a dragged file list offers.
class TMyEnum : public TDDInterfacedObject {
public:
    // A new enumerator with no reference yet; the creator adds the first.
    static TMyEnum* Create(std::int32_t position = 0);

    // IUnknown or IEnumFORMATETC: itself with one more reference.
    com::HResult QueryInterface(const com::Guid& iid, void** object);
    // The format once, at position 0: S_OK for a count of 1, S_FALSE for more; S_FALSE
    // and nothing fetched otherwise. fetched may be null.
    com::HResult Next(std::int32_t count, com::FormatEtc* formats, std::uint32_t* fetched);
    // S_FALSE when the position ends up past the one format.
    com::HResult Skip(std::uint32_t count);
    com::HResult Reset();
    // A new enumerator at the same position, with one reference.
    com::HResult Clone(TMyEnum** clone);

    std::int32_t position() const { return m_position; }

private:
    explicit TMyEnum(std::int32_t position) : TDDInterfacedObject(0), m_position(position) {}
    ~TMyEnum() override = default;

    std::int32_t m_position;
};

} // namespace zelmarin
