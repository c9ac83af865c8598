#include "crypto/armor.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelmarin {

namespace {

constexpr std::size_t kBytesPerLine = 21;
constexpr char kDigits[] = "0123456789ABCDEF";

struct NibbleTables {
    std::array<std::uint8_t, 256> nibble{};      // '0'..'9' -> 0..9, 'A'..'F' -> 10..15, else 0
    std::array<std::uint8_t, 256> highNibble{};  // nibble * 16
    std::array<bool, 256> isDigit{};             // the characters ExtractHexDigits keeps
    std::array<char, 512> hexPair{};             // byte -> its two digits
};

constexpr NibbleTables MakeTables()
{
    NibbleTables t;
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
        t.hexPair[2 * c] = kDigits[c >> 4];
        t.hexPair[2 * c + 1] = kDigits[c & 15];
    }
    return t;
}

constexpr NibbleTables kTables = MakeTables();

// ---- Encode ----------------------------------------------------------------------------

#if defined(__SSE2__)
inline __m128i NibblesToDigits(__m128i n)
{
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(n, _mm_set1_epi8(9)), _mm_set1_epi8(7));
    return _mm_add_epi8(_mm_add_epi8(n, _mm_set1_epi8('0')), letters);
}

// 16 bytes -> 32 digits.
inline void Hex16(const std::uint8_t* in, char* out)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i mask = _mm_set1_epi8(0x0F);
    const __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), mask);
    const __m128i lo = _mm_and_si128(v, mask);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), NibblesToDigits(_mm_unpacklo_epi8(hi, lo)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), NibblesToDigits(_mm_unpackhi_epi8(hi, lo)));
}
#endif

// One full line: 21 bytes -> 42 digits.
inline void HexLine(const std::uint8_t* in, char* out)
{
#if defined(__SSE2__)
    Hex16(in, out);          // bytes 0..15 -> digits 0..31
    Hex16(in + 5, out + 10); // bytes 5..20 -> digits 10..41 (overlap writes the same digits)
#else
    for (std::size_t i = 0; i < kBytesPerLine; ++i)
        std::memcpy(out + 2 * i, &kTables.hexPair[2 * in[i]], 2);
#endif
}

// ---- Decode ----------------------------------------------------------------------------

#if defined(__SSE2__)
// 0xFF in each lane whose character is '0'..'9' or 'A'..'F'.
inline __m128i DigitMask(__m128i v)
{
    const __m128i num = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    const __m128i let = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('F' + 1)));
    return _mm_or_si128(num, let);
}

// 16 digits -> 8 bytes, as the low byte of each 16-bit lane (digits known to be valid).
inline __m128i DigitsToBytes16(__m128i v)
{
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x40)), _mm_set1_epi8(9));
    const __m128i nib = _mm_add_epi8(_mm_and_si128(v, _mm_set1_epi8(0x0F)), letters);
    // 16-bit lanes: first digit in the low byte, second in the high byte.
    return _mm_or_si128(_mm_and_si128(_mm_slli_epi16(nib, 4), _mm_set1_epi16(0x00F0)), _mm_srli_epi16(nib, 8));
}

// 42 digits at in (a full armor line) -> 21 bytes at out; false (nothing written) when they
// are not all digits.
inline bool DecodeLine(const char* in, std::uint8_t* out)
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
#endif

bool RunOf8(const char* text, std::size_t n, std::size_t at, char c)
{
    if (n - at < 8)
        return false;
    for (std::size_t k = 0; k < 8; ++k)
        if (text[at + k] != c)
            return false;
    return true;
}

// Part 1.2 ExtractHexDigits and Decode step 3 in one pass over text[0, n): the scan for the
// banner runs and the decoding of the digits go together. Digits are decoded from the start
// of the text; each run of eight '>' (the Part's start) throws away what was decoded so far,
// and the first run of eight '<' (the Part's end) stops the pass. A whole line of 42 digits
// holds neither '<' nor '>', so the vector path may take it at once; every other position is
// looked at one character at a time, exactly as the Part's scan looks at it.
// Returns the number of digits of the block; out receives floor(digits / 2) bytes (the space
// before that may be written to as well, out must hold n / 2 bytes).
std::size_t ScanAndDecode(const char* text, std::size_t n, std::uint8_t* const base)
{
    std::uint8_t* out = base;
    std::size_t q = 0, digits = 0;
    int pending = -1;  // high nibble waiting for its partner
    while (q < n) {
#if defined(__SSE2__)
        if (pending < 0 && n - q >= 42 && DecodeLine(text + q, out)) {
            out += 21;
            digits += 42;
            q += 42;
            if (n - q >= 2 && text[q] == '\r' && text[q + 1] == '\n')
                q += 2;
            else if (q < n && text[q] == '\n')
                q += 1;
            continue;
        }
#endif
        const char c = text[q];
        const auto u = static_cast<unsigned char>(c);
        if (kTables.isDigit[u]) {
            ++digits;
            if (pending < 0) {
                pending = kTables.highNibble[u];
            } else {
                *out++ = std::uint8_t(pending | kTables.nibble[u]);
                pending = -1;
            }
            ++q;
        } else if (c == '>' && RunOf8(text, n, q, '>')) {
            q += 8;
            out = base;
            digits = 0;
            pending = -1;
        } else if (c == '<' && RunOf8(text, n, q, '<')) {
            break;
        } else {
            ++q;
        }
    }
    return digits;
}

} // namespace

TArmorBuffer::TArmorBuffer() : m_data(new std::uint8_t[1]{0}), m_size(1), m_capacity(1) {}

std::size_t TArmorBuffer::EncodedLength(std::size_t count)
{
    std::size_t n = kHeader.size() + kFooter.size();
    if (count > 0)
        n += 2 * count + 2 * ((count - 1) / kBytesPerLine);
    return n;
}

std::size_t TArmorBuffer::EncodeTo(std::span<const std::uint8_t> bytes, char* out)
{
    char* o = out;
    std::memcpy(o, kHeader.data(), kHeader.size());
    o += kHeader.size();
    const std::uint8_t* in = bytes.data();
    std::size_t left = bytes.size();
    // Every line but the last holds 21 bytes and is followed by CR LF.
    while (left > kBytesPerLine) {
        HexLine(in, o);
        o[42] = '\r';
        o[43] = '\n';
        o += 44;
        in += kBytesPerLine;
        left -= kBytesPerLine;
    }
    for (std::size_t i = 0; i < left; ++i, o += 2)
        std::memcpy(o, &kTables.hexPair[2 * in[i]], 2);
    std::memcpy(o, kFooter.data(), kFooter.size());
    o += kFooter.size();
    return std::size_t(o - out);
}

std::string TArmorBuffer::Encode(std::span<const std::uint8_t> bytes)
{
    std::string out(EncodedLength(bytes.size()), '\0');
    EncodeTo(bytes, out.data());
    return out;
}

std::span<std::uint8_t> TArmorBuffer::Decode(std::string_view text)
{
    // The text ends at its first zero character.
    const void* zero = text.empty() ? nullptr : std::memchr(text.data(), 0, text.size());
    const std::size_t n = zero ? std::size_t(static_cast<const char*>(zero) - text.data()) : text.size();
    // Decoded into the spare buffer, which becomes Data() only when at least two digits are
    // found; otherwise Data() keeps what it held. The spare is kept for the next decode.
    const std::size_t bound = n / 2;
    if (bound > m_spareCapacity || !m_spare) {
        m_spare.reset();
        m_spare.reset(new std::uint8_t[std::max<std::size_t>(bound, 1)]);
        m_spareCapacity = std::max<std::size_t>(bound, 1);
    }
    const std::size_t digits = ScanAndDecode(text.data(), n, m_spare.get());
    if (digits < 2)
        return {};
    std::swap(m_data, m_spare);
    std::swap(m_capacity, m_spareCapacity);
    m_size = digits / 2;
    return Data();
}

} // namespace zelmarin
