// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <utility>

namespace zelmarin {

// Holds one counted reference to a TDDInterfacedObject and releases it when it goes, so
// an exception between taking and releasing a reference cannot leak the object.
template <typename T>
class ComRef {
public:
    enum AdoptTag { Adopt };

    ComRef() = default;
    // Takes a new reference.
    explicit ComRef(T* object) : m_object(object)
    {
        if (m_object)
            m_object->AddRef();
    }
    // Takes over a reference the caller already holds.
    ComRef(T* object, AdoptTag) : m_object(object) {}
    ComRef(const ComRef& other) : ComRef(other.m_object) {}
    ComRef(ComRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    ComRef& operator=(ComRef other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~ComRef()
    {
        if (m_object)
            m_object->Release();
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

} // namespace zelmarin
