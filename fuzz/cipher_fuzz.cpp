// SPDX-License-Identifier: GPL-3.0-or-later
// The bulk buffer operations equal one block at a time and undo each other.
#include "driver.h"

#include "crypto/blowfish.h"
#include "crypto/blowfish_kernels.h"
#include "reference.h"

#include <vector>

namespace zelmarin::fuzz {

using reference::OneByOne;

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (data.empty())
        return;
    // data[0]: password length (low six bits), combined table (bit 7), two threads (bit 6).
    const std::size_t n = std::min<std::size_t>(data[0] % 64, data.size() - 1);
    const int table = data[0] >> 7;
    const unsigned threads = (data[0] >> 6) & 1 ? 2 : 1;
    TBlowfish bf;
    bf.SetKey(data.subspan(1, n));
    const std::vector<std::uint8_t> plain(data.begin() + 1 + n, data.end());

    std::vector<std::uint8_t> bulk = plain;
    bf.EncryptBuffer(bulk);
    const auto ref = OneByOne(bf, plain, false);
    FUZZ_CHECK(bulk == ref);
    bf.DecryptBuffer(bulk);
    FUZZ_CHECK(bulk == plain);
    std::vector<std::uint8_t> dec = plain;
    bf.DecryptBuffer(dec);
    const auto refDec = OneByOne(bf, plain, true);
    FUZZ_CHECK(dec == refDec);

    // Every loop this processor has, with or without the combined table, on one or two threads.
    using detail::CipherPath;
    for (CipherPath path : {CipherPath::Plain, CipherPath::Scalar, CipherPath::Avx2, CipherPath::Avx512}) {
        if (!detail::CipherPathAvailable(path))
            continue;
        {
            detail::ForceCodePath(detail::Kernel::Cipher, path);
            detail::ForceCombinedTable(table);
            detail::ForceCipherThreads(threads);
            std::vector<std::uint8_t> b = plain;
            bf.EncryptBuffer(b);
            const bool encOk = b == ref;
            b = plain;
            bf.DecryptBuffer(b);
            const bool decOk = b == refDec;
            detail::ForceCodePath(detail::Kernel::Cipher, CipherPath::Auto);
            detail::ForceCombinedTable(-1);
            detail::ForceCipherThreads(0);
            FUZZ_CHECK(encOk);
            FUZZ_CHECK(decOk);
        }
    }
}

} // namespace zelmarin::fuzz
