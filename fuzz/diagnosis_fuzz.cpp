// SPDX-License-Identifier: GPL-3.0-or-later
// Diagnosing arbitrary text or file bytes never reads out of bounds, and a repair always gives
// a message that passes its check. A real message with one digit lost, added or changed at a
// place the input chooses is mended to exactly itself or not at all: never to another message.
#include "driver.h"

#include "crypto/armor.h"
#include "crypto/blowfish.h"
#include "crypto/container.h"
#include "PackContainer.h"
#include "crypto/diagnosis.h"
#include "crypto/diagnosis_facts.h"
#include "crypto/diagnosis_stream.h"
#include "reference.h"

#include <string>
#include <string_view>
#include <vector>

namespace zelmarin::fuzz {

namespace {

TBlowfish& Cipher()
{
    static const auto cipher = reference::Keyed("fuzz");
    return *cipher;
}

void MendOneDigit(std::span<const std::uint8_t> data)
{
    // The first three bytes choose the damage; the rest is the message's text.
    if (data.size() < 4)
        return;
    const std::size_t where = std::size_t(data[0]) << 8 | data[1];
    const std::uint8_t how = data[2];
    std::vector<std::uint8_t> text(data.begin() + 3, data.end());
    for (auto& b : text)
        b = b == 0 ? 1 : b;
    const std::vector<std::uint8_t> container = PackContainer(text, {});
    std::vector<std::uint8_t> enciphered = container;
    Cipher().EncryptBuffer(enciphered);
    std::string armor = TArmorBuffer::Encode(enciphered);
    const std::size_t first = TArmorBuffer::kHeader.size();
    const std::size_t digits = armor.size() - first - TArmorBuffer::kFooter.size();
    std::size_t at = first + where % digits;
    while (at > first && (armor[at] == '\r' || armor[at] == '\n'))
        --at;
    switch (how % 3) {
    case 0: armor.erase(at, 1); break;
    case 1: armor.insert(at, 1, "0123456789ABCDEF"[how / 3 % 16]); break;
    default: armor[at] = armor[at] == 'F' ? '0' : 'F'; break;
    }
    const Diagnosis d = DiagnoseArmor(armor, Cipher());
    if (d.repair)
        FUZZ_CHECK(d.repair->container == SecretBytes(container.begin(), container.end()));
}

// What a diagnosis tells the user, all of it but the mend.
std::string Told(const Diagnosis& d)
{
    std::string told = std::to_string(int(d.kind)) + " " + std::to_string(d.damagedLineCount) + " ";
    for (const DamagedLine& line : d.damagedLines)
        told += std::to_string(line.line) + ":" + std::to_string(line.digits) + (line.last ? "L " : " ");
    return told + DiagnosisText(d);
}

// The diagnosis in pieces (their size chosen by the first byte) tells what the whole text's does
// without the searches for a mend; so does the encrypted file's.
void InPieces(std::span<const std::uint8_t> data)
{
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    const std::size_t piece = data.empty() ? 1 : data[0] % 64 + 1;
    ArmorDiagnosisStream armor(Cipher());
    EncryptedFileDiagnosisStream file(Cipher());
    for (std::size_t at = 0; at < data.size(); at += piece) {
        armor.Feed(text.substr(at, piece));
        file.Feed(data.subspan(at, std::min(piece, data.size() - at)));
    }
    FUZZ_CHECK(Told(armor.Finish()) == Told(detail::DiagnoseArmorWhole(text, Cipher(), false)));
    std::vector<std::uint8_t> deciphered(data.begin(), data.end());
    Cipher().DecryptBuffer(deciphered);
    FUZZ_CHECK(Told(file.Finish()) == Told(DiagnoseEncryptedFile(deciphered)));
}

} // namespace

void FuzzOne(std::span<const std::uint8_t> data)
{
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    const Diagnosis armored = DiagnoseArmor(text, Cipher());
    if (armored.repair)
        FUZZ_CHECK(UnpackContainer(armored.repair->container).checksumOk);
    (void)DiagnosisText(armored);
    FUZZ_CHECK(!DiagnoseEncryptedFile(data).repair);
    MendOneDigit(data);
    InPieces(data);
}

} // namespace zelmarin::fuzz
