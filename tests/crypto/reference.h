#pragma once

// Plain, obviously-correct readings of the cipher's buffer loop and of the armor decoder, one
// step at a time. The tests and the fuzzers compare every fast path with these.

#include "crypto/blowfish.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelmarin::reference {

// Every whole 8-byte block through EncryptBlock / DecryptBlock, little-endian halves.
inline std::vector<std::uint8_t> OneByOne(const TBlowfish& bf, std::vector<std::uint8_t> data, bool decrypt)
{
    for (std::size_t k = 0; k + 8 <= data.size(); k += 8) {
        std::uint32_t l = 0, r = 0;
        for (int i = 3; i >= 0; --i) {
            l = (l << 8) | data[k + i];
            r = (r << 8) | data[k + 4 + i];
        }
        decrypt ? bf.DecryptBlock(l, r) : bf.EncryptBlock(l, r);
        for (int i = 0; i < 4; ++i) {
            data[k + i] = std::uint8_t(l >> (8 * i));
            data[k + 4 + i] = std::uint8_t(r >> (8 * i));
        }
    }
    return data;
}

// ExtractHexDigits and Decode, character by character. False when fewer than two digits.
inline bool ReferenceDecode(std::string_view text, std::vector<std::uint8_t>& out)
{
    std::string buf(text.substr(0, text.find('\0')));
    const std::size_t n = buf.size();
    std::size_t start = 0, end = n, i = 0;
    auto allOf = [&](std::size_t at, char c) {
        if (n - at < 8) return false;
        for (std::size_t k = 0; k < 8; ++k)
            if (buf[at + k] != c) return false;
        return true;
    };
    while (i < n) {
        if (buf[i] == '>' && allOf(i, '>')) { start = i + 8; i += 8; }
        else if (buf[i] == '<' && allOf(i, '<')) { end = i; break; }
        else ++i;
    }
    std::string digits;
    for (std::size_t k = start; k < end; ++k)
        if ((buf[k] >= '0' && buf[k] <= '9') || (buf[k] >= 'A' && buf[k] <= 'F'))
            digits += buf[k];
    if (digits.size() < 2) return false;
    auto v = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    out.clear();
    for (std::size_t k = 0; k + 1 < digits.size(); k += 2)
        out.push_back(std::uint8_t(v(digits[k]) * 16 + v(digits[k + 1])));
    return true;
}

// The container's checksum one word at a time, as the format describes it: the XOR of the
// little-endian 32-bit words, each XORed with its index; a trailing part word is left out.
inline std::uint32_t ContainerChecksumPlain(std::span<const std::uint8_t> bytes)
{
    std::uint32_t c = 0;
    for (std::size_t k = 0; k < bytes.size() / 4; ++k) {
        const std::uint8_t* w = bytes.data() + 4 * k;
        c ^= (std::uint32_t(w[0]) | std::uint32_t(w[1]) << 8 | std::uint32_t(w[2]) << 16 | std::uint32_t(w[3]) << 24)
             ^ std::uint32_t(k);
    }
    return c;
}

} // namespace zelmarin::reference
