// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/codepage.h"

#include <array>
#include <cstdint>
#include <optional>

namespace zelmarin {

namespace {

// Windows-1252 bytes 0x80..0x9F. The five bytes that Windows-1252 leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the C1 control of the same value, so that decoding is total and
// encoding gives the same byte back.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

char32_t Cp1252ToUnicode(unsigned char b)
{
    return (b >= 0x80 && b <= 0x9F) ? kHigh[b - 0x80] : char32_t(b);
}

std::optional<unsigned char> UnicodeToCp1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<unsigned char>(c);
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == c)
            return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

// Decodes one UTF-8 sequence at s[i]; strict (no overlong forms, no surrogates, at most
// U+10FFFF). Returns the code point and advances i, or nullopt for an invalid sequence.
std::optional<char32_t> NextUtf8(std::string_view s, std::size_t& i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len;
    char32_t c;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return std::nullopt;
    }
    if (s.size() - i < std::size_t(len))
        return std::nullopt;
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return std::nullopt;
    i += len;
    return c;
}

// Valid UTF-8 that holds at least one byte of 0x80 or more: such bytes are read back as UTF-8.
bool ReadsAsUtf8(std::string_view s)
{
    bool high = false;
    for (std::size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) >= 0x80)
            high = true;
        if (!NextUtf8(s, i))
            return false;
    }
    return high;
}

template <typename Bytes>
void Append(Bytes& out, char ch)
{
    out.push_back(static_cast<typename Bytes::value_type>(ch));
}

template <typename Bytes>
void AppendUtf8(Bytes& out, char32_t c)
{
    if (c < 0x80) {
        Append(out, char(c));
    } else if (c < 0x800) {
        Append(out, char(0xC0 | (c >> 6)));
        Append(out, char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        Append(out, char(0xE0 | (c >> 12)));
        Append(out, char(0x80 | ((c >> 6) & 0x3F)));
        Append(out, char(0x80 | (c & 0x3F)));
    } else {
        Append(out, char(0xF0 | (c >> 18)));
        Append(out, char(0x80 | ((c >> 12) & 0x3F)));
        Append(out, char(0x80 | ((c >> 6) & 0x3F)));
        Append(out, char(0x80 | (c & 0x3F)));
    }
}

} // namespace

namespace {

std::string_view View(const std::string& s) { return s; }
std::string_view View(const SecretBytes& s) { return AsText(s); }

// One conversion for plain and secret text alike; the secret kind leaves no copy behind.
template <typename Bytes>
Bytes ConvertToWire(std::string_view utf8)
{
    Bytes cp1252;
    cp1252.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = NextUtf8(utf8, i);
        if (!c)
            return Bytes(utf8.begin(), utf8.end());  // not UTF-8 at all: the bytes go as they are
        const auto b = UnicodeToCp1252(*c);
        if (!b)
            return Bytes(utf8.begin(), utf8.end());  // a character Windows-1252 lacks: UTF-8
        cp1252.push_back(static_cast<typename Bytes::value_type>(*b));
    }
    // Windows-1252 bytes that happen to form valid UTF-8 with a high byte would be read back
    // as UTF-8 (as another text); such a text travels as UTF-8 so that it comes back unchanged.
    if (ReadsAsUtf8(View(cp1252)))
        return Bytes(utf8.begin(), utf8.end());
    return cp1252;
}

} // namespace

std::string ToWireBytes(std::string_view utf8)
{
    return ConvertToWire<std::string>(utf8);
}

SecretBytes ToWireBytes(std::span<const std::uint8_t> utf8)
{
    return ConvertToWire<SecretBytes>(AsText(utf8));
}

namespace {

template <typename Bytes>
Bytes ConvertFromWire(std::string_view bytes)
{
    if (ReadsAsUtf8(bytes))
        return Bytes(bytes.begin(), bytes.end());
    Bytes out;
    out.reserve(bytes.size());
    for (char ch : bytes)
        AppendUtf8(out, Cp1252ToUnicode(static_cast<unsigned char>(ch)));
    return out;
}

template <typename Bytes>
Bytes ConvertToCrLf(std::string_view text)
{
    Bytes out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            Append(out, '\r');
        Append(out, text[i]);
    }
    return out;
}

template <typename Bytes>
Bytes ConvertFromCrLf(std::string_view text)
{
    Bytes out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        Append(out, text[i]);
    }
    return out;
}

} // namespace

std::string FromWireBytes(std::string_view bytes) { return ConvertFromWire<std::string>(bytes); }
SecretBytes FromWireBytes(std::span<const std::uint8_t> bytes) { return ConvertFromWire<SecretBytes>(AsText(bytes)); }
std::string ToCrLf(std::string_view text) { return ConvertToCrLf<std::string>(text); }
SecretBytes ToCrLf(std::span<const std::uint8_t> text) { return ConvertToCrLf<SecretBytes>(AsText(text)); }
std::string FromCrLf(std::string_view text) { return ConvertFromCrLf<std::string>(text); }
SecretBytes FromCrLf(std::span<const std::uint8_t> text) { return ConvertFromCrLf<SecretBytes>(AsText(text)); }

char32_t Windows1252Char(unsigned char byte)
{
    return Cp1252ToUnicode(byte);
}

void AppendUtf8Char(std::string& out, char32_t c)
{
    AppendUtf8(out, c);
}

std::optional<char32_t> Utf8CharAt(std::string_view s, std::size_t& i)
{
    return NextUtf8(s, i);
}

} // namespace zelmarin
