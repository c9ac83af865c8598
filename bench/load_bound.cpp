// SPDX-License-Identifier: GPL-3.0-or-later
#include "load_bound.h"

#if defined(__x86_64__) || defined(__i386__)
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's avx512fintrin.h initialises its "undefined" vectors from themselves.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#endif

namespace zelmarin::bench {

// Each block costs 16 rounds of four reads, one per box, so 64 loads a block, as the header
// describes. The table s must hold at least 1024 words. With zero blocks no read is made and the
// result is 0.
std::uint32_t LoadBoundScalar(const std::uint32_t* s, std::size_t blocks)
{
    // Indices the compiler must treat as new every round (the empty asm), so every read is
    // issued; spread over the boxes like the cipher's.
    std::uint32_t i0 = 3, i1 = 77, i2 = 130, i3 = 250;
    std::uint32_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;
    for (std::size_t k = 0; k < blocks; ++k) {
        for (int round = 0; round < 16; ++round) {
            // The empty asm marks the four indices as read and rewritten each round. The compiler
            // cannot then hoist the loads out of the loops or fold the repeated XORs into a single
            // one.
            asm volatile("" : "+r"(i0), "+r"(i1), "+r"(i2), "+r"(i3));
            a0 ^= s[i0];
            a1 ^= s[256 + i1];
            a2 ^= s[512 + i2];
            a3 ^= s[768 + i3];
        }
    }
    // All four accumulators are folded into the result, so every chain of reads feeds the returned
    // value.
    return a0 ^ a1 ^ a2 ^ a3;
}

#if defined(__x86_64__) || defined(__i386__)

// Eight lanes, one block each, so the outer loop advances eight blocks at a time. Blocks beyond
// the last full group of eight are not read: for blocks = 20 the loop covers 16.
__attribute__((target("avx2"))) std::uint32_t LoadBoundAvx2(const std::uint32_t* s, std::size_t blocks)
{
    const int* si = reinterpret_cast<const int*>(s);
    // i1 to i3 are i0 shifted by 256, 512 and 768, the start of each box. The largest index is 250
    // + 768 = 1018, so every lane stays within 1024 words.
    __m256i i0 = _mm256_setr_epi32(3, 77, 130, 250, 11, 190, 64, 201), i1 = _mm256_add_epi32(i0, _mm256_set1_epi32(256));
    __m256i i2 = _mm256_add_epi32(i0, _mm256_set1_epi32(512)), i3 = _mm256_add_epi32(i0, _mm256_set1_epi32(768));
    __m256i a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0, a3 = a0;
    for (std::size_t k = 0; k + 8 <= blocks; k += 8) {
        for (int round = 0; round < 16; ++round) {
            asm volatile("" : "+x"(i0), "+x"(i1), "+x"(i2), "+x"(i3));
            // Scale 4 turns each lane's word index into a byte offset from si.
            a0 = _mm256_xor_si256(a0, _mm256_i32gather_epi32(si, i0, 4));
            a1 = _mm256_xor_si256(a1, _mm256_i32gather_epi32(si, i1, 4));
            a2 = _mm256_xor_si256(a2, _mm256_i32gather_epi32(si, i2, 4));
            a3 = _mm256_xor_si256(a3, _mm256_i32gather_epi32(si, i3, 4));
        }
    }
    const __m256i a = _mm256_xor_si256(_mm256_xor_si256(a0, a1), _mm256_xor_si256(a2, a3));
    // Only lanes 0 and 5 of the folded vector reach the return value.
    return std::uint32_t(_mm256_extract_epi32(a, 0) ^ _mm256_extract_epi32(a, 5));
}

// Sixteen lanes, so it steps sixteen blocks at a time, and any remainder below sixteen is skipped.
__attribute__((target("avx512f"))) std::uint32_t LoadBoundAvx512(const std::uint32_t* s, std::size_t blocks)
{
    const int* si = reinterpret_cast<const int*>(s);
    __m512i i0 = _mm512_setr_epi32(3, 77, 130, 250, 11, 190, 64, 201, 9, 99, 140, 31, 222, 17, 180, 120);
    __m512i i1 = _mm512_add_epi32(i0, _mm512_set1_epi32(256)), i2 = _mm512_add_epi32(i0, _mm512_set1_epi32(512));
    __m512i i3 = _mm512_add_epi32(i0, _mm512_set1_epi32(768));
    __m512i a0 = _mm512_setzero_si512(), a1 = a0, a2 = a0, a3 = a0;
    for (std::size_t k = 0; k + 16 <= blocks; k += 16) {
        for (int round = 0; round < 16; ++round) {
            // The "+v" constraint lets the 512-bit index vectors stay in vector registers.
            asm volatile("" : "+v"(i0), "+v"(i1), "+v"(i2), "+v"(i3));
            a0 = _mm512_xor_si512(a0, _mm512_i32gather_epi32(i0, si, 4));
            a1 = _mm512_xor_si512(a1, _mm512_i32gather_epi32(i1, si, 4));
            a2 = _mm512_xor_si512(a2, _mm512_i32gather_epi32(i2, si, 4));
            a3 = _mm512_xor_si512(a3, _mm512_i32gather_epi32(i3, si, 4));
        }
    }
    // The sixteen lanes of the folded XOR are summed into one word.
    return std::uint32_t(_mm512_reduce_add_epi32(_mm512_xor_si512(_mm512_xor_si512(a0, a1), _mm512_xor_si512(a2, a3))));
}

#else

// Builds without x86 both fall back to the scalar loop, which also counts partial groups of
// blocks.
std::uint32_t LoadBoundAvx2(const std::uint32_t* s, std::size_t blocks)
{
    return LoadBoundScalar(s, blocks);
}

std::uint32_t LoadBoundAvx512(const std::uint32_t* s, std::size_t blocks)
{
    return LoadBoundScalar(s, blocks);
}

#endif

} // namespace zelmarin::bench
