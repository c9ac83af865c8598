// SPDX-License-Identifier: GPL-3.0-or-later
#include "strength/Passphrase.h"

#include <cmath>
#include <stdexcept>

namespace zelmarin::strength {

double passphraseBits(int words)
{
    // For 5 words: 5 × log2(7776) ≈ 5 × 12.925 ≈ 64.6 bits.
    return words * std::log2(double(kWordListSize));
}

SecretBytes makePassphrase(int words, const RandomSource& source)
{
    if (words < kFewestWords || words > kMostWords)
        throw std::invalid_argument("a passphrase has 4 to 10 words");
    SecretBytes passphrase;
    for (int i = 0; i < words; ++i) {
        // The separator goes only between words: 4 words get 3 separators, with none leading or
        // trailing.
        if (i > 0)
            passphrase.push_back(std::uint8_t(kWordSeparator));
        // uniformBelow returns an index from 0 to 7775 with no bias, so every word is equally
        // likely.
        const std::string_view word = kEffWordList[uniformBelow(std::uint32_t(kWordListSize), source)];
        passphrase.insert(passphrase.end(), word.begin(), word.end());
    }
    return passphrase;
}

} // namespace zelmarin::strength
