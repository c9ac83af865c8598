// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Internal to the diagnosis: what it is judged on, gathered either from the whole message
// (DiagnoseArmor, which may also mend it) or from pieces (the diagnosis streams, which hold
// only a few bytes of the message), so that both come to the same verdict.

#include "crypto/armor_lines.h"
#include "crypto/container.h"
#include "crypto/diagnosis.h"
#include "crypto/repair.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zelmarin::detail {

// Deciphered bytes BeginsLikeMessage may read from the start of a record: its tag, a name
// of up to 1024 bytes and its zero, and a file's size.
inline constexpr std::size_t kRecordStartBytes = 1040;

// Where the second record starts when the first is a file whose size is within these first
// bytes; 0 when BeginsLikeMessage needs no bytes past them.
std::size_t SecondRecordAt(std::span<const std::uint8_t> start);

// The two stretches of a deciphered message that BeginsLikeMessage reads: its first bytes and
// those at SecondRecordAt, for a message (or the part before its damage) of size() bytes.
class MessageStart {
public:
    void Put(std::size_t at, std::span<const std::uint8_t> bytes);  // keeps what is in either stretch
    bool BeginsLike(std::size_t count) const;

private:
    std::array<std::uint8_t, kRecordStartBytes> m_first{};
    std::array<std::uint8_t, kRecordStartBytes> m_second{};
    std::size_t m_secondAt = 0;  // 0: not known yet, or not needed
};

// What DiagnoseArmor judges armored text on.
struct ArmorFacts {
    bool banner = false;
    bool footer = false;
    std::size_t count = 0;  // enciphered bytes, each data line at 21 times its index
    std::vector<DamagedLine> damaged;
    std::size_t damagedCount = 0;
    bool plausible = false;             // the message begins like one
    bool plausibleBeforeDamage = false; // so does the part before its first damaged line
    UnpackResult walk;                  // of the whole message (records left out)
};

// The lines that hold the wrong number of digits, and where the part before the first ends.
// Returns that part's size in bytes.
std::size_t NoteDamagedLines(ArmorFacts& facts, const std::vector<ArmorLine>& irregular, std::size_t irregularCount,
                             const ArmorLine& last);

// The searches for a mend, over a message held whole.
class Mending {
public:
    virtual ~Mending() = default;
    virtual MendResult Line() = 0;                          // the one damaged line
    virtual MendResult ChangedDigit(std::size_t bytes) = 0; // one digit in the first bytes
};

// The verdict; without mending (nullptr), no mend is searched for.
Diagnosis JudgeArmor(const ArmorFacts& facts, Mending* mending);
Diagnosis JudgeEncryptedFile(std::size_t count, bool plausible, const UnpackResult& walk);

// DiagnoseArmor over the whole text, with or without the searches for a mend.
Diagnosis DiagnoseArmorWhole(std::string_view text, TBlowfish& cipher, bool mend);

} // namespace zelmarin::detail
