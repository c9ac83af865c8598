// SPDX-License-Identifier: GPL-3.0-or-later
#include "openssl_bf.h"

#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
#define OPENSSL_SUPPRESS_DEPRECATED 1
#include <openssl/blowfish.h>

#include <cstring>

namespace zelmarin::bench {

struct OpenSslBlowfish::Key {
    BF_KEY key;
};

// Copies BF_ROUNDS + 2 P words and 4 × 256 S words into the OpenSSL key. p and s must hold at
// least that many.
OpenSslBlowfish::OpenSslBlowfish(const std::uint32_t* p, const std::uint32_t* s) : m_key(new Key)
{
    // Each copied word must fit a BF_LONG unchanged.
    static_assert(sizeof(BF_LONG) == 4);
    for (int i = 0; i < BF_ROUNDS + 2; ++i)
        m_key->key.P[i] = p[i];
    for (int i = 0; i < 4 * 256; ++i)
        m_key->key.S[i] = s[i];
}

// Defined here, where Key is complete, as unique_ptr needs for its deletion.
OpenSslBlowfish::~OpenSslBlowfish() = default;

void OpenSslBlowfish::EncryptLoop(std::uint8_t* data, std::size_t size) const
{
    // Only whole 8-byte blocks are processed: with size 20, bytes 0 to 15 change and the last 4
    // stay as they were.
    for (std::size_t k = 0; k + 8 <= size; k += 8) {
        BF_LONG block[2];
        // memcpy moves the bytes without assuming data is aligned for BF_LONG.
        std::memcpy(block, data + k, 8);
        BF_encrypt(block, &m_key->key);
        std::memcpy(data + k, block, 8);
    }
}

void OpenSslBlowfish::DecryptLoop(std::uint8_t* data, std::size_t size) const
{
    for (std::size_t k = 0; k + 8 <= size; k += 8) {
        BF_LONG block[2];
        std::memcpy(block, data + k, 8);
        BF_decrypt(block, &m_key->key);
        std::memcpy(data + k, block, 8);
    }
}

} // namespace zelmarin::bench
