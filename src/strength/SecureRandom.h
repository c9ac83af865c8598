// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace zelmarin::strength {

// Fills the bytes from the operating system's secure random source (getrandom, or
// /dev/urandom where the kernel lacks it; BCryptGenRandom on Windows). Throws
// std::runtime_error when the source fails: a weak passphrase is worse than none.
void fillSecureRandom(std::span<std::uint8_t> bytes);

// Where random bytes come from: the system's source, or a test's fixed sequence.
using RandomSource = std::function<void(std::span<std::uint8_t>)>;

// A number in [0, bound), every value equally likely: 32-bit draws in the last incomplete
// run of bound values are thrown away and drawn again, so that the remainder favours none.
std::uint32_t uniformBelow(std::uint32_t bound, const RandomSource& source);

} // namespace zelmarin::strength
