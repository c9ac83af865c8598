// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Internal to the cipher: the round function and the block loops behind the buffer
// operations. Deciphering is enciphering with the P-array back to front, so every loop takes
// the P-array it is to use. Every path gives output byte-identical to CipherBlocksPlain.

#include "crypto/cpu_features.h"
#include "crypto/little_endian.h"

#include <cstddef>
#include <cstdint>

namespace zelmarin::detail {

inline std::uint32_t F(const std::uint32_t* s, std::uint32_t x)
{
    return ((s[x >> 24] + s[256 + ((x >> 16) & 0xFF)]) ^ s[512 + ((x >> 8) & 0xFF)]) + s[768 + (x & 0xFF)];
}

// The 16 rounds and the output whitening of one block (P in the order it is to be applied).
inline void EncipherBlock(const std::uint32_t* p, const std::uint32_t* s, std::uint32_t& left,
                          std::uint32_t& right)
{
    std::uint32_t l = left, r = right;
    for (int i = 0; i < 16; i += 2) {
        l ^= p[i];
        r ^= F(s, l);
        r ^= p[i + 1];
        l ^= F(s, r);
    }
    left = r ^ p[17];
    right = l ^ p[16];
}

// Every loop takes the P-array to apply, the S-boxes and, optionally (may be null), the
// combined table T01[i] = S0[i >> 8] + S1[i & 255] for i < 65536, which lets the vector loops
// look up S0[a] + S1[b] with one gather instead of two. The scalar loops ignore it.
inline constexpr std::size_t kCombinedTableSize = 65536;
using BlockLoop = void (*)(const std::uint32_t* p, const std::uint32_t* s, const std::uint32_t* t01,
                           std::uint8_t* data, std::size_t blocks);

// Plain loop, one block after the other: the reference every faster path must match.
void CipherBlocksPlain(const std::uint32_t* p, const std::uint32_t* s, std::uint8_t* data, std::size_t blocks);
// Interleaved scalar loop: twelve independent blocks in flight, then four, then the tail one
// by one.
void CipherBlocksScalar(const std::uint32_t* p, const std::uint32_t* s, std::uint8_t* data, std::size_t blocks);
// x86 only, and only when the processor has the instructions (see CipherPathAvailable):
// 32 blocks in flight with AVX2 gathers, 64 with AVX-512 gathers; tails by the scalar loop.
#if defined(__x86_64__) || defined(__i386__)
void CipherBlocksAvx2(const std::uint32_t* p, const std::uint32_t* s, const std::uint32_t* t01,
                      std::uint8_t* data, std::size_t blocks);
void CipherBlocksAvx512(const std::uint32_t* p, const std::uint32_t* s, const std::uint32_t* t01,
                        std::uint8_t* data, std::size_t blocks);
#endif

// Whether the loop chosen for a buffer of this many blocks can use the combined table
// (the caller builds it only then).
bool CipherWantsCombinedTable(std::size_t blocks);
// The buffer operations: the fastest available loop, split across threads for large
// buffers (the threads are joined before the call returns).
void CipherBlocks(const std::uint32_t* p, const std::uint32_t* s, const std::uint32_t* t01, std::uint8_t* data,
                  std::size_t blocks);

// The cipher has the loops Plain, Scalar, Avx2 and Avx512 (forced through
// ForceCodePath(Kernel::Cipher, ...)).
using CipherPath = CodePath;
bool CipherPathAvailable(CipherPath path);
CipherPath SelectedCipherPath();         // what Auto resolves to on this machine
CipherPath CipherPathFor(const CpuFeatures& cpu);  // the rule behind it
// Whether this loop gains from the combined table on this processor (large buffers only).
bool CombinedTablePays(const CpuFeatures& cpu, CipherPath path);
// Test and benchmark hooks (not for production code): a thread count and the combined table.
void ForceCipherThreads(unsigned count); // 0 restores the normal choice (split large buffers)
// -1 restores the normal choice (the combined table for large buffers on the vector loops),
// 0 never uses it, 1 always does (where the loop can).
void ForceCombinedTable(int mode);
// Buffers of at least this many bytes are split across threads under the normal choice.
inline constexpr std::size_t kThreadSplitBytes = std::size_t(256) << 10;
// The combined table (256 KiB, built in about 20 microseconds) pays from this size on.
inline constexpr std::size_t kCombinedTableBytes = std::size_t(64) << 10;

} // namespace zelmarin::detail
