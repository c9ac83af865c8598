// SPDX-License-Identifier: GPL-3.0-or-later
#include "strength/PasswordStrength.h"

#include "crypto/codepage.h"
#include "crypto/secret.h"

#include <algorithm>

#ifndef ZELMARIN_NO_ZXCVBN
#include <zxcvbn.h>
#endif

namespace zelmarin::strength {

namespace {

// The cipher's key schedule cycles through 18 words of key: bytes past the 72nd change nothing.
constexpr std::size_t kKeyBytesThatCount = 72;

#ifndef ZELMARIN_NO_ZXCVBN
// zxcvbn clears nothing it used: its stack frames may hold the password or parts of it (its
// dictionary search looks at lower-cased and un-substituted forms), so the stack it ran on is
// overwritten once it has returned. The match list, which we do not ask for, holds only
// positions and figures.
[[gnu::noinline]] void wipeStackBelow()
{
    std::uint8_t area[64 * 1024];
    SecureWipe(area, sizeof area);
}
#endif

} // namespace

bool haveEstimator()
{
#ifdef ZELMARIN_NO_ZXCVBN
    return false;
#else
    return true;
#endif
}

std::optional<double> estimateBits(std::span<const std::uint8_t> utf8)
{
#ifdef ZELMARIN_NO_ZXCVBN
    (void)utf8;
    return std::nullopt;
#else
    SecretBytes key = ToWireBytes(utf8);
    key.resize(std::min(key.size(), kKeyBytesThatCount));
    // zxcvbn reads up to a NUL; a NUL byte in the password would end it early, and the
    // estimate stays on the safe side (shorter is never stronger).
    key.push_back(0);
    const double bits = ZxcvbnMatch(reinterpret_cast<const char*>(key.data()), nullptr, nullptr);
    wipeStackBelow();
    return std::max(0.0, bits);
#endif
}

} // namespace zelmarin::strength
