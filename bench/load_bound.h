// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the cipher's loads alone cost: per block the 64 S-box reads of its 16 rounds (four
// boxes, four reads a round), from indices already in registers, each read folded into an
// accumulator by one XOR and nothing else. The fastest of these loops is the bound a block loop
// of the same lookups can approach; the benchmark gives each cipher loop as a fraction of it.

#include <cstddef>
#include <cstdint>

namespace zelmarin::bench {

// Each returns the accumulated words, so that the reads cannot be dropped.
std::uint32_t LoadBoundScalar(const std::uint32_t* s, std::size_t blocks);
// Gathers of 8 and of 16 lanes (one lane a block); x86 with the instructions only.
std::uint32_t LoadBoundAvx2(const std::uint32_t* s, std::size_t blocks);
std::uint32_t LoadBoundAvx512(const std::uint32_t* s, std::size_t blocks);

} // namespace zelmarin::bench
