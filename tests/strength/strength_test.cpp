// SPDX-License-Identifier: GPL-3.0-or-later
#include "strength/Passphrase.h"
#include "strength/PasswordStrength.h"
#include "strength/SearchTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace zelmarin::strength {
namespace {

std::optional<double> estimate(std::string_view password)
{
    return estimateBits({reinterpret_cast<const std::uint8_t*>(password.data()), password.size()});
}

// A repeatable stand-in for the system's source, so that a failing passphrase can be seen again.
RandomSource seeded(std::uint32_t seed)
{
    auto engine = std::make_shared<std::mt19937>(seed);
    return [engine](std::span<std::uint8_t> bytes) {
        for (std::uint8_t& byte : bytes)
            byte = std::uint8_t((*engine)());
    };
}

TEST(SearchTime, DurationsReadAsASentenceSays)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "under a second"},
        {0.99, "under a second"},
        {1, "about 1 second"},
        {44, "about 44 seconds"},
        {59.7, "about 1 minute"},  // rounded up into the next unit, not "60 seconds"
        {294, "about 5 minutes"},
        {3 * 3600 + 100, "about 3 hours"},
        {23.8 * 3600, "about 1 day"},
        {71.4 * 86400, "about 71 days"},
        {364 * 86400, "about 360 days"},
        {365 * 86400, "about 1 year"},
        {kSecondsPerYear * 2.4, "about 2 years"},
        {kSecondsPerYear * 56'306, "about 56,000 years"},
        {kSecondsPerYear * 999'400, "about 1 million years"},
        {kSecondsPerYear * 2.2e6, "about 2 million years"},
        {kSecondsPerYear * 26.4e6, "about 26 million years"},
        {kSecondsPerYear * 3.007e9, "about 3 billion years"},
        {kSecondsPerYear * 45e12, "about 45 trillion years"},
        {kSecondsPerYear * 3e24, "about 10^24 years"},
        {std::exp2(400), "about 10^112 years"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(durationText(c.seconds), c.text);
    }
}

TEST(SearchTime, AGraphicsCardsYearIsTheLineBetweenWeakAndStrong)
{
    const double yearOfCard = std::log2(kGraphicsCardGuessesPerSecond * kSecondsPerYear);
    EXPECT_TRUE(isWeak(yearOfCard - 0.01));
    EXPECT_FALSE(isWeak(yearOfCard + 0.01));
    EXPECT_EQ(graphicsCardSentence(std::log2(kGraphicsCardGuessesPerSecond * 3 * 3600)),
              "a graphics card finds this in about 3 hours");
}

TEST(Estimate, VerdictsOnKnownKindsOfPassword)
{
    if (!haveEstimator())
        GTEST_SKIP() << "this build has no estimator";
    const struct {
        const char* password;
        bool weak;
    } cases[] = {
        // Common passwords and their usual dressing-up.
        {"password", true},
        {"123456", true},
        {"iloveyou", true},
        {"Password1", true},
        {"Summer2023!", true},
        {"Tr0ub4dor&3", true},
        // Keyboard walks, however long.
        {"qwertyuiop", true},
        {"1qaz2wsx3edc", true},
        {"zxcvbnm,./", true},
        {"asdfghjklqwertyuiopzxcvbnm", true},
        // One character over and over, and short patterns repeated.
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", true},
        {"abcabcabcabcabcabcabcabcabcabc", true},
        {"1234567890123456789012345678901234567890", true},
        // Random letters: eight lower-case ones are weak, twelve mixed with digits strong.
        {"kqzmtrvb", true},
        {"Xk3mP9qL2vNw", false},
        {"correct horse battery staple", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        const std::optional<double> bits = estimate(c.password);
        ASSERT_TRUE(bits);
        EXPECT_EQ(isWeak(*bits), c.weak) << *bits << " bits";
    }
}

TEST(Estimate, RandomFiveWordPassphrasesAreStrong)
{
    if (!haveEstimator())
        GTEST_SKIP() << "this build has no estimator";
    const RandomSource source = seeded(26);
    for (int i = 0; i < 2000; ++i) {
        const SecretBytes passphrase = makePassphrase(kDefaultWords, source);
        const std::optional<double> bits = estimateBits(passphrase);
        ASSERT_TRUE(bits);
        ASSERT_FALSE(isWeak(*bits)) << AsText(passphrase) << ": " << *bits << " bits";
    }
}

TEST(Estimate, OnlyTheBytesTheKeyUsesCount)
{
    if (!haveEstimator())
        GTEST_SKIP() << "this build has no estimator";
    // The key setup reads 72 bytes; more of them add nothing to a search.
    const std::string first72 = "Vq7#Lm2$Rt9!Kx4&Pz8*Nw3%Hb6@Jd1^Gf5(Ys0)Ce7+Ua2=Wo9?Ti4~Bn8|Qr3;Mk6:El1<";
    ASSERT_EQ(first72.size(), 72u);
    EXPECT_EQ(estimate(first72 + "more random letters 8Zq!"), estimate(first72));
    EXPECT_GT(*estimate(first72), *estimate(first72.substr(0, 71)));
    // The wire code page: an é is one byte there, the same as any other letter.
    EXPECT_EQ(estimate(std::string(71, 'x') + "\xC3\xA9" + "tail"), estimate(std::string(71, 'x') + "\xC3\xA9"));
}

// The README's table of search times is this program's own arithmetic, and its examples get the
// verdict the estimator gives a password of their kind.
TEST(Readme, SearchTimesAndVerdictsAgreeWithTheProgram)
{
    std::ifstream file(std::string(ZELMARIN_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(file);
    std::vector<std::string> rows;
    for (std::string line; std::getline(file, line);) {
        line.erase(0, line.find_first_not_of(' '));  // the table is indented under its list item
        if (line.starts_with("| "))
            rows.push_back(line);
    }
    const struct {
        const char* row;
        double passwords;
        const char* example;  // a password of that kind
    } cases[] = {
        {"| a password from a list of 10 million common ones |", 1e7, "sunshine"},
        {"| 8 lower-case letters |", std::pow(26.0, 8), "kqzmtrvb"},
        {"| 12 random letters and digits (mixed case) |", std::pow(62.0, 12), "Xk3mP9qL2vNw"},
        {"| 5 words picked at random from a list of 7,776 |", std::pow(7776.0, 5), "gumball outlet ravage smog yodel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const std::string& r) { return r.starts_with(c.row); });
        ASSERT_NE(row, rows.end());
        std::vector<std::string> cells;
        std::istringstream in(row->substr(1));
        for (std::string cell; std::getline(in, cell, '|');)
            cells.push_back(cell.substr(1, cell.size() - 2));
        ASSERT_GE(cells.size(), 4u);
        const auto shown = [](double seconds) {
            const std::string text = durationText(seconds);
            return text.starts_with("about ") ? text.substr(6) : text;
        };
        const double bits = std::log2(c.passwords);
        EXPECT_EQ(cells[2], shown(searchSeconds(bits, kCoreGuessesPerSecond)));
        EXPECT_EQ(cells[3], shown(searchSeconds(bits, kGraphicsCardGuessesPerSecond)));
        if (haveEstimator()) {
            EXPECT_EQ(isWeak(*estimate(c.example)), isWeak(bits)) << c.example;
        }
    }
}

} // namespace
} // namespace zelmarin::strength
