// SPDX-License-Identifier: GPL-3.0-or-later
// AVX2 and AVX-512 block loops. Compiled for baseline x86-64: only these functions use the
// wider instructions (target attributes), and the dispatcher calls them only when the
// processor reports the features. Other architectures have only the scalar loops.
#include "crypto/blowfish_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include "crypto/x86_vectors.h"

namespace zelmarin::detail {

namespace {

__attribute__((target("avx2"))) inline __m256i F8(const int* s, __m256i x)
{
    const __m256i ff = _mm256_set1_epi32(0xFF);
    const __m256i a = _mm256_srli_epi32(x, 24);
    const __m256i b = _mm256_and_si256(_mm256_srli_epi32(x, 16), ff);
    const __m256i c = _mm256_and_si256(_mm256_srli_epi32(x, 8), ff);
    const __m256i d = _mm256_and_si256(x, ff);
    const __m256i sa = _mm256_i32gather_epi32(s, a, 4);
    const __m256i sb = _mm256_i32gather_epi32(s + 256, b, 4);
    const __m256i sc = _mm256_i32gather_epi32(s + 512, c, 4);
    const __m256i sd = _mm256_i32gather_epi32(s + 768, d, 4);
    return _mm256_add_epi32(_mm256_xor_si256(_mm256_add_epi32(sa, sb), sc), sd);
}

// The same with S0[a] + S1[b] taken from the combined table in one gather (three, not four).
__attribute__((target("avx2"))) inline __m256i F8(const int* s, const int* t01, __m256i x)
{
    const __m256i ff = _mm256_set1_epi32(0xFF);
    const __m256i ab = _mm256_srli_epi32(x, 16);
    const __m256i c = _mm256_and_si256(_mm256_srli_epi32(x, 8), ff);
    const __m256i d = _mm256_and_si256(x, ff);
    const __m256i sab = _mm256_i32gather_epi32(t01, ab, 4);
    const __m256i sc = _mm256_i32gather_epi32(s + 512, c, 4);
    const __m256i sd = _mm256_i32gather_epi32(s + 768, d, 4);
    return _mm256_add_epi32(_mm256_xor_si256(sab, sc), sd);
}

// G groups of 8 blocks: halves deinterleaved into one vector of left and one of right words.
template <int G, bool Combined>
__attribute__((target("avx2"))) inline void Avx2Groups(const std::uint32_t* p, const int* s, const int* t01,
                                                       std::uint8_t* data)
{
    const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i merge = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    __m256i l[G], r[G];
    for (int g = 0; g < G; ++g) {
        auto* at = reinterpret_cast<__m256i*>(data + 64 * g);
        const __m256i a = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(at), split);
        const __m256i b = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(at + 1), split);
        l[g] = _mm256_xor_si256(_mm256_permute2x128_si256(a, b, 0x20), _mm256_set1_epi32(int(p[0])));
        r[g] = _mm256_permute2x128_si256(a, b, 0x31);
    }
    for (int i = 0; i < 16; i += 2) {
        const __m256i p1 = _mm256_set1_epi32(int(p[i + 1]));
        const __m256i p2 = _mm256_set1_epi32(int(p[i + 2]));
        for (int g = 0; g < G; ++g)
            r[g] = _mm256_xor_si256(r[g], _mm256_xor_si256(Combined ? F8(s, t01, l[g]) : F8(s, l[g]), p1));
        for (int g = 0; g < G; ++g)
            l[g] = _mm256_xor_si256(l[g], _mm256_xor_si256(Combined ? F8(s, t01, r[g]) : F8(s, r[g]), p2));
    }
    const __m256i p17 = _mm256_set1_epi32(int(p[17]));
    for (int g = 0; g < G; ++g) {
        const __m256i left = _mm256_xor_si256(r[g], p17), right = l[g];
        auto* at = reinterpret_cast<__m256i*>(data + 64 * g);
        _mm256_storeu_si256(at, _mm256_permutevar8x32_epi32(_mm256_permute2x128_si256(left, right, 0x20), merge));
        _mm256_storeu_si256(at + 1,
                            _mm256_permutevar8x32_epi32(_mm256_permute2x128_si256(left, right, 0x31), merge));
    }
}

__attribute__((target("avx512f"))) inline __m512i F16(const int* s, __m512i x)
{
    const __m512i ff = _mm512_set1_epi32(0xFF);
    const __m512i a = _mm512_srli_epi32(x, 24);
    const __m512i b = _mm512_and_si512(_mm512_srli_epi32(x, 16), ff);
    const __m512i c = _mm512_and_si512(_mm512_srli_epi32(x, 8), ff);
    const __m512i d = _mm512_and_si512(x, ff);
    const __m512i sa = _mm512_i32gather_epi32(a, s, 4);
    const __m512i sb = _mm512_i32gather_epi32(b, s + 256, 4);
    const __m512i sc = _mm512_i32gather_epi32(c, s + 512, 4);
    const __m512i sd = _mm512_i32gather_epi32(d, s + 768, 4);
    return _mm512_add_epi32(_mm512_xor_si512(_mm512_add_epi32(sa, sb), sc), sd);
}

__attribute__((target("avx512f"))) inline __m512i F16(const int* s, const int* t01, __m512i x)
{
    const __m512i ff = _mm512_set1_epi32(0xFF);
    const __m512i ab = _mm512_srli_epi32(x, 16);
    const __m512i c = _mm512_and_si512(_mm512_srli_epi32(x, 8), ff);
    const __m512i d = _mm512_and_si512(x, ff);
    const __m512i sab = _mm512_i32gather_epi32(ab, t01, 4);
    const __m512i sc = _mm512_i32gather_epi32(c, s + 512, 4);
    const __m512i sd = _mm512_i32gather_epi32(d, s + 768, 4);
    return _mm512_add_epi32(_mm512_xor_si512(sab, sc), sd);
}

template <int G, bool Combined>
__attribute__((target("avx512f"))) inline void Avx512Groups(const std::uint32_t* p, const int* s, const int* t01,
                                                          std::uint8_t* data)
{
    const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odd = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    const __m512i lo = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i hi = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    __m512i l[G], r[G];
    for (int g = 0; g < G; ++g) {
        std::uint8_t* at = data + 128 * g;
        const __m512i a = _mm512_loadu_si512(at), b = _mm512_loadu_si512(at + 64);
        l[g] = _mm512_xor_si512(_mm512_permutex2var_epi32(a, even, b), _mm512_set1_epi32(int(p[0])));
        r[g] = _mm512_permutex2var_epi32(a, odd, b);
    }
    for (int i = 0; i < 16; i += 2) {
        const __m512i p1 = _mm512_set1_epi32(int(p[i + 1]));
        const __m512i p2 = _mm512_set1_epi32(int(p[i + 2]));
        for (int g = 0; g < G; ++g)
            r[g] = _mm512_xor_si512(r[g], _mm512_xor_si512(Combined ? F16(s, t01, l[g]) : F16(s, l[g]), p1));
        for (int g = 0; g < G; ++g)
            l[g] = _mm512_xor_si512(l[g], _mm512_xor_si512(Combined ? F16(s, t01, r[g]) : F16(s, r[g]), p2));
    }
    const __m512i p17 = _mm512_set1_epi32(int(p[17]));
    for (int g = 0; g < G; ++g) {
        const __m512i left = _mm512_xor_si512(r[g], p17), right = l[g];
        std::uint8_t* at = data + 128 * g;
        _mm512_storeu_si512(at, _mm512_permutex2var_epi32(left, lo, right));
        _mm512_storeu_si512(at + 64, _mm512_permutex2var_epi32(left, hi, right));
    }
}

} // namespace

__attribute__((target("avx2"))) void CipherBlocksAvx2(const std::uint32_t* p, const std::uint32_t* s,
                                                      const std::uint32_t* t01, std::uint8_t* data,
                                                      std::size_t blocks)
{
    const int* si = reinterpret_cast<const int*>(s);
    const int* ti = reinterpret_cast<const int*>(t01);
    std::size_t k = 0;
    // Four groups of 8 blocks in flight: the gathers of one round take longer to come back than
    // two groups take to issue theirs (1.75 times two groups on the Xeon; as fast as two on Zen 4).
    if (ti) {
        for (; k + 32 <= blocks; k += 32, data += 256)
            Avx2Groups<4, true>(p, si, ti, data);
    } else {
        for (; k + 32 <= blocks; k += 32, data += 256)
            Avx2Groups<4, false>(p, si, ti, data);
    }
    for (; k + 8 <= blocks; k += 8, data += 64)
        Avx2Groups<1, false>(p, si, ti, data);
    CipherBlocksScalar(p, s, data, blocks - k);
}

__attribute__((target("avx512f"))) void CipherBlocksAvx512(const std::uint32_t* p, const std::uint32_t* s,
                                                          const std::uint32_t* t01, std::uint8_t* data,
                                                          std::size_t blocks)
{
    const int* si = reinterpret_cast<const int*>(s);
    const int* ti = reinterpret_cast<const int*>(t01);
    std::size_t k = 0;
    // Four groups of 16 blocks, for the same reason as the AVX2 loop's four groups of 8 (1.05
    // times two groups on the Xeon; eight gain nothing more).
    if (ti) {
        for (; k + 64 <= blocks; k += 64, data += 512)
            Avx512Groups<4, true>(p, si, ti, data);
    } else {
        for (; k + 64 <= blocks; k += 64, data += 512)
            Avx512Groups<4, false>(p, si, ti, data);
    }
    for (; k + 16 <= blocks; k += 16, data += 128)
        Avx512Groups<1, false>(p, si, ti, data);
    CipherBlocksScalar(p, s, data, blocks - k);
}

} // namespace zelmarin::detail

#endif
