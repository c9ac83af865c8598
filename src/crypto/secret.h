// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <span>
#include <vector>

namespace zelmarin {

// Zeroes memory in a way the optimiser may not drop as a dead store.
void SecureWipe(void* data, std::size_t size) noexcept;

// An allocator that wipes every block before giving it back, so bytes held in a container of it
// (and every buffer it outgrew on the way) are gone once the container lets them go. Growing a
// container (resize(n), a container of n elements) leaves the new elements as they are rather
// than zeroing them: a buffer that a read is about to fill is touched once, by the read. Where
// zeros are wanted, ask for them (resize(n, 0)).
template <typename T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() noexcept = default;
    template <typename U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {} // NOLINT: allocators convert implicitly

    T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        SecureWipe(p, n * sizeof(T));
        std::allocator<T>{}.deallocate(p, n);
    }

    template <typename U>
    bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
};

// Plaintext, keys and passwords held by our own code live in this: a byte vector that wipes
// itself when it is freed, shrunk or outgrown. (Not a string: a short string sits inside the
// object itself, where no allocator sees it.)
using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

inline SecretBytes ToSecret(std::string_view text)
{
    return SecretBytes(text.begin(), text.end());
}

inline std::string_view AsText(std::span<const std::uint8_t> bytes) noexcept
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace zelmarin
