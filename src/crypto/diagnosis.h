// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "crypto/secret.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelmarin {

class TBlowfish;

// Why a message's checksum did not match, worked out from how it arrived. The armor has fixed
// 42-digit lines and the cipher works block by block, so a lost or added digit damages only
// its own line, a wrong password damages everything, and a cut message has no footer.
enum class DiagnosisKind {
    None,               // the message is whole: nothing to diagnose
    WrongPassword,      // arrived whole, but does not decrypt to the start of a message
    CutShort,           // begins like a message, but its end is missing
    DamagedLine,        // one or more data lines hold the wrong number of digits
    DamagedNotLocated,  // lines look whole and the start is right, yet the check fails
    NotAMessage,        // too few bytes for any message (a year or a word in capitals)
};

// A data line as it arrived: its line number in the whole text (from 1, as an e-mail program
// or editor shows it) and the digits it holds.
struct DamagedLine {
    std::size_t line = 0;
    std::size_t digits = 0;
    bool last = false;  // the last data line, which may hold any even number up to 42
};

struct ArmorRepair {
    enum class Fault { DigitMissing, DigitExtra, DigitChanged };
    Fault fault = Fault::DigitMissing;
    std::size_t line = 0;      // line number in the whole text, from 1
    std::size_t position = 0;  // which digit of the line, from 1: where the lost one belongs, or
                               // where the extra or changed one stands
    char digit = '0';          // the digit put back, taken out, or now in place
    char was = '0';            // DigitChanged: the digit that arrived
    SecretBytes container;     // the deciphered message, whole again
};

// A way of mending the message that makes its check pass but was not taken: the block it gives
// is in the message once more, and a digit changed there as well would let a wrong mend pass.
struct RefusedRepair {
    ArmorRepair mend;               // its container is left empty
    std::size_t repeatedLine = 0;   // the line of the other block, from 1
};

struct Diagnosis {
    DiagnosisKind kind = DiagnosisKind::None;
    bool encryptedFile = false;              // words it as "the file" rather than "the message"
    std::vector<DamagedLine> damagedLines;   // DamagedLine: the lines found, in order (the first hundred)
    std::size_t damagedLineCount = 0;        // how many there are in all
    std::optional<ArmorRepair> repair;       // set when exactly one way of mending it was found
    std::optional<RefusedRepair> refused;    // set when the one way of mending it found was not safe
    bool mendSkipped = false;                // one damaged line, in a text too large to hold for a mend
};

// Whether deciphered container bytes begin like a message: a text record whose first bytes
// read as text, or a file record with a sensible name and size, followed by a sensible next
// record when it fits. Random bytes (a wrong password) pass about once in twenty thousand.
bool BeginsLikeMessage(std::span<const std::uint8_t> container);

// Diagnoses armored text whose checksum failed: the whole text as it arrived (quoting marks
// and all) and the cipher keyed with the password that was tried. Tries to mend one line
// with one digit too few or too many, and one changed digit in a message of at most
// kChangedDigitSearchBytes (or in its first blocks, where a change hides the start). A text
// of more than kMendedTextBytes is diagnosed as ArmorDiagnosisStream does, without a mend.
Diagnosis DiagnoseArmor(std::string_view text, TBlowfish& cipher);

// The largest armored text searched for a mend. The search holds the message whole: the text,
// its bytes and their deciphered copy, about 3.3 times the text's size (220 MB here).
inline constexpr std::size_t kMendedTextBytes = std::size_t(64) << 20;

// Diagnoses a deciphered encrypted file whose checksum failed (wrong password, cut short, or
// damaged; a file has no lines to locate damage by).
Diagnosis DiagnoseEncryptedFile(std::span<const std::uint8_t> deciphered);

// The largest container searched for one changed digit anywhere: about two million candidates,
// well under a second, and few enough that a false match stays improbable.
inline constexpr std::size_t kChangedDigitSearchBytes = 64 * 1024;

// The way every front end goes once a message is deciphered: one whose check passed is taken
// as it is; one whose check failed is diagnosed (diagnose may give none: the input could not be
// read again) and taken mended when the diagnosis found its one mend; otherwise it failed, and
// the diagnosis, when there is one, says why (DiagnosisText).
struct CheckedMessage {
    enum class Outcome { Passed, Mended, Failed };
    Outcome outcome = Outcome::Passed;
    std::optional<Diagnosis> diagnosis;  // Mended: its repair holds the container to take
};
CheckedMessage CheckDiagnoseMend(bool checksumOk, const std::function<std::optional<Diagnosis>()>& diagnose);

// Plain words for the user: what is wrong ("the password is probably wrong: ..."), and what
// a repair did ("line 12 had a digit missing: ...").
std::string DiagnosisText(const Diagnosis& diagnosis);
std::string RepairText(const ArmorRepair& repair);

} // namespace zelmarin
