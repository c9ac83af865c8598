// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/text_charset.h"

#include "crypto/codepage.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace zelmarin {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool OneOf(const std::string& name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// ISO-8859-15 differs from ISO-8859-1 in eight places.
char32_t Latin9Char(unsigned char b)
{
    constexpr std::array<std::pair<unsigned char, char32_t>, 8> kChanged = {{
        {0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161}, {0xB4, 0x017D},
        {0xB8, 0x017E}, {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178},
    }};
    for (const auto& [byte, c] : kChanged)
        if (byte == b)
            return c;
    return b;
}

template <typename ByteToChar>
std::string ConvertSingleBytes(std::string_view bytes, ByteToChar toChar)
{
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes)
        AppendUtf8Char(out, toChar(static_cast<unsigned char>(ch)));
    return out;
}

} // namespace

Utf16Order Utf16OrderMark(std::string_view start)
{
    if (start.size() >= 2 && start[0] == '\xFF' && start[1] == '\xFE')
        return Utf16Order::LittleEndian;
    if (start.size() >= 2 && start[0] == '\xFE' && start[1] == '\xFF')
        return Utf16Order::BigEndian;
    return Utf16Order::None;
}

std::string CharsetToUtf8(std::string_view bytes, std::string_view charset)
{
    const std::string name = AsciiLower(charset);
    if (OneOf(name, {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1", "l1", "windows-1252",
                     "cp1252", "x-cp1252"}))
        return ConvertSingleBytes(bytes, Windows1252Char);
    if (OneOf(name, {"iso-8859-15", "iso8859-15", "iso_8859-15", "latin9", "latin-9"}))
        return ConvertSingleBytes(bytes, Latin9Char);
    if (OneOf(name, {"utf-16", "utf16", "utf-16le", "utf-16be"})) {
        const Utf16Order mark = Utf16OrderMark(bytes);
        const bool big = name == "utf-16be" || (name != "utf-16le" && mark != Utf16Order::LittleEndian);
        std::string out;
        Utf16Decoder decoder(big);
        decoder.Feed(bytes, out);
        decoder.Finish(out);
        return out;
    }
    return std::string(bytes);
}

void Utf16Decoder::Take(char32_t unit, std::string& out)
{
    const bool first = m_atStart;
    m_atStart = false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (m_highSurrogate)
            AppendUtf8Char(out, kReplacement);
        m_highSurrogate = unit;
        return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (m_highSurrogate)
            AppendUtf8Char(out, 0x10000 + ((m_highSurrogate - 0xD800) << 10) + (unit - 0xDC00));
        else
            AppendUtf8Char(out, kReplacement);
        m_highSurrogate = 0;
        return;
    }
    if (m_highSurrogate)
        AppendUtf8Char(out, kReplacement);
    m_highSurrogate = 0;
    if (!(first && unit == 0xFEFF))
        AppendUtf8Char(out, unit);
}

void Utf16Decoder::Feed(std::string_view piece, std::string& out)
{
    out.reserve(out.size() + piece.size() / 2 * 3);
    for (char ch : piece) {
        const auto b = static_cast<unsigned char>(ch);
        if (m_oddByte < 0) {
            m_oddByte = b;
            continue;
        }
        const auto first = static_cast<char32_t>(m_oddByte);
        m_oddByte = -1;
        Take(m_bigEndian ? (first << 8 | b) : (char32_t(b) << 8 | first), out);
    }
}

void Utf16Decoder::Finish(std::string& out)
{
    if (m_highSurrogate || m_oddByte >= 0)
        AppendUtf8Char(out, kReplacement);
    m_highSurrogate = 0;
    m_oddByte = -1;
}

} // namespace zelmarin
