// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "components/ComTypes.h"

#include <cstdint>
#include <initializer_list>

namespace zelmarin {

// A reference-counted object that frees itself when its last reference is released, as
// the objects handed across the desktop's data-exchange protocol must. Always made with new.
class TDDInterfacedObject {
public:
    TDDInterfacedObject(const TDDInterfacedObject&) = delete;
    TDDInterfacedObject& operator=(const TDDInterfacedObject&) = delete;

    // Count plus 1; returns the new count.
    std::uint32_t AddRef();
    // Count minus 1; at 0 the object is freed. Returns the new count.
    std::uint32_t Release();
    std::uint32_t refCount() const { return m_refCount; }

protected:
    explicit TDDInterfacedObject(std::uint32_t initialCount) : m_refCount(initialCount) {}
    virtual ~TDDInterfacedObject() = default;

    // QueryInterface for an object that answers to the given identifiers: hands out
    // itself with one more reference, or stores null and answers E_NOINTERFACE.
    com::HResult answerQueryInterface(const com::Guid& iid, void** object,
                                      std::initializer_list<com::Guid> supported);

private:
    std::uint32_t m_refCount;
};

} // namespace zelmarin
