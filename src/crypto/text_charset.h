// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace zelmarin {

// ASCII letters made lower case; every other byte stays (names in mail are ASCII, and the
// user's locale has no say in them).
inline std::string AsciiLower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The value of a hexadecimal digit of either case, or -1.
inline int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
        return (c | 0x20) - 'a' + 10;
    return -1;
}

// The text in the named character set (any case; the usual other names such as "latin1" or
// "cp1252" too) as UTF-8. us-ascii and utf-8 stay as they are; iso-8859-1 is read as
// windows-1252, a superset that mail programs often send under its name; iso-8859-15 and
// utf-16 (-le, -be; plain utf-16 by its byte-order mark, else big-endian) are converted. Any
// other set passes byte for byte. At most three bytes come out for every byte that goes in.
std::string CharsetToUtf8(std::string_view bytes, std::string_view charset);

// The byte order that a UTF-16 byte-order mark at the start of a text declares.
enum class Utf16Order { None, LittleEndian, BigEndian };
Utf16Order Utf16OrderMark(std::string_view start);

// UTF-16 that arrives in pieces, to UTF-8. A byte-order mark at the start is dropped;
// unpaired surrogates become U+FFFD.
class Utf16Decoder {
public:
    explicit Utf16Decoder(bool bigEndian) : m_bigEndian(bigEndian) {}

    // Appends the UTF-8 of the piece to out. A last odd byte or a high surrogate waits for
    // the next piece.
    void Feed(std::string_view piece, std::string& out);
    // The end of the text: whatever still waits becomes U+FFFD.
    void Finish(std::string& out);

private:
    void Take(char32_t unit, std::string& out);

    bool m_bigEndian;
    bool m_atStart = true;
    int m_oddByte = -1;
    char32_t m_highSurrogate = 0;
};

} // namespace zelmarin
