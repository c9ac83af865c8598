#pragma once

#include "crypto/secret.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zelmarin {
class TBlowfish;
}

namespace zelmarin::cli {

struct MismatchDiagnosis {
    // "zelmarin-cli: Diagnosis: ...", to follow the mismatch message (empty after a repair).
    std::string line;
    // The deciphered message, mended; its "Repaired: " line has been printed.
    std::optional<SecretBytes> repaired;
};

// After a failed check, works out why from the input as it arrived: the armored text, or the
// encrypted file's bytes once deciphered; cipher is keyed with the password that was tried.
MismatchDiagnosis diagnoseMismatch(std::span<const std::uint8_t> input, bool encryptedFile, TBlowfish& cipher);

} // namespace zelmarin::cli
