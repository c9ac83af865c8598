#include "crypto/armor.h"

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

// Part 1.2 ExtractHexDigits, steps 1 to 3: the block lies in [start, end). Runs of characters
// that are neither '<' nor '>' are skipped 16 at a time; every other position is handled as
// the Part's scan handles it.
void FindBlock(const char* text, std::size_t n, std::size_t& start, std::size_t& end)
{
    start = 0;
    end = n;
    std::size_t i = 0;
    auto run = [&](std::size_t at, char c) {
        if (n - at < 8)
            return false;
        for (std::size_t k = 0; k < 8; ++k)
            if (text[at + k] != c)
                return false;
        return true;
    };
    while (i < n) {
#if defined(__SSE2__)
        const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>');
        while (i + 16 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
            const int m = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt)));
            if (m) {
                i += unsigned(__builtin_ctz(unsigned(m)));
                break;
            }
            i += 16;
        }
        if (i >= n)
            break;
#endif
        if (text[i] == '>' && run(i, '>')) {
            start = i + 8;
            i += 8;
        } else if (text[i] == '<' && run(i, '<')) {
            end = i;
            break;
        } else {
            ++i;
        }
    }
}

#if defined(__SSE2__)
// All 16 characters are '0'..'9' or 'A'..'F'.
inline bool AllDigits(__m128i v)
{
    const __m128i num = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    const __m128i let = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('F' + 1)));
    return _mm_movemask_epi8(_mm_or_si128(num, let)) == 0xFFFF;
}

// 16 digits -> 8 bytes in the low half of the result (digits known to be valid).
inline __m128i DigitsToBytes16(__m128i v)
{
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x40)), _mm_set1_epi8(9));
    const __m128i nib = _mm_add_epi8(_mm_and_si128(v, _mm_set1_epi8(0x0F)), letters);
    // 16-bit lanes: first digit in the low byte, second in the high byte.
    const __m128i pairs = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(nib, 4), _mm_set1_epi16(0x00F0)),
                                       _mm_srli_epi16(nib, 8));
    return pairs;
}

// 42 digits at in (a full armor line) -> 21 bytes at out; false when they are not all digits.
inline bool DecodeLine(const char* in, std::uint8_t* out)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 26));
    if (!AllDigits(a) || !AllDigits(b) || !AllDigits(c))
        return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(DigitsToBytes16(a), DigitsToBytes16(b)));
    const __m128i tail = DigitsToBytes16(c);  // digits 26..41 -> bytes 13..20
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 13), _mm_packus_epi16(tail, tail));
    return true;
}
#endif

// Part 1.2 ExtractHexDigits step 4 and Decode step 3 in one pass: the digits of
// text[start, end) decoded in pairs into out. Returns the number of digits found; an odd last
// digit is not stored. Whole lines of 42 digits go through the vector path.
std::size_t DecodeDigits(const char* text, std::size_t start, std::size_t end, std::uint8_t* out)
{
    std::size_t q = start, digits = 0;
    int pending = -1;  // high nibble waiting for its partner
    while (q < end) {
#if defined(__SSE2__)
        if (pending < 0) {
            bool any = false;
            while (end - q >= 42 && DecodeLine(text + q, out)) {
                out += 21;
                digits += 42;
                q += 42;
                any = true;
                if (q + 2 <= end && text[q] == '\r' && text[q + 1] == '\n')
                    q += 2;
                else if (q < end && text[q] == '\n')
                    q += 1;
            }
            if (any)
                continue;
        }
#endif
        // One character at a time up to and including the next non-digit, then try again.
        while (q < end) {
            const auto c = static_cast<unsigned char>(text[q++]);
            if (!kTables.isDigit[c])
                break;
            ++digits;
            if (pending < 0) {
                pending = kTables.highNibble[c];
            } else {
                *out++ = std::uint8_t(pending | kTables.nibble[c]);
                pending = -1;
            }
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
    std::size_t start = 0, end = 0;
    FindBlock(text.data(), n, start, end);
    if (start >= end)
        return {};
    // At most (end - start) / 2 bytes. Bytes are stored only in pairs of digits, so with
    // fewer than two digits nothing is written and the current Data() may serve as the target.
    const std::size_t bound = (end - start) / 2;
    std::unique_ptr<std::uint8_t[]> fresh;
    std::uint8_t* target = m_data.get();
    if (bound > m_capacity) {
        fresh.reset(new std::uint8_t[bound]);
        target = fresh.get();
    }
    const std::size_t digits = DecodeDigits(text.data(), start, end, target);
    if (digits < 2)
        return {};
    if (fresh) {
        m_data = std::move(fresh);
        m_capacity = bound;
    }
    m_size = digits / 2;
    return Data();
}

} // namespace zelmarin
