// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The formats store 32-bit values little-endian: the cipher's halves of a block, the
// container's checksum and sizes. Written out byte by byte, so any processor reads them alike
// (compilers turn these into single loads and stores where they can).

#include <cstdint>

namespace zelmarin::detail {

inline std::uint32_t Load32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

inline void Store32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

} // namespace zelmarin::detail
