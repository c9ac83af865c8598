#include "crypto/armor.h"

#include <array>
#include <cstring>

namespace zelmarin {

namespace {

constexpr std::size_t kBytesPerLine = 21;
constexpr char kDigits[] = "0123456789ABCDEF";

struct NibbleTables {
    std::array<std::uint8_t, 256> nibble{};      // '0'..'9' -> 0..9, 'A'..'F' -> 10..15, else 0
    std::array<std::uint8_t, 256> highNibble{};  // nibble * 16
    std::array<bool, 256> isDigit{};             // the characters ExtractHexDigits keeps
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
    for (int c = 0; c < 256; ++c)
        t.highNibble[c] = std::uint8_t(t.nibble[c] << 4);
    return t;
}

constexpr NibbleTables kTables = MakeTables();

// Keeps, at the front of text[0..n), the hexadecimal digits of the armored block, and
// returns how many were kept (ExtractHexDigits of Part 1.2, without the terminating zero).
std::size_t ExtractHexDigits(char* text, std::size_t n)
{
    std::size_t start = 0, end = n, i = 0;
    auto run = [&](std::size_t at, char c) {
        if (n - at < 8)
            return false;
        for (std::size_t k = 0; k < 8; ++k)
            if (text[at + k] != c)
                return false;
        return true;
    };
    while (i < n) {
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
    std::size_t kept = 0;
    for (std::size_t k = start; k < end; ++k) {
        const char c = text[k];
        if (kTables.isDigit[static_cast<unsigned char>(c)])
            text[kept++] = c;
    }
    return kept;
}

} // namespace

TArmorBuffer::TArmorBuffer() : m_data(1, 0) {}

std::size_t TArmorBuffer::EncodedLength(std::size_t count)
{
    std::size_t n = kHeader.size() + kFooter.size();
    if (count > 0)
        n += 2 * count + 2 * ((count - 1) / kBytesPerLine);
    return n;
}

std::string TArmorBuffer::Encode(std::span<const std::uint8_t> bytes)
{
    std::string out(EncodedLength(bytes.size()), '\0');
    char* o = out.data();
    std::memcpy(o, kHeader.data(), kHeader.size());
    o += kHeader.size();
    std::size_t onLine = 0;
    for (std::uint8_t b : bytes) {
        if (onLine > 20) {
            *o++ = '\r';
            *o++ = '\n';
            onLine = 0;
        }
        ++onLine;
        *o++ = kDigits[b >> 4];
        *o++ = kDigits[b & 0x0F];
    }
    std::memcpy(o, kFooter.data(), kFooter.size());
    return out;
}

std::span<std::uint8_t> TArmorBuffer::Decode(std::string_view text)
{
    // The copy ends at the first zero character of the text.
    const std::size_t n = std::min(text.size(), text.find('\0'));
    std::string work(text.substr(0, n));
    const std::size_t k = ExtractHexDigits(work.data(), n);
    if (k < 2)
        return {};
    const std::size_t m = k / 2;
    std::vector<std::uint8_t> data(m);
    const unsigned char* d = reinterpret_cast<const unsigned char*>(work.data());
    for (std::size_t i = 0; i < m; ++i)
        data[i] = std::uint8_t(kTables.highNibble[d[2 * i]] | kTables.nibble[d[2 * i + 1]]);
    m_data = std::move(data);
    return m_data;
}

} // namespace zelmarin
