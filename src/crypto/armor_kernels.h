#pragma once

// Internal to the armor: the tables, and the line kernels of Encode and Decode for each
// instruction set. A "line" is 21 bytes, that is 42 digits. Every path gives the same text
// and the same bytes as the character-by-character code.

#include "crypto/cpu_features.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zelmarin::detail {

struct ArmorTables {
    std::array<std::uint8_t, 256> nibble{};      // '0'..'9' -> 0..9, 'A'..'F' -> 10..15, else 0
    std::array<std::uint8_t, 256> highNibble{};  // nibble * 16
    std::array<bool, 256> isDigit{};             // the characters ExtractHexDigits keeps
    std::array<char, 512> hexPair{};             // byte -> its two digits
};

constexpr ArmorTables MakeArmorTables()
{
    constexpr char digits[] = "0123456789ABCDEF";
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
        t.hexPair[2 * c] = digits[c >> 4];
        t.hexPair[2 * c + 1] = digits[c & 15];
    }
    return t;
}

inline constexpr ArmorTables kArmorTables = MakeArmorTables();

// The armor has the loops Scalar, Sse2, Avx2 and Avx512 (forced through
// ForceCodePath(Kernel::Armor, ...)).
using ArmorPath = CodePath;

// `lines` full lines from in: 42 digits and CR LF each (44 characters) at out.
using EncodeLinesFn = void (*)(const std::uint8_t* in, std::size_t lines, char* out);
// ExtractHexDigits and the decoding of the digits in one pass over text[0, n) (see
// armor_scan.inc); returns the number of digits of the block, base receives the bytes.
using ScanFn = std::size_t (*)(const char* text, std::size_t n, std::uint8_t* base);

void EncodeLinesScalar(const std::uint8_t* in, std::size_t lines, char* out);
std::size_t ScanScalar(const char* text, std::size_t n, std::uint8_t* base);
#if defined(__x86_64__) || defined(__i386__)
void EncodeLinesSse2(const std::uint8_t* in, std::size_t lines, char* out);
std::size_t ScanSse2(const char* text, std::size_t n, std::uint8_t* base);
void EncodeLinesAvx2(const std::uint8_t* in, std::size_t lines, char* out);
std::size_t ScanAvx2(const char* text, std::size_t n, std::uint8_t* base);
void EncodeLinesAvx512(const std::uint8_t* in, std::size_t lines, char* out);
std::size_t ScanAvx512(const char* text, std::size_t n, std::uint8_t* base);
#endif

bool ArmorPathAvailable(ArmorPath path);
ArmorPath SelectedArmorPath();  // what Auto resolves to on this machine

} // namespace zelmarin::detail
