// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/DDInterfacedObject.h"

namespace zelmarin {

std::uint32_t TDDInterfacedObject::AddRef() { return ++m_refCount; }

std::uint32_t TDDInterfacedObject::Release()
{
    // A release at count 0 comes from the only holder of an object nobody counted: it
    // frees the object rather than wrapping the count round and leaking it.
    if (m_refCount == 0 || --m_refCount == 0) {
        delete this;
        return 0;
    }
    return m_refCount;
}

com::HResult TDDInterfacedObject::answerQueryInterface(const com::Guid& iid, void** object,
                                                       std::initializer_list<com::Guid> supported)
{
    if (object == nullptr)
        return com::kENoInterface;
    for (const com::Guid& known : supported) {
        if (known == iid) {
            *object = this;
            AddRef();
            return com::kSOk;
        }
    }
    *object = nullptr;
    return com::kENoInterface;
}

} // namespace zelmarin
