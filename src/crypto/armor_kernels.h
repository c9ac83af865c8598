// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Internal to the armor: the tables, and the line kernels of Encode and Decode for each
// instruction set. A "line" is 21 bytes, that is 42 digits. Every path gives the same text
// and the same bytes as the character-by-character code.

#include "crypto/cpu_features.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zelmarin::detail {

inline constexpr std::size_t kLineBytes = 21;
inline constexpr std::size_t kLineDigits = 2 * kLineBytes;
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

struct ArmorTables {
    std::array<std::uint8_t, 256> nibble{};      // '0'..'9' -> 0..9, 'A'..'F' -> 10..15, else 0
    std::array<std::uint8_t, 256> highNibble{};  // nibble * 16
    std::array<bool, 256> isDigit{};             // the characters Decode keeps: 0-9, A-F
    std::array<char, 512> hexPair{};             // byte -> its two digits
};

constexpr ArmorTables MakeArmorTables()
{
    ArmorTables t;
    for (int c = '0'; c <= '9'; ++c) {
        t.nibble[c] = std::uint8_t(c - '0');
        t.isDigit[c] = true;
    }
    for (int c = 'A'; c <= 'F'; ++c) {
        t.nibble[c] = std::uint8_t(c - 'A' + 10);
        t.isDigit[c] = true;
    }
    for (int c = 0; c < 256; ++c) {
        t.highNibble[c] = std::uint8_t(t.nibble[c] << 4);
        t.hexPair[2 * c] = kHexDigits[c >> 4];
        t.hexPair[2 * c + 1] = kHexDigits[c & 15];
    }
    return t;
}

inline constexpr ArmorTables kArmorTables = MakeArmorTables();

// The armor has the loops Scalar, Sse2, Avx2 and Avx512, and in WebAssembly Simd128 (Decode
// only; its Encode is the scalar one), forced through
// ForceCodePath(Kernel::Armor, ...).
using ArmorPath = CodePath;

// `lines` full lines from in: 42 digits and CR LF each (44 characters) at out.
using EncodeLinesFn = void (*)(const std::uint8_t* in, std::size_t lines, char* out);
// What one scan found: the bytes written at base (since the last run of eight '>'), the high
// nibble left waiting for its partner (-1 for none), whether a run of eight '>' threw away what
// came before, and whether the block ended (a run of eight '<', or a zero character).
struct ScanResult {
    std::size_t bytes = 0;
    int pending = -1;
    bool restarted = false;
    bool ended = false;
};
// Decode's picking of the digits out of the text and their decoding, in one pass over
// text[0, n) (see armor_scan.inc), starting with a waiting high nibble (or -1). base needs
// room for n / 2 + 1 bytes.
using ScanFn = ScanResult (*)(const char* text, std::size_t n, std::uint8_t* base, int pending);

void EncodeLinesScalar(const std::uint8_t* in, std::size_t lines, char* out);
ScanResult ScanScalar(const char* text, std::size_t n, std::uint8_t* base, int pending);
#if defined(__x86_64__) || defined(__i386__)
void EncodeLinesSse2(const std::uint8_t* in, std::size_t lines, char* out);
ScanResult ScanSse2(const char* text, std::size_t n, std::uint8_t* base, int pending);
void EncodeLinesAvx2(const std::uint8_t* in, std::size_t lines, char* out);
ScanResult ScanAvx2(const char* text, std::size_t n, std::uint8_t* base, int pending);
void EncodeLinesAvx512(const std::uint8_t* in, std::size_t lines, char* out);
ScanResult ScanAvx512(const char* text, std::size_t n, std::uint8_t* base, int pending);
#endif
#if defined(__wasm__)
ScanResult ScanSimd128(const char* text, std::size_t n, std::uint8_t* base, int pending);
#endif

// The scan for the loop this processor takes (or the one forced).
ScanFn CurrentScanner();

// Where the line that goes on at text[from] ends: the first of text[from, n) that is '\n', '\r'
// or a zero character, or n. For the splitting of a text into lines.
using LineEndFn = std::size_t (*)(const char* text, std::size_t from, std::size_t n);
std::size_t LineEndScalar(const char* text, std::size_t from, std::size_t n);
#if defined(__wasm__)
std::size_t LineEndSimd128(const char* text, std::size_t from, std::size_t n);
#endif

// Whether all n characters at text are digits ('0'..'9', 'A'..'F'): what a line of data is.
using AllDigitsFn = bool (*)(const char* text, std::size_t n);
bool AllDigitsScalar(const char* text, std::size_t n);
#if defined(__wasm__)
bool AllDigitsSimd128(const char* text, std::size_t n);
#endif

// The two above for the loop this processor takes (or the one forced). Natively they are the
// plain loops, called directly: every line of a text goes through them.
#if defined(__wasm__)
LineEndFn CurrentLineEnd();
AllDigitsFn CurrentAllDigits();
#else
inline LineEndFn CurrentLineEnd() { return LineEndScalar; }
inline AllDigitsFn CurrentAllDigits() { return AllDigitsScalar; }
#endif

bool ArmorPathAvailable(ArmorPath path);
ArmorPath SelectedArmorPath();  // what Auto resolves to on this machine

} // namespace zelmarin::detail
