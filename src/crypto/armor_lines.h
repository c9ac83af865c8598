// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Internal to the diagnosis: where the armored block and its lines are, read the way a person
// counts them, so that damage is named by the line an editor or mail program shows.

#include "crypto/armor_kernels.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelmarin::detail {

inline constexpr std::uint8_t kNotDigit = 0xFF;

// A digit's value, or kNotDigit for any other character.
inline std::uint8_t DigitValue(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return kArmorTables.isDigit[u] ? kArmorTables.nibble[u] : kNotDigit;
}

inline bool ReadsAsText(std::uint8_t b)
{
    return b >= 0x20 ? b != 0x7F : (b == '\t' || b == '\n' || b == '\r');
}

struct Block {
    std::size_t from = 0;
    std::size_t to = 0;
    bool banner = false;
    bool footer = false;
};

// Digits kept of a data line that is not whole: enough to mend one digit too many.
inline constexpr std::size_t kKeptDigits = 64;
// Damaged lines listed by name; beyond that only counted (a re-wrapped text has thousands).
inline constexpr std::size_t kListedLines = 100;

struct ArmorLine {
    std::size_t index = 0;   // among the data lines (those holding digits), from 0
    std::size_t number = 0;  // in the whole text, from 1
    std::size_t digits = 0;
    std::string kept;        // its digits, when there are at most kKeptDigits
};

struct ScannedArmor {
    Block block;
    // Each data line's bytes at 21 times its index, whatever its neighbours hold: a lost digit
    // then garbles its own line only, where Decode would shift everything after it.
    std::vector<std::uint8_t> enciphered;
    std::vector<ArmorLine> irregular;  // data lines but the last whose digit count is not 42 (listed ones)
    std::size_t irregularCount = 0;
    ArmorLine last;
    std::size_t dataLines = 0;
};

// The block Decode takes, and each data line in it: its number, its digit count, and its bytes
// at its own place.
ScannedArmor ScanArmor(std::string_view text);

// The line number in the whole text (from 1) of the data line with this index (from 0).
std::size_t LineNumberOfDataLine(std::string_view text, const Block& block, std::size_t index);

} // namespace zelmarin::detail
