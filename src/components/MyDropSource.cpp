// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/MyDropSource.h"

#include "components/DragFilesSrc.h"

namespace zelmarin {

TMyDropSource* TMyDropSource::Create(TDragFilesSrc* owner) { return new TMyDropSource(owner); }

TMyDropSource::TMyDropSource(TDragFilesSrc* owner) : TDDInterfacedObject(0), m_owner(owner) {}

com::HResult TMyDropSource::QueryInterface(const com::Guid& iid, void** object)
{
    return answerQueryInterface(iid, object, {com::kIidIUnknown, com::kIidIDropSource});
}

com::HResult TMyDropSource::QueryContinueDrag(bool escapePressed, std::uint32_t keyState)
{
    if (escapePressed)
        return com::kDragDropSCancel;
    if (keyState & com::kMkLButton)
        return com::kSOk;
    // A component gone while its drag still ran has nothing left to drop.
    if (!m_owner)
        return com::kDragDropSCancel;
    if (m_lastEffect == m_owner->wantedEffect())
        m_owner->fireDropping();
    // OnDropping may have emptied the list to call the drop off.
    return (m_owner && m_owner->FileCount() != 0) ? com::kDragDropSDrop : com::kDragDropSCancel;
}

com::HResult TMyDropSource::GiveFeedback(std::uint32_t effect)
{
    m_lastEffect = effect;
    return com::kDragDropSUseDefaultCursors;
}

} // namespace zelmarin
