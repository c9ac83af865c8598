/*
 * Turns a failed check into either a mended message, announced on standard error at once, or a
 * diagnosis line left for the caller to print, picking the encrypted-file or armored-text analysis
 * by the input's kind.
 */
#include "cli/Diagnosis.h"

#include "crypto/diagnosis.h"

#include <cstdio>
#include <string_view>

namespace zelmarin::cli {

MismatchDiagnosis diagnoseMismatch(std::span<const std::uint8_t> input, bool encryptedFile, TBlowfish& cipher)
{
    // Armored input is viewed as text in place; only that analysis uses the cipher.
    Diagnosis diagnosis = encryptedFile
        ? DiagnoseEncryptedFile(input)
        : DiagnoseArmor(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()), cipher);
    MismatchDiagnosis result;
    if (diagnosis.repair) {
        std::fprintf(stderr, "zelmarin-cli: Repaired: %s\n", RepairText(*diagnosis.repair).c_str());
        // Only the repaired branch fills this, so line stays empty.
        result.repaired = std::move(diagnosis.repair->container);
    } else {
        result.line = "zelmarin-cli: Diagnosis: " + DiagnosisText(diagnosis);
    }
    return result;
}

} // namespace zelmarin::cli
