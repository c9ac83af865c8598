// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// OpenSSL's legacy Blowfish, one block at a time, for comparison in the core benchmarks.
// Kept in its own file so that the deprecation warnings of OpenSSL 3 stay local.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zelmarin::bench {

class OpenSslBlowfish {
public:
    // The key schedule is ours (P-array and S-boxes copied in), so the output is ours too.
    OpenSslBlowfish(const std::uint32_t* p, const std::uint32_t* s);
    ~OpenSslBlowfish();
    // BF_encrypt / BF_decrypt over every whole 8-byte block (host-order halves: on x86 the
    // same little-endian halves as ours).
    void EncryptLoop(std::uint8_t* data, std::size_t size) const;
    void DecryptLoop(std::uint8_t* data, std::size_t size) const;

private:
    struct Key;
    std::unique_ptr<Key> m_key;
};

} // namespace zelmarin::bench
