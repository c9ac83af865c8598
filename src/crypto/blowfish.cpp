// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/blowfish.h"

#include "crypto/blowfish_kernels.h"
#include "crypto/blowfish_tables.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace zelmarin {

// Holds the keyed state of the message cipher and runs it. SetKey wipes the state, ExpandKey fills
// the P-array and S-boxes from the password, and the P-array is then stored reversed for
// deciphering. Buffers go to CipherBlocks, together with the combined table that CombinedTable
// builds at most once per key. ClearState runs in SetKey and the destructor; it wipes every array
// and marks the table stale.
TBlowfish::TBlowfish() = default;

TBlowfish::~TBlowfish()
{
    ClearState();
}

void TBlowfish::ClearState()
{
    SecureWipe(m_p.data(), sizeof m_p);
    SecureWipe(m_pReversed.data(), sizeof m_pReversed);
    SecureWipe(m_s.data(), sizeof m_s);
    if (m_t01)
        SecureWipe(m_t01.get(), detail::kCombinedTableSize * sizeof(std::uint32_t));
    m_t01Valid = false;
}

const std::uint32_t* TBlowfish::CombinedTable(std::size_t blocks)
{
    if (!detail::CipherWantsCombinedTable(blocks))
        return nullptr;
    // Double-checked: the acquire load sees a table published by the release store below, and a
    // thread that waited on the mutex finds it valid and returns it without rebuilding.
    if (!m_t01Valid.load(std::memory_order_acquire)) {
        std::lock_guard lock(m_t01Mutex);
        if (m_t01Valid.load(std::memory_order_relaxed))
            return m_t01.get();
        if (!m_t01) {
            m_t01.reset(new (std::nothrow) std::uint32_t[detail::kCombinedTableSize]);
            if (!m_t01)
                return nullptr;  // no memory for it: the loops work without
        }
        // Entry i adds S0 and S1 entries picked by its two bytes: i = 0x0102 gives m_s[1] +
        // m_s[258].
        for (std::size_t i = 0; i < detail::kCombinedTableSize; ++i)
            m_t01[i] = m_s[i >> 8] + m_s[256 + (i & 0xFF)];
        m_t01Valid.store(true, std::memory_order_release);
    }
    return m_t01.get();
}

void TBlowfish::EncryptBlock(std::uint32_t& left, std::uint32_t& right) const
{
    detail::EncipherBlock(m_p.data(), m_s.data(), left, right);
}

void TBlowfish::DecryptBlock(std::uint32_t& left, std::uint32_t& right) const
{
    detail::EncipherBlock(m_pReversed.data(), m_s.data(), left, right);
}

void TBlowfish::SetKey(std::span<const std::uint8_t> password)
{
    ClearState();
    // The zero-terminated copy of the password that the key schedule reads.
    SecretBytes key(password.size() + 1, 0);
    std::copy(password.begin(), password.end(), key.begin());
    ExpandKey(key.data(), static_cast<std::uint16_t>(password.size()));
}

void TBlowfish::ExpandKey(const std::uint8_t* key, std::uint16_t length)
{
    std::copy(detail::kInitialSBoxes.begin(), detail::kInitialSBoxes.end(), m_s.begin());
    // The P-array keeps the zeros of ClearState.
    std::size_t j = 0;
    // j runs over 0..length inclusive, so the zero byte at key[length] is part of the cycle: for
    // "ab" the first word takes a, b, 0, a.
    for (std::size_t i = 0; i < 18; ++i) {
        std::uint32_t w = 0;
        for (int b = 0; b < 4; ++b) {
            w = (w << 8) | key[j];
            ++j;
            if (j > length)
                j = 0;
        }
        m_p[i] ^= w;
    }
    std::uint32_t l = 0, r = 0;
    // Enciphering a chain that starts from the zero block, each output pair replaces the next two
    // P entries, then S entries, with the state rewritten so far.
    for (std::size_t i = 0; i < 18; i += 2) {
        EncryptBlock(l, r);
        m_p[i] = l;
        m_p[i + 1] = r;
    }
    for (std::size_t k = 0; k < m_s.size(); k += 2) {
        EncryptBlock(l, r);
        m_s[k] = l;
        m_s[k + 1] = r;
    }
    for (std::size_t i = 0; i < 18; ++i)
        m_pReversed[i] = m_p[17 - i];
    SecureWipe(&l, sizeof l);
    SecureWipe(&r, sizeof r);
}

void TBlowfish::EncryptBuffer(std::span<std::uint8_t> buffer)
{
    // Bytes past the last whole block are skipped: 20 bytes cipher two blocks and leave four.
    const std::size_t blocks = buffer.size() / 8;
    detail::CipherBlocks(m_p.data(), m_s.data(), CombinedTable(blocks), buffer.data(), blocks);
}

void TBlowfish::DecryptBuffer(std::span<std::uint8_t> buffer)
{
    const std::size_t blocks = buffer.size() / 8;
    detail::CipherBlocks(m_pReversed.data(), m_s.data(), CombinedTable(blocks), buffer.data(), blocks);
}

} // namespace zelmarin
