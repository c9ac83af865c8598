// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Internal to the diagnosis: mending armored text. Trying a candidate deciphers and checks only
// its blocks, so a search over every lost, extra or changed digit stays quick.

#include "crypto/armor_lines.h"
#include "crypto/diagnosis.h"
#include "crypto/secret.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zelmarin::detail {

// The checksum is an XOR of (word XOR its index), so the part of a message outside a few
// blocks is summed once, and each candidate for those blocks costs only their own words.
class CandidateCheck {
public:
    CandidateCheck(std::span<const std::uint8_t> enciphered, std::span<const std::uint8_t> plain, TBlowfish& cipher);

    // The next candidates replace the bytes from begin (a block boundary) up to end, and make
    // the message newCount bytes long; a change of length always runs to the end.
    void Place(std::size_t begin, std::size_t end, std::size_t newCount);

    std::span<const std::uint8_t> Enciphered() const { return m_enciphered; }

    // window: the candidate's enciphered bytes from begin; deciphered in place. Whether the
    // message's checksum then matches.
    bool ChecksumMatches(std::span<std::uint8_t> window);

    // Whether the message with this deciphered window walks its records to exactly the seven
    // filler bytes; whole receives it.
    bool WalksClean(std::span<const std::uint8_t> window, SecretBytes& whole) const;

    // Whether a block the candidate changed (window: deciphered, from begin) is enciphered as
    // exactly one other block of the message is, in the window or outside it. The checksum is
    // an XOR, and the cipher gives equal blocks for equal plaintext: damage elsewhere that
    // turned a copy of the true block into the candidate's block cancels the candidate's own
    // change, so a wrong candidate passes. Such damage leaves one block like it (so a block that
    // the message truly holds twice is not mended either); a block that many others are like
    // is a run of equal data (zeros in a file), which one changed digit cannot make from
    // another block. Gives where, in the other block, the byte lies that the candidate changed.
    std::optional<std::size_t> RepeatsDamage(std::span<const std::uint8_t> window) const;

private:
    // XOR of (word XOR index) over the checksummed words that lie in bytes, which start at
    // offset base of a message of count bytes.
    static std::uint32_t IndexedWords(std::span<const std::uint8_t> bytes, std::size_t base, std::size_t count);

    std::span<const std::uint8_t> m_enciphered;
    std::span<const std::uint8_t> m_plain;
    TBlowfish& m_cipher;
    std::uint32_t m_checksum;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::size_t m_newCount = 0;
    std::uint32_t m_outside = 0;
};

// What a search for a mend found.
struct MendResult {
    std::optional<ArmorRepair> repair;   // the one candidate that mends the message
    std::optional<RefusedRepair> refused;  // the first candidate that passed but repeats damage
};

// A data line with one digit too few or too many (line.kept): each way of putting one back or
// taking one out.
MendResult RepairLine(std::string_view text, const ScannedArmor& scan, const ArmorLine& line, CandidateCheck& check);

// One digit changed anywhere in the first `bytes` bytes: each of its 15 other values, one block
// deciphered each.
MendResult RepairChangedDigit(std::string_view text, const ScannedArmor& scan, CandidateCheck& check,
                              std::size_t bytes);

} // namespace zelmarin::detail
