// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/ComTypes.h"

#include <cstdint>
#include <vector>

namespace zelmarin {

// The formats a data object offers, in the order they were added.
class TFormatEtcList {
public:
    std::int32_t Count() const { return static_cast<std::int32_t>(m_items.size()); }

    // Copy of the record at index; EListError "Invalid item index" outside 0..Count-1.
    com::FormatEtc Get(std::int32_t index) const;
    // Overwrites the record at index; EListError "Invalid item index" outside 0..Count-1.
    void Put(std::int32_t index, const com::FormatEtc& format);
    // Appends a record and returns its index (the count before the append).
    std::int32_t Add(const com::FormatEtc& format);

private:
    void checkIndex(std::int32_t index) const;

    std::vector<com::FormatEtc> m_items;
};

} // namespace zelmarin
