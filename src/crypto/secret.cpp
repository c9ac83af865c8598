// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/secret.h"

#include <cstring>

namespace zelmarin {

void SecureWipe(void* data, std::size_t size) noexcept
{
    if (size == 0)
        return;
#if defined(__GNUC__) || defined(__clang__)
    // memset, then an empty assembler statement that claims to read the memory: the stores
    // cannot be dropped as dead (the technique of explicit_bzero).
    std::memset(data, 0, size);
    asm volatile("" : : "r"(data) : "memory");
#else
    volatile std::uint8_t* p = static_cast<volatile std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i)
        p[i] = 0;
#endif
}

} // namespace zelmarin
