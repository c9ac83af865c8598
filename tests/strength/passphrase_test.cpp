// SPDX-License-Identifier: GPL-3.0-or-later
#include "strength/Passphrase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zelmarin::strength {
namespace {

std::vector<std::string> wordsOf(const SecretBytes& passphrase)
{
    std::vector<std::string> words(1);
    for (const std::uint8_t byte : passphrase) {
        if (byte == std::uint8_t(kWordSeparator))
            words.emplace_back();
        else
            words.back().push_back(char(byte));
    }
    return words;
}

// Hands out the given 32-bit values, little-endian, as the system's source would hand out bytes.
RandomSource scripted(std::deque<std::uint32_t> values)
{
    auto queue = std::make_shared<std::deque<std::uint32_t>>(std::move(values));
    return [queue](std::span<std::uint8_t> bytes) {
        ASSERT_EQ(bytes.size(), 4u);
        ASSERT_FALSE(queue->empty()) << "more draws than expected";
        const std::uint32_t value = queue->front();
        queue->pop_front();
        for (int i = 0; i < 4; ++i)
            bytes[std::size_t(i)] = std::uint8_t(value >> (8 * i));
    };
}

TEST(WordList, IsTheEffLongListWhole)
{
    EXPECT_EQ(kEffWordList.front(), "abacus");
    EXPECT_EQ(kEffWordList[3], "abide");
    EXPECT_EQ(kEffWordList.back(), "zoom");
    const std::unordered_set<std::string_view> distinct(kEffWordList.begin(), kEffWordList.end());
    EXPECT_EQ(distinct.size(), kWordListSize);
    EXPECT_NEAR(passphraseBits(1), 12.925, 0.001);
    EXPECT_NEAR(passphraseBits(5), 64.62, 0.01);
}

TEST(UniformDraw, ThrowsAwayTheIncompleteRunAtTheTop)
{
    // 2^32 = 552,336 × 7,776 + 2,560: the 2,560 values that would favour the first indices
    // are drawn again.
    const struct {
        std::deque<std::uint32_t> draws;
        std::uint32_t index;
    } cases[] = {
        {{2560}, 2560},
        {{2559, 2560 + 7776 + 5}, 2560 + 5},
        {{0, 17, 2600}, 2600},
        {{0xFFFFFFFF}, 0xFFFFFFFFu % 7776},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(uniformBelow(7776, scripted(c.draws)), c.index);
    }
}

TEST(Passphrase, HasTheRequestedNumberOfListWords)
{
    const std::unordered_set<std::string_view> list(kEffWordList.begin(), kEffWordList.end());
    for (int count = kFewestWords; count <= kMostWords; ++count) {
        SCOPED_TRACE(count);
        const std::vector<std::string> words = wordsOf(makePassphrase(count));
        EXPECT_EQ(words.size(), std::size_t(count));
        for (const std::string& word : words)
            EXPECT_TRUE(list.contains(word)) << word;
    }
    for (const int count : {0, 3, 11, -1})
        EXPECT_THROW(makePassphrase(count), std::invalid_argument) << count;
}

TEST(Passphrase, NeverRepeatsAndDrawsEveryWordAlike)
{
    constexpr int kDraws = 100'000;
    std::unordered_map<std::string_view, std::size_t> indexOf;
    for (std::size_t i = 0; i < kWordListSize; ++i)
        indexOf.emplace(kEffWordList[i], i);
    std::unordered_set<std::string> seen;
    std::vector<double> counts(kWordListSize);
    double drawn = 0;
    const auto tally = [&](const SecretBytes& passphrase) {
        for (const std::string& word : wordsOf(passphrase))
            counts[indexOf.at(word)] += 1;
        drawn += kDefaultWords;
    };
    for (int i = 0; i < kDraws; ++i) {
        const SecretBytes passphrase = makePassphrase(kDefaultWords);
        ASSERT_TRUE(seen.emplace(AsText(passphrase)).second) << "drawn twice: " << AsText(passphrase);
        tally(passphrase);
    }
    // As many words again, so that a draw from two bytes instead of four (one word in ten
    // favoured by an eighth) stands out clearly.
    for (int i = 0; i < kDraws; ++i)
        tally(makePassphrase(kDefaultWords));
    // Pearson's chi-square over the 7,776 indices (7,775 degrees of freedom, mean 7,775,
    // standard deviation 124.7). Six standard deviations either way: a uniform draw fails
    // about once in a billion runs, while one that favours some words (bytes too few, a
    // modulus of the wrong size) lands far above, and one too even to be random far below.
    // The rejection of the remainder is checked above: its bias is too small to see here.
    const double expected = drawn / kWordListSize;
    double chiSquare = 0;
    for (const double count : counts)
        chiSquare += (count - expected) * (count - expected) / expected;
    EXPECT_GT(chiSquare, 7027.0);
    EXPECT_LT(chiSquare, 8523.0);
}

} // namespace
} // namespace zelmarin::strength
