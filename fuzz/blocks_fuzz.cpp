// SPDX-License-Identifier: GPL-3.0-or-later
// The block finder on arbitrary text: blocks in order and inside the text, the same whole or
// in pieces, and the armor's own reading still first: whenever Decode's bytes pass the check,
// DecodeChecked gives them. Encoded data, its banners folded at a width the data picks, is
// found again by its lines.
#include "driver.h"

#include "crypto/armor.h"
#include "crypto/armor_blocks.h"

#include <string>
#include <vector>

namespace zelmarin::fuzz {

void FuzzOne(std::span<const std::uint8_t> data)
{
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    const std::vector<ArmorBlock> blocks = FindArmorBlocks(text);
    ArmorBlockFinder finder;
    std::vector<ArmorBlock> inPieces;
    for (std::size_t at = 0, k = 0; at < text.size(); ++k) {
        const std::size_t size = std::min<std::size_t>(1 + data[k % data.size()] % 61u, text.size() - at);
        finder.Feed(text.substr(at, size));
        at += size;
        for (const ArmorBlock& b : finder.TakeBlocks())
            inPieces.push_back(b);
    }
    finder.Finish();
    for (const ArmorBlock& b : finder.TakeBlocks())
        inPieces.push_back(b);
    FUZZ_CHECK(inPieces.size() == blocks.size());
    TArmorBuffer armor;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const ArmorBlock& b = blocks[i];
        FUZZ_CHECK(b.from <= b.dataFrom && b.dataFrom < b.dataTo && b.dataTo <= b.to && b.to <= text.size());
        FUZZ_CHECK(i == 0 || blocks[i - 1].to < b.from);
        FUZZ_CHECK(inPieces[i].from == b.from && inPieces[i].to == b.to && inPieces[i].digits == b.digits);
        FUZZ_CHECK(armor.DecodeBlock(text, b).size() == b.digits / 2);
    }

    TArmorBuffer old;
    const auto oldSpan = old.Decode(text);
    const std::vector<std::uint8_t> want(oldSpan.begin(), oldSpan.end());
    const auto checked = armor.DecodeChecked(text, blocks, 0, [&](std::span<std::uint8_t> b) {
        return !want.empty() && std::vector<std::uint8_t>(b.begin(), b.end()) == want;
    });
    FUZZ_CHECK(checked.passed == !want.empty());
    FUZZ_CHECK(std::vector<std::uint8_t>(checked.bytes.begin(), checked.bytes.end()) == want);

    if (data.empty())
        return;
    const std::size_t width = 35 + data[0] % 7;
    std::string folded = TArmorBuffer::Encode(data);
    const std::size_t banner = folded.find("\r\n") + 2;  // the start banner's second line
    folded.insert(banner + width, "\r\n");
    const std::vector<ArmorBlock> found = FindArmorBlocks(folded);
    FUZZ_CHECK(found.size() == 1);
    const auto back = armor.DecodeBlock(folded, found[0]);
    FUZZ_CHECK(std::equal(back.begin(), back.end(), data.begin(), data.end()));
}

} // namespace zelmarin::fuzz
