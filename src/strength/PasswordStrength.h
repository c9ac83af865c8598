// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace zelmarin::strength {

// Whether this build has the estimator (zxcvbn). The Windows build may be made without it;
// then there is no estimate, and zelmarin-cli falls back to counting characters.
bool haveEstimator();

// log2 of the guesses a search needs for the password (UTF-8), by zxcvbn's estimate, judged on
// the bytes the key setup uses: the wire code page's bytes, of which only the first 72 count.
// Every copy made for the estimate is wiped before it returns. No value without the estimator.
std::optional<double> estimateBits(std::span<const std::uint8_t> utf8);

} // namespace zelmarin::strength
