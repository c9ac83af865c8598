// SPDX-License-Identifier: GPL-3.0-or-later
// What someone who captured a message can do to it without the password: move its enciphered
// 8-byte blocks about. The README promises the recipient no warning of it; these cases keep
// that sentence true (and would fail the day the checksum starts to notice).
#include "crypto/blowfish.h"
#include "crypto/container.h"
#include "PackContainer.h"

#include "reference.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using namespace zelmarin;
using namespace zelmarin::test;
using zelmarin::reference::Keyed;

namespace {

constexpr std::string_view kPassword = "correct horse battery";

// Container layout (offsets): checksum 0-3, text tag 4, text 5-52, its zero 53, file tag 54,
// name 55-62, zero 63, size 64-67, file bytes 68-107, filler 108-114. 115 bytes: whole blocks
// 0 to 13, then 3 bytes that stay as they are. Blocks 1-5 hold only text, 9-12 only file bytes.
Bytes Message()
{
    const std::vector<ContainerFile> files{{"list.csv", B("name,amount\r\nAlice,100\r\nBob,250\r\nEve,7\r\n")}};
    const Bytes container = PackContainer(B("Meet me at the station at ten; bring the maps. B"), files, ZeroFiller);
    EXPECT_EQ(container.size(), 115u);
    return container;
}

void SwapBlocks(Bytes& data, const std::vector<std::pair<std::size_t, std::size_t>>& swaps)
{
    for (const auto& [a, b] : swaps)
        std::swap_ranges(data.begin() + 8 * a, data.begin() + 8 * a + 8, data.begin() + 8 * b);
}

} // namespace

TEST(BlockOrder, MovedCipherBlocksStillPassTheChecksum)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::size_t, std::size_t>> swaps;
        bool partsReadable;  // the recipient sees no error at all
    };
    const Case cases[] = {
        {"two blocks of the text", {{1, 4}}, true},
        {"neighbouring blocks of the text", {{2, 3}}, true},
        {"a block of the text with one of the attachment", {{3, 10}}, true},
        {"two blocks of the attachment", {{9, 12}}, true},
        {"three blocks in a ring", {{1, 5}, {5, 11}}, true},
        // The checksum field travels with its block and still matches; the records then
        // start with a filler byte, which the walk does not know.
        {"the first block, holding the checksum, with the last whole block", {{0, 13}}, false},
        {"the block holding the attachment's size with one of its bytes", {{8, 11}}, false},
    };
    const Bytes plain = Message();
    Bytes sent = plain;
    Keyed(kPassword)->EncryptBuffer(sent);
    const auto original = UnpackContainer(plain);
    ASSERT_TRUE(original.checksumOk && original.reachedEnd);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes tampered = sent;
        SwapBlocks(tampered, c.swaps);  // on the enciphered bytes: no password needed
        Keyed(kPassword)->DecryptBuffer(tampered);
        Bytes expected = plain;
        SwapBlocks(expected, c.swaps);
        ASSERT_NE(expected, plain);
        EXPECT_EQ(ToHex(tampered), ToHex(expected));
        const auto got = UnpackContainer(tampered);
        EXPECT_TRUE(got.checksumOk);
        EXPECT_EQ(got.reachedEnd, c.partsReadable);
        if (c.partsReadable) {
            // What the recipient reads: the same two records, their bytes in the new order.
            ASSERT_EQ(got.records.size(), 2u);
            EXPECT_EQ(got.records[1].name, "list.csv");
            EXPECT_EQ(S(got.records[0].bytes) + S(got.records[1].bytes),
                      S(std::span(expected).subspan(5, 48)) + S(std::span(expected).subspan(68, 40)));
        }
    }
}

TEST(BlockOrder, AnyTwoWholeBlocksOfAnyLengthOfMessage)
{
    // Blocks start at multiples of 8 and the checksum's words at multiples of 4, so every
    // whole block is two whole words, whatever the length; the bytes after the last whole
    // block are never enciphered and never move.
    const auto cipher = Keyed(kPassword);
    for (std::size_t textSize = 33; textSize <= 48; ++textSize) {  // every length mod 8
        Bytes text = RandomBytes(textSize, std::uint32_t(textSize));
        for (auto& c : text) c |= 1;  // a text holds no zero byte
        Bytes sent = PackContainer(text, {}, ZeroFiller);
        cipher->EncryptBuffer(sent);
        const std::size_t blocks = sent.size() / 8;
        for (std::size_t a = 0; a < blocks; ++a)
            for (std::size_t b = a + 1; b < blocks; ++b) {
                Bytes tampered = sent;
                SwapBlocks(tampered, {{a, b}});
                cipher->DecryptBuffer(tampered);
                EXPECT_TRUE(UnpackContainer(tampered).checksumOk)
                    << "container of " << sent.size() << " bytes, blocks " << a << " and " << b;
            }
    }
}
