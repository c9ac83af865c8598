// Decode of arbitrary text never fails and agrees with a plain, character-by-character
// reading of the armor, and so does the piece-by-piece decoder however the text is cut;
// Decode(Encode(x)) == x.
#include "driver.h"

#include "crypto/armor.h"
#include "crypto/armor_kernels.h"
#include "crypto/armor_stream.h"
#include "reference.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace zelmarin::fuzz {

using reference::ReferenceDecode;

void FuzzOnePath(std::span<const std::uint8_t> data);

// The text fed to the piece-by-piece decoder in pieces of 1 to 97 characters, their sizes taken
// from the data; what the decoder leaves over comes again at the front of the next piece.
std::vector<std::uint8_t> StreamDecode(std::string_view text, std::span<const std::uint8_t> sizes)
{
    ArmorStreamDecoder decoder;
    std::vector<std::uint8_t> out;
    std::string carry;
    std::size_t at = 0, k = 0;
    do {
        const std::size_t size = std::min<std::size_t>(text.size() - at, 1 + sizes[k++ % sizes.size()] % 97);
        const std::string piece = carry + std::string(text.substr(at, size));
        at += size;
        const bool last = at == text.size();
        std::vector<std::uint8_t> room(ArmorStreamDecoder::OutputRoom(piece.size()));
        const auto step = decoder.Feed(piece, room.data(), last);
        FUZZ_CHECK(piece.size() - step.consumed <= 7 && (!last || step.consumed == piece.size()));
        if (step.restarted)
            out.clear();
        out.insert(out.end(), room.begin(), room.begin() + std::ptrdiff_t(step.bytes));
        carry = piece.substr(step.consumed);
    } while (at < text.size());
    return out;
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    // Every line kernel this processor has, and the character path.
    for (auto path : {detail::ArmorPath::Scalar, detail::ArmorPath::Sse2, detail::ArmorPath::Avx2,
                      detail::ArmorPath::Avx512}) {
        if (!detail::ArmorPathAvailable(path))
            continue;
        detail::ForceCodePath(detail::Kernel::Armor, path);
        FuzzOnePath(data);
    }
    detail::ForceCodePath(detail::Kernel::Armor, detail::ArmorPath::Auto);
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
    if (!data.empty())
        FUZZ_CHECK(StreamDecode(text, data) == std::vector<std::uint8_t>(got.begin(), got.end()));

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
