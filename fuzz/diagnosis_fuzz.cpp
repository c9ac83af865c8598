// Diagnosing arbitrary text or file bytes never reads out of bounds, and a repair always gives
// a message that passes its check. A real message with one digit lost, added or changed at a
// place the input chooses is mended to exactly itself or not at all: never to another message.
#include "driver.h"

#include "crypto/armor.h"
#include "crypto/blowfish.h"
#include "crypto/container.h"
#include "PackContainer.h"
#include "crypto/diagnosis.h"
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
}

} // namespace zelmarin::fuzz
