// SPDX-License-Identifier: GPL-3.0-or-later
// The line kernel of Decode in WebAssembly's 128-bit vectors, the shape of the SSE2 one, and the
// search for the end of a line and the check for a line of digits that the finding of blocks
// runs on. An engine runs a module with these instructions in it only if it has them all (every
// browser the page is for does), so the web build carries it unconditionally.
#include "crypto/armor_kernels.h"

#if defined(__wasm__)

#include <cstring>
#include <wasm_simd128.h>

namespace zelmarin::detail {

namespace {

#define ZEL_SIMD128 __attribute__((target("simd128")))

// All 16 characters are '0'..'9' or 'A'..'F'.
ZEL_SIMD128 inline bool AllDigits(v128_t v)
{
    const v128_t num = wasm_u8x16_lt(wasm_i8x16_sub(v, wasm_i8x16_splat('0')), wasm_i8x16_splat(10));
    const v128_t let = wasm_u8x16_lt(wasm_i8x16_sub(v, wasm_i8x16_splat('A')), wasm_i8x16_splat(6));
    return wasm_i8x16_all_true(wasm_v128_or(num, let));
}

// 16 valid digits -> 8 bytes, one in each 16-bit lane.
ZEL_SIMD128 inline v128_t DigitsToBytes16(v128_t v)
{
    const v128_t letters = wasm_v128_and(wasm_i8x16_gt(v, wasm_i8x16_splat(0x40)), wasm_i8x16_splat(9));
    const v128_t nib = wasm_i8x16_add(wasm_v128_and(v, wasm_i8x16_splat(0x0F)), letters);
    return wasm_v128_or(wasm_v128_and(wasm_i16x8_shl(nib, 4), wasm_i16x8_splat(0x00F0)), wasm_u16x8_shr(nib, 8));
}

ZEL_SIMD128 inline bool DecodeLineSimd128(const char* in, std::uint8_t* out, bool)
{
    const v128_t a = wasm_v128_load(in);
    const v128_t b = wasm_v128_load(in + 16);
    const v128_t c = wasm_v128_load(in + 26);  // digits 26..41
    if (!(AllDigits(a) && AllDigits(b) && AllDigits(c)))
        return false;
    wasm_v128_store(out, wasm_u8x16_narrow_i16x8(DigitsToBytes16(a), DigitsToBytes16(b)));
    const v128_t tail = DigitsToBytes16(c);  // bytes 13..20
    const std::uint64_t last = wasm_i64x2_extract_lane(wasm_u8x16_narrow_i16x8(tail, tail), 0);
    std::memcpy(out + 13, &last, 8);
    return true;
}

} // namespace

ZEL_SIMD128 std::size_t LineEndSimd128(const char* text, std::size_t from, std::size_t n)
{
    std::size_t i = from;
    for (; n - i >= 16; i += 16) {
        const v128_t v = wasm_v128_load(text + i);
        const v128_t ends = wasm_v128_or(wasm_v128_or(wasm_i8x16_eq(v, wasm_i8x16_splat('\n')),
                                                      wasm_i8x16_eq(v, wasm_i8x16_splat('\r'))),
                                         wasm_i8x16_eq(v, wasm_i8x16_splat(0)));
        if (const std::uint32_t found = wasm_i8x16_bitmask(ends))
            return i + std::size_t(__builtin_ctz(found));
    }
    return LineEndScalar(text, i, n);
}

ZEL_SIMD128 bool AllDigitsSimd128(const char* text, std::size_t n)
{
    if (n < 16)
        return AllDigitsScalar(text, n);
    for (std::size_t i = 0; i + 16 < n; i += 16)
        if (!AllDigits(wasm_v128_load(text + i)))
            return false;
    return AllDigits(wasm_v128_load(text + n - 16));  // the last 16, overlapping the ones before
}

#define ZEL_HAS_LINE 1
#define ZEL_SCAN_NAME ScanSimd128
#define ZEL_SCAN_TARGET ZEL_SIMD128
#define ZEL_DECODE_LINE DecodeLineSimd128
#include "crypto/armor_scan.inc"

} // namespace zelmarin::detail

#endif
