// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "crypto/secret.h"

namespace zelmarin {

// The message cipher: Blowfish (64-bit blocks, 16 rounds) with three departures that every
// copy of the program shares: the P-array starts at zero, the key stream is the password
// followed by one zero byte, repeated, and block halves are little-endian words.
// Blocks are enciphered independently (no chaining); trailing bytes of a buffer that do not
// fill a whole block are left untouched.
class TBlowfish {
public:
    TBlowfish();
    ~TBlowfish();
    TBlowfish(const TBlowfish&) = delete;
    TBlowfish& operator=(const TBlowfish&) = delete;

    // Replaces the whole state with the one derived from the password's bytes.
    // Only the low 16 bits of the length take part in the key stream's period.
    void SetKey(std::span<const std::uint8_t> password);

    // Enciphers / deciphers every whole 8-byte block in place; bytes past the last whole
    // block stay as they were. A call that cannot do its work (no memory for its threads)
    // throws, so no caller can go on with plaintext it takes for enciphered bytes. Between
    // two SetKey calls, several threads may run these at once on different buffers.
    void EncryptBuffer(std::span<std::uint8_t> buffer);
    void DecryptBuffer(std::span<std::uint8_t> buffer);

    // One block, halves already loaded (left = bytes 0..3 little-endian, right = 4..7).
    void EncryptBlock(std::uint32_t& left, std::uint32_t& right) const;
    void DecryptBlock(std::uint32_t& left, std::uint32_t& right) const;

    // Test hooks: the state after SetKey.
    const std::array<std::uint32_t, 18>& PArray() const { return m_p; }
    const std::array<std::uint32_t, 4 * 256>& SBoxes() const { return m_s; }

private:
    void ClearState();
    void ExpandKey(const std::uint8_t* key, std::uint16_t length);

    std::array<std::uint32_t, 18> m_p{};
    std::array<std::uint32_t, 18> m_pReversed{};  // m_p back to front: deciphering is enciphering with it
    std::array<std::uint32_t, 4 * 256> m_s{};
    // Derived from the S-boxes for the vector loops (S0[i >> 8] + S1[i & 255]), built on the
    // first large buffer after SetKey; wiped with the rest of the state.
    const std::uint32_t* CombinedTable(std::size_t blocks);
    std::unique_ptr<std::uint32_t[]> m_t01;
    std::atomic<bool> m_t01Valid{false};
    std::mutex m_t01Mutex;  // the first large buffers on several threads build it once
};

} // namespace zelmarin
