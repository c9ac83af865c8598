// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "crypto/secret.h"
#include "strength/SecureRandom.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace zelmarin::strength {

inline constexpr std::size_t kWordListSize = 7776;
// The EFF long word list, in its own order (built in from Debian's diceware package).
extern const std::array<std::string_view, kWordListSize> kEffWordList;

inline constexpr int kFewestWords = 4;
inline constexpr int kDefaultWords = 5;
inline constexpr int kMostWords = 10;

// The words of a passphrase are joined by this.
inline constexpr char kWordSeparator = ' ';

// The entropy of a passphrase of that many words drawn from the list: words × log2(7776).
double passphraseBits(int words);

// A passphrase of `words` words (kFewestWords to kMostWords; std::invalid_argument otherwise),
// each drawn uniformly and independently from the list.
SecretBytes makePassphrase(int words, const RandomSource& source = fillSecureRandom);

} // namespace zelmarin::strength
