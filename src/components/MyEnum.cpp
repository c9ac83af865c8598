// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/MyEnum.h"

#include <algorithm>
#include <limits>

namespace zelmarin {

// Enumerates a single HDROP format with one position counter that Next, Skip, Reset and Clone
// share. Position 0 means the format is still to come, and any other value means it is used up. A
// clone starts at its source's position.
TMyEnum* TMyEnum::Create(std::int32_t position) { return new TMyEnum(position); }

com::HResult TMyEnum::QueryInterface(const com::Guid& iid, void** object)
{
    return answerQueryInterface(iid, object, {com::kIidIUnknown, com::kIidIEnumFormatEtc});
}

com::HResult TMyEnum::Next(std::int32_t count, com::FormatEtc* formats, std::uint32_t* fetched)
{
    if (m_position != 0 || count <= 0 || formats == nullptr) {
        if (fetched)
            *fetched = 0;
        return com::kSFalse;
    }
    ++m_position;
    formats[0] = com::kHDropFormat;
    if (fetched)
        *fetched = 1;
    // Next(3) at position 0 fetches one format, moves to 1 and returns S_FALSE because fewer than
    // asked were given.
    return count == 1 ? com::kSOk : com::kSFalse;
}

com::HResult TMyEnum::Skip(std::uint32_t count)
{
    // Held at the largest position rather than wrapped round into a valid one.
    const std::int64_t moved = std::int64_t(m_position) + std::int64_t(count);
    m_position = std::int32_t(std::min<std::int64_t>(moved, std::numeric_limits<std::int32_t>::max()));
    // Skip(1) from 0 reaches 1 with S_OK, while Skip(2) reaches 2 with S_FALSE.
    return m_position > 1 ? com::kSFalse : com::kSOk;
}

com::HResult TMyEnum::Reset()
{
    m_position = 0;
    return com::kSOk;
}

com::HResult TMyEnum::Clone(TMyEnum** clone)
{
    if (clone == nullptr)
        return com::kEFail;
    *clone = Create(m_position);
    (*clone)->AddRef();
    return com::kSOk;
}

} // namespace zelmarin
