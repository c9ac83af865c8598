// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/ComTypes.h"
#include "components/DDInterfacedObject.h"

#include <QPointer>

#include <cstdint>

namespace zelmarin {

class TDragFilesSrc;

// Decides, while a drag runs, whether it goes on, is dropped or is cancelled.
class TMyDropSource : public TDDInterfacedObject {
public:
    // A new drop source for that component (not counted) with no reference yet.
    static TMyDropSource* Create(TDragFilesSrc* owner);

    // IUnknown or IDropSource: itself with one more reference.
    com::HResult QueryInterface(const com::Guid& iid, void** object);
    // Escape: cancel. Left button held: go on. Released: fires the component's OnDropping
    // when the target last took the wanted effect, then drops if files are left, else cancels.
    com::HResult QueryContinueDrag(bool escapePressed, std::uint32_t keyState);
    // Remembers the effect the target offers; the platform draws its usual cursors.
    com::HResult GiveFeedback(std::uint32_t effect);

    std::uint32_t lastEffect() const { return m_lastEffect; }

private:
    explicit TMyDropSource(TDragFilesSrc* owner);
    ~TMyDropSource() override = default;

    std::uint32_t m_lastEffect = com::kDropEffectNone;
    QPointer<TDragFilesSrc> m_owner;
};

} // namespace zelmarin
