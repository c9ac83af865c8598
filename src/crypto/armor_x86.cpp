// SPDX-License-Identifier: GPL-3.0-or-later
// Line kernels of Encode and Decode for SSE2 (baseline x86-64), AVX2 and AVX-512 (with VBMI).
// Compiled for baseline x86-64: the wider ones carry target attributes and are called only
// when the processor reports the features.
#include "crypto/armor_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include "crypto/x86_vectors.h"

#include <cstring>

namespace zelmarin::detail {

namespace {

// ---- SSE2 --------------------------------------------------------------------------------

__attribute__((target("sse2"))) inline __m128i NibblesToDigits(__m128i n)
{
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(n, _mm_set1_epi8(9)), _mm_set1_epi8(7));
    return _mm_add_epi8(_mm_add_epi8(n, _mm_set1_epi8('0')), letters);
}

__attribute__((target("sse2"))) inline void Hex16Sse2(const std::uint8_t* in, char* out)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i mask = _mm_set1_epi8(0x0F);
    const __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), mask);
    const __m128i lo = _mm_and_si128(v, mask);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), NibblesToDigits(_mm_unpacklo_epi8(hi, lo)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), NibblesToDigits(_mm_unpackhi_epi8(hi, lo)));
}

// 0xFF in each lane whose character is '0'..'9' or 'A'..'F'.
__attribute__((target("sse2"))) inline __m128i DigitMask(__m128i v)
{
    const __m128i num = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    const __m128i let = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('F' + 1)));
    return _mm_or_si128(num, let);
}

// 16 valid digits -> 8 bytes, as the low byte of each 16-bit lane.
__attribute__((target("sse2"))) inline __m128i DigitsToBytes16(__m128i v)
{
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x40)), _mm_set1_epi8(9));
    const __m128i nib = _mm_add_epi8(_mm_and_si128(v, _mm_set1_epi8(0x0F)), letters);
    return _mm_or_si128(_mm_and_si128(_mm_slli_epi16(nib, 4), _mm_set1_epi16(0x00F0)), _mm_srli_epi16(nib, 8));
}

__attribute__((target("sse2"))) inline bool DecodeLineSse2(const char* in, std::uint8_t* out, bool)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 26));
    if (_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(DigitMask(a), DigitMask(b)), DigitMask(c))) != 0xFFFF)
        return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(DigitsToBytes16(a), DigitsToBytes16(b)));
    const __m128i tail = DigitsToBytes16(c);  // digits 26..41 -> bytes 13..20
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 13), _mm_packus_epi16(tail, tail));
    return true;
}

// ---- AVX2 --------------------------------------------------------------------------------

// 16 bytes -> 32 digits.
__attribute__((target("avx2"))) inline void Hex16Avx2(const std::uint8_t* in, char* out)
{
    const __m256i w = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
    // Each 16-bit lane: high nibble in the low byte, low nibble in the high byte.
    const __m256i pairs = _mm256_or_si256(_mm256_srli_epi16(w, 4), _mm256_slli_epi16(_mm256_and_si256(w, _mm256_set1_epi16(0x0F)), 8));
    const __m256i lut = _mm256_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F',
                                         '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F');
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_shuffle_epi8(lut, pairs));
}

__attribute__((target("avx2"))) inline __m256i DigitMask32(__m256i v)
{
    const __m256i num = _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8('0' - 1)),
                                         _mm256_cmpgt_epi8(_mm256_set1_epi8('9' + 1), v));
    const __m256i let = _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8('A' - 1)),
                                         _mm256_cmpgt_epi8(_mm256_set1_epi8('F' + 1), v));
    return _mm256_or_si256(num, let);
}

// 32 valid digits -> 16 bytes.
__attribute__((target("avx2"))) inline __m128i DigitsToBytes32(__m256i v)
{
    const __m256i letters = _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(0x40)), _mm256_set1_epi8(9));
    const __m256i nib = _mm256_add_epi8(_mm256_and_si256(v, _mm256_set1_epi8(0x0F)), letters);
    const __m256i words = _mm256_maddubs_epi16(nib, _mm256_set1_epi16(0x0110));  // hi * 16 + lo
    const __m256i packed = _mm256_packus_epi16(words, words);                    // bytes 0-7 | 8-15 per lane
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08));
}

__attribute__((target("avx2"))) inline bool DecodeLineAvx2(const char* in, std::uint8_t* out, bool)
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 10));  // digits 10..41
    if (_mm256_movemask_epi8(_mm256_and_si256(DigitMask32(a), DigitMask32(c))) != -1)
        return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), DigitsToBytes32(a));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 5), DigitsToBytes32(c));  // bytes 5..20
    return true;
}

// ---- AVX-512 (F, BW, VBMI) -----------------------------------------------------------------

#define ZEL_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// One line. Zen 4 runs masked stores slowly, so a line whose input has 64 readable bytes and
// whose output has 64 writable characters (roomy) uses plain loads and stores; the characters
// past 44 are garbage that the next line or the footer overwrites.
template <bool Roomy>
ZEL_AVX512 inline void HexLineAvx512(const std::uint8_t* in, char* out)
{
    // Byte i of the line goes to characters 2i and 2i + 1; characters 42, 43 are CR LF.
    alignas(64) static constexpr std::uint8_t spread[64] = {
        0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10,
        11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18, 19, 19, 20, 20};
    const __m512i bytes = Roomy ? _mm512_loadu_si512(in) : _mm512_maskz_loadu_epi8((__mmask64(1) << 21) - 1, in);
    const __m512i twice = _mm512_permutexvar_epi8(_mm512_load_si512(spread), bytes);
    // Even characters take the high nibble: shift those 16-bit lanes' low byte down by 4.
    const __m512i nibbles = _mm512_and_si512(
        _mm512_mask_blend_epi8(0x5555555555555555ull, twice, _mm512_srli_epi16(twice, 4)), _mm512_set1_epi8(0x0F));
    const __m512i lut = _mm512_broadcast_i32x4(_mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B',
                                                             'C', 'D', 'E', 'F'));
    __m512i chars = _mm512_shuffle_epi8(lut, nibbles);
    chars = _mm512_mask_blend_epi8(__mmask64(3) << 42, chars, _mm512_set1_epi16(0x0A0D));
    if (Roomy)
        _mm512_storeu_si512(out, chars);
    else
        _mm512_mask_storeu_epi8(out, (__mmask64(1) << 44) - 1, chars);
}

// 42 digits -> 21 bytes. Roomy: 64 characters readable at in and 32 bytes writable at out.
ZEL_AVX512 inline bool DecodeLineAvx512(const char* in, std::uint8_t* out, bool roomy)
{
    const __mmask64 line = (__mmask64(1) << 42) - 1;
    const __m512i v = roomy ? _mm512_loadu_si512(in) : _mm512_maskz_loadu_epi8(line, in);
    const __mmask64 num = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8('0')), _mm512_set1_epi8(10));
    const __mmask64 let = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8('A')), _mm512_set1_epi8(6));
    if (((num | let) & line) != line)
        return false;
    // The low six bits of '0'..'9' are 48..57, of 'A'..'F' 1..6: one permute gives the nibble.
    alignas(64) static constexpr std::uint8_t nibble[64] = {
        0, 10, 11, 12, 13, 14, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 0, 0, 0};
    const __m512i nib = _mm512_permutexvar_epi8(v, _mm512_load_si512(nibble));
    const __m512i words = _mm512_maddubs_epi16(nib, _mm512_set1_epi16(0x0110));  // hi * 16 + lo
    const __m256i bytes = _mm512_cvtepi16_epi8(words);
    if (roomy)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
    else
        _mm512_mask_storeu_epi8(out, (__mmask64(1) << 21) - 1, _mm512_castsi256_si512(bytes));
    return true;
}

} // namespace

// ---- Encode loops ----------------------------------------------------------------------------

__attribute__((target("sse2"))) void EncodeLinesSse2(const std::uint8_t* in, std::size_t lines, char* out)
{
    for (; lines; --lines, in += 21, out += 44) {
        Hex16Sse2(in, out);           // bytes 0..15 -> digits 0..31
        Hex16Sse2(in + 5, out + 10);  // bytes 5..20 -> digits 10..41 (the overlap is the same)
        out[42] = '\r';
        out[43] = '\n';
    }
}

__attribute__((target("avx2"))) void EncodeLinesAvx2(const std::uint8_t* in, std::size_t lines, char* out)
{
    for (; lines; --lines, in += 21, out += 44) {
        Hex16Avx2(in, out);
        Hex16Avx2(in + 5, out + 10);
        out[42] = '\r';
        out[43] = '\n';
    }
}

ZEL_AVX512 void EncodeLinesAvx512(const std::uint8_t* in, std::size_t lines, char* out)
{
    // The caller's input goes on for at least one byte after the lines, and its output for
    // at least 90 characters (the last line and the footer), so every line but the last two
    // may read 64 bytes and write 64 characters.
    for (; lines > 2; --lines, in += 21, out += 44)
        HexLineAvx512<true>(in, out);
    for (; lines; --lines, in += 21, out += 44)
        HexLineAvx512<false>(in, out);
}

// ---- Scan-and-decode loops -------------------------------------------------------------------

#define ZEL_HAS_LINE 1
#define ZEL_SCAN_NAME ScanSse2
#define ZEL_SCAN_TARGET __attribute__((target("sse2")))
#define ZEL_DECODE_LINE DecodeLineSse2
#include "crypto/armor_scan.inc"

#define ZEL_HAS_LINE 1
#define ZEL_SCAN_NAME ScanAvx2
#define ZEL_SCAN_TARGET __attribute__((target("avx2")))
#define ZEL_DECODE_LINE DecodeLineAvx2
#include "crypto/armor_scan.inc"

#define ZEL_HAS_LINE 1
#define ZEL_SCAN_NAME ScanAvx512
#define ZEL_SCAN_TARGET ZEL_AVX512
#define ZEL_DECODE_LINE DecodeLineAvx512
#include "crypto/armor_scan.inc"

} // namespace zelmarin::detail

#endif
