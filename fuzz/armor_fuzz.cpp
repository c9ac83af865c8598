// SPDX-License-Identifier: GPL-3.0-or-later
// Decode of arbitrary text never fails and agrees with a plain, character-by-character
// reading of the armor, and so does the piece-by-piece decoder however the text is cut;
// Decode(Encode(x)) == x.
#include "driver.h"

#include "crypto/armor.h"
#include "crypto/armor_kernels.h"
#include "reference.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace zelmarin::fuzz {

using reference::ReferenceDecode;

void FuzzOnePath(std::span<const std::uint8_t> data);

void FuzzOne(std::span<const std::uint8_t> data)
{
    // Every line kernel this processor has, and the character path.
    for (auto path : reference::ArmorPaths()) {
        reference::ForcedPath forced(detail::Kernel::Armor, path);
        FuzzOnePath(data);
    }
}

void FuzzOnePath(std::span<const std::uint8_t> data)
{
    // Arbitrary text.
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    TArmorBuffer armor;
    armor.Decode("AB");  // earlier bytes that a failed decode must keep
    const auto got = armor.Decode(text);
    std::vector<std::uint8_t> want;
    if (ReferenceDecode(text, want)) {
        FUZZ_CHECK(std::vector<std::uint8_t>(got.begin(), got.end()) == want);
    } else {
        FUZZ_CHECK(got.empty());
        FUZZ_CHECK(armor.Data().size() == 1 && armor.Data()[0] == 0xAB);
    }
    // In pieces of 1 to 97 characters, their sizes taken from the data.
    if (!data.empty())
        FUZZ_CHECK(reference::StreamDecode(text, [&](std::size_t k) { return 1 + data[k % data.size()] % 97u; }) ==
                   std::vector<std::uint8_t>(got.begin(), got.end()));

    // The same bytes as data: the round trip, also quoted and inside a surrounding text.
    const std::string encoded = TArmorBuffer::Encode(data);
    FUZZ_CHECK(encoded.size() == TArmorBuffer::EncodedLength(data.size()));
    const auto back = armor.Decode(encoded);
    if (data.empty()) {
        FUZZ_CHECK(back.empty());
    } else {
        FUZZ_CHECK(back.size() == data.size() && std::equal(back.begin(), back.end(), data.begin()));
        std::string quoted = "Re: x\r\n> ";
        for (char c : encoded) {
            quoted += c;
            if (c == '\n') quoted += "> ";
        }
        quoted += "\r\nBye, ABC 12";
        const auto q = armor.Decode(quoted);
        FUZZ_CHECK(q.size() == data.size() && std::equal(q.begin(), q.end(), data.begin()));
    }
}

} // namespace zelmarin::fuzz
