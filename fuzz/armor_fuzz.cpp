// Decode of arbitrary text never fails and agrees with a plain, character-by-character
// reading of the armor; Decode(Encode(x)) == x.
#include "driver.h"

#include "crypto/armor.h"
#include "crypto/armor_kernels.h"

#include <string>
#include <string_view>
#include <vector>

namespace zelmarin::fuzz {

namespace {

// ExtractHexDigits and Decode as the format describes them, character by character.
bool ReferenceDecode(std::string_view text, std::vector<std::uint8_t>& out)
{
    std::string buf(text.substr(0, text.find('\0')));
    const std::size_t n = buf.size();
    std::size_t start = 0, end = n, i = 0;
    auto allOf = [&](std::size_t at, char c) {
        if (n - at < 8) return false;
        for (std::size_t k = 0; k < 8; ++k)
            if (buf[at + k] != c) return false;
        return true;
    };
    while (i < n) {
        if (buf[i] == '>' && allOf(i, '>')) { start = i + 8; i += 8; }
        else if (buf[i] == '<' && allOf(i, '<')) { end = i; break; }
        else ++i;
    }
    std::string digits;
    for (std::size_t k = start; k < end; ++k)
        if ((buf[k] >= '0' && buf[k] <= '9') || (buf[k] >= 'A' && buf[k] <= 'F'))
            digits += buf[k];
    if (digits.size() < 2) return false;
    auto v = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    out.clear();
    for (std::size_t k = 0; k + 1 < digits.size(); k += 2)
        out.push_back(std::uint8_t(v(digits[k]) * 16 + v(digits[k + 1])));
    return true;
}

} // namespace

void FuzzOnePath(std::span<const std::uint8_t> data);

void FuzzOne(std::span<const std::uint8_t> data)
{
    // Every line kernel this processor has, and the character path.
    for (auto path : {detail::ArmorPath::Scalar, detail::ArmorPath::Sse2, detail::ArmorPath::Avx2,
                      detail::ArmorPath::Avx512}) {
        if (!detail::ArmorPathAvailable(path))
            continue;
        detail::ForceArmorPath(path);
        FuzzOnePath(data);
    }
    detail::ForceArmorPath(detail::ArmorPath::Auto);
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
