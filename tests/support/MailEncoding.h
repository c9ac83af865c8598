// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelmarin::test {

// Base64 as mail programs write it: lines of 76 digits, CR LF after each.
inline std::string Base64Lines(std::string_view bytes)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out, line;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Up to three bytes are packed into 24 bits, and missing bytes count as zero.
        std::uint32_t v = std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            v |= std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 2]);
        const std::size_t taken = bytes.size() - i < 3 ? bytes.size() - i : 3;
        // Writes taken + 1 digits, then pads with '='; one byte 0x4D gives 19 and 16, so "TQ==".
        for (std::size_t k = 0; k < 4; ++k)
            line += k <= taken ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
        // A line grows by four digits per group, so it reaches exactly 76 after 19 groups.
        if (line.size() == 76) {
            out += line + "\r\n";
            line.clear();
        }
    }
    // The last line also gets CR LF even when empty, so empty input yields just CR LF.
    return out + line + "\r\n";
}

} // namespace zelmarin::test
