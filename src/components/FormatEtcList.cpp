// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/FormatEtcList.h"

#include "components/ListError.h"

namespace zelmarin {

// Every index fails on an empty list, since Count is 0.
void TFormatEtcList::checkIndex(std::int32_t index) const
{
    if (index < 0 || index >= Count())
        throw EListError("Invalid item index");
}

com::FormatEtc TFormatEtcList::Get(std::int32_t index) const
{
    checkIndex(index);
    return m_items[static_cast<std::size_t>(index)];
}

void TFormatEtcList::Put(std::int32_t index, const com::FormatEtc& format)
{
    checkIndex(index);
    m_items[static_cast<std::size_t>(index)] = format;
}

std::int32_t TFormatEtcList::Add(const com::FormatEtc& format)
{
    m_items.push_back(format);
    // The new record's index; for example, adding to an empty list returns 0.
    return Count() - 1;
}

} // namespace zelmarin
