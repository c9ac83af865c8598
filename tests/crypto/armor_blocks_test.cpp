// SPDX-License-Identifier: GPL-3.0-or-later
// Finding an armored block by its lines, where the banners are split, escaped or gone, and
// several blocks in one text.
#include "crypto/armor.h"
#include "crypto/armor_blocks.h"
#include "reference.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace zelmarin;
using namespace zelmarin::test;

namespace {

// Splits only on "\r\n", so a lone '\n' stays inside a line; a trailing "\r\n" gives a final empty
// line, and JoinLines turns the result back into the same text.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t from = 0;;) {
        const std::size_t at = text.find("\r\n", from);
        lines.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return lines;
        from = at + 2;
    }
}

// Puts "\r\n" between the lines and none after the last, which undoes SplitLines.
std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\r\n" : "") + lines[i];
    return text;
}

// Every line longer than width cut into pieces of width, as `fold -w width` cuts them.
std::string Fold(const std::string& text, std::size_t width, std::size_t onlyLine = std::string::npos)
{
    std::vector<std::string> out;
    const auto lines = SplitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        // When onlyLine is given, only that line is cut and the others pass whole; Fold(armored,
        // 38, 1) cuts just the 42-character second banner line into 38 and 4 characters.
        while (line.size() > width && (onlyLine == std::string::npos || onlyLine == i)) {
            out.push_back(line.substr(0, width));
            line = line.substr(width);
        }
        out.push_back(line);
    }
    return JoinLines(out);
}

// Each line, including an empty last one, gets mark repeated levels times; 16 levels of "> " add
// 32 characters to each line.
std::string QuoteLines(const std::string& text, const std::string& mark, int levels)
{
    std::string prefix;
    for (int i = 0; i < levels; ++i)
        prefix += mark;
    auto lines = SplitLines(text);
    for (auto& line : lines)
        line = prefix + line;
    return JoinLines(lines);
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement such as "&gt;" that itself
    // holds special characters is never scanned again.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// Drops the two start banner lines and the two footer lines of an Encode output and keeps only the
// hex lines; the text needs at least four lines.
std::string WithoutBanners(const std::string& armored)
{
    auto lines = SplitLines(armored);
    return JoinLines(std::vector<std::string>(lines.begin() + 2, lines.end() - 2));
}

const std::string kMail = "From: Alice <a@example.org>\r\nDate: Mon, 1 Jan 2024 10:00 +0100\r\n"
                          "Subject: ABBA 1999\r\n\r\nHi Bob,\r\nCAFE\r\n2024\r\n";
const std::string kSignature = "\r\nDEAD\r\n-- \r\nAlice, FACE 42\r\n";

// Decodes only the span that the block marks in text, using a fresh buffer, and copies the result
// so it can be compared.
Bytes DecodedBlock(const std::string& text, const ArmorBlock& block)
{
    TArmorBuffer armor;
    const auto got = armor.DecodeBlock(text, block);
    return Bytes(got.begin(), got.end());
}

} // namespace

// Texts that Decode cannot read but whose lines still hold the message whole.
TEST(ArmorBlocks, FoundByTheirLinesWhereDecodeFails)
{
    const Bytes data = RandomBytes(100, 7);  // four whole lines and a shorter one
    const std::string armored = TArmorBuffer::Encode(data);
    std::vector<std::pair<std::string, std::string>> cases;
    // Widths 35 to 41 are all under the 42 characters of the banners and full data lines, so every
    // such line gets cut.
    for (std::size_t width = 35; width <= 41; ++width) {
        cases.emplace_back("start banner folded at " + std::to_string(width), Fold(armored, width, 1));
        cases.emplace_back("all folded at " + std::to_string(width), kMail + Fold(armored, width) + kSignature);
    }
    // With 32 characters of quoting, a 42-character line becomes 74 long, so wrapping at 72 splits
    // every full line while the 32-digit last line stays whole.
    cases.emplace_back("16 quote levels wrapped at 72", Fold(QuoteLines(armored, "> ", 16), 72));
    cases.emplace_back("16 quote levels without spaces", QuoteLines(armored, ">", 16));
    // The '>' marks are replaced before '<', and neither entity contains the other mark, so the
    // banner runs vanish without any double escaping.
    cases.emplace_back("escaped as &gt;", Replace(Replace(armored, ">", "&gt;"), "<", "&lt;"));
    cases.emplace_back("escaped as &#x3E;, quoted",
                       Replace(Replace(QuoteLines(armored, "> ", 1), ">", "&#x3E;"), "<", "&#x3C;"));
    cases.emplace_back("banners gone, mail around", kMail + WithoutBanners(armored) + kSignature);
    cases.emplace_back("banners gone, mail around without blank lines",
                       kMail + WithoutBanners(armored) + "\r\nDEAD\r\nBEEF");
    for (const auto& [why, text] : cases) {
        SCOPED_TRACE(why);
        TArmorBuffer old;
        const auto oldBytes = old.Decode(text);
        // Each case has to defeat the plain Decode first; otherwise it would not exercise the
        // line-based finder at all.
        EXPECT_NE(Bytes(oldBytes.begin(), oldBytes.end()), data) << "Decode reads this one already";
        const auto blocks = FindArmorBlocks(text);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(DecodedBlock(text, blocks[0]), data);
        // digits counts the hex digits the block holds: 100 bytes give 200.
        EXPECT_EQ(blocks[0].digits, 200u);
    }
}

TEST(ArmorBlocks, ProseHeadersAndCutMailsAreNoBlock)
{
    const std::string armored = TArmorBuffer::Encode(RandomBytes(60, 3));
    const struct {
        std::string why;
        std::string text;
        // Set when the finder has to report that the text ends in the middle of a block.
        bool cutShort;
    } cases[] = {
        {"no armor at all", kMail + "See you at 10:30 in room B12.\r\n" + kSignature, false},
        {"lines of digits only", "2024\r\nCAFE\r\n1999\r\nABBA\r\n", false},
        {"a wrapped number that is no data line", "DEADBEEF0123456789ABCDEF0123456789ABCDEF\r\nABBA\r\n", false},
        {"cut after the first banner line", kMail + "><^'> ---- Download Zelmarin! ------------", true},
        {"cut after both start banner lines", kMail + SplitLines(armored)[0] + "\r\n" + SplitLines(armored)[1] + "\r\n",
         true},
        {"a message of no bytes", TArmorBuffer::Encode({}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The flag starts as the opposite of the expected value, which shows that FindArmorBlocks
        // writes it in every case instead of leaving it unchanged.
        bool cutShort = !c.cutShort;
        EXPECT_TRUE(FindArmorBlocks(c.text, &cutShort).empty());
        EXPECT_EQ(cutShort, c.cutShort);
    }
}

TEST(ArmorBlocks, EveryMessageOfAReplyCountedInOrder)
{
    // The reply holds three messages: the answer unquoted, the original quoted with "> " after a
    // line of prose, and the small one folded at 38.
    const Bytes original = RandomBytes(70, 1), answer = RandomBytes(30, 2), tiny = RandomBytes(5, 3);
    const std::string quoted = "On Monday Bob wrote:\r\n" + QuoteLines(TArmorBuffer::Encode(original), "> ", 1);
    const std::string text = "Here is my answer:\r\n" + TArmorBuffer::Encode(answer) + "\r\n\r\n" + quoted +
                             "\r\n\r\n" + Fold(TArmorBuffer::Encode(tiny), 38) + "\r\n";
    const auto blocks = FindArmorBlocks(text);
    ASSERT_EQ(blocks.size(), 3u);
    // The blocks must come back in the order the messages appear in the text.
    const std::vector<Bytes> want = {answer, original, tiny};
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(DecodedBlock(text, blocks[i]), want[i]);
        EXPECT_TRUE(blocks[i].startBanner);
        EXPECT_TRUE(blocks[i].footer);
        // A block runs from its first banner line to its last one.
        EXPECT_TRUE(text.substr(blocks[i].from).find("Download Zelmarin!") < 20);
        EXPECT_NE(text.substr(blocks[i].from, blocks[i].to - blocks[i].from).find("END CUT/COPY HERE"), std::string::npos);
        if (i) {
            // Blocks never overlap: each one starts after the previous one ends.
            EXPECT_LT(blocks[i - 1].to, blocks[i].from);
        }
    }
}

// Decode stays the first reading: whatever it reads and passes comes out as it always did,
// and the reading by lines only answers where it fails. The inputs are those the armor's own
// tests use (decode.tsv, and damaged armor).
TEST(ArmorBlocks, DecodeCheckedGivesDecodesBytesWheneverTheyPass)
{
    std::vector<std::string> texts;
    for (const auto& row : ReadTsv("decode.tsv")) {
        const Bytes text = FromHex(row[0]);
        texts.emplace_back(text.begin(), text.end());
    }
    // A fixed seed keeps the 400 damaged texts the same on every run.
    std::mt19937 g(77);
    for (int i = 0; i < 400; ++i)
        texts.push_back(Damage(TArmorBuffer::Encode(RandomBytes(g() % 200, g())), g));
    int passedOld = 0, passedByLines = 0;
    for (const std::string& text : texts) {
        Bytes want;
        // ReferenceDecode gives what the plain algorithm reads, which stands for what Decode
        // itself returns.
        const bool decodes = reference::ReferenceDecode(text, want);
        const auto blocks = FindArmorBlocks(text);
        // The check: the bytes Decode gives pass; a second check passes the bytes by lines.
        for (const bool linesPass : {false, true}) {
            const Bytes byLines = blocks.empty() ? Bytes{} : DecodedBlock(text, blocks[0]);
            TArmorBuffer armor;
            const auto result = armor.DecodeChecked(text, blocks, 0, [&](std::span<std::uint8_t> b) {
                const Bytes got(b.begin(), b.end());
                return (decodes && got == want) || (linesPass && got == byLines && !got.empty());
            });
            const Bytes got(result.bytes.begin(), result.bytes.end());
            // There are three outcomes: Decode's bytes win whenever it reads the text, otherwise
            // the line bytes win if the check lets them through, and otherwise nothing passes.
            if (decodes) {
                ASSERT_TRUE(result.passed);
                ASSERT_EQ(got, want) << text;
                ++passedOld;
            } else if (linesPass && !byLines.empty()) {
                ASSERT_TRUE(result.passed);
                ASSERT_EQ(got, byLines) << text;
                ++passedByLines;
            } else {
                ASSERT_FALSE(result.passed);
            }
        }
    }
    // This makes sure the corpus holds enough texts that Decode reads, so the first branch is
    // really exercised.
    EXPECT_GT(passedOld, 100);
}

TEST(ArmorBlocks, DecodeCheckedReadsAnotherBlockByItsOwnText)
{
    const Bytes first = RandomBytes(50, 1), second = RandomBytes(90, 2);
    // The second message is quoted sixteen times with bare ">", which defeats Decode but not the
    // finder.
    const std::string text = TArmorBuffer::Encode(first) + "\r\n" + QuoteLines(TArmorBuffer::Encode(second), ">", 16);
    const auto blocks = FindArmorBlocks(text);
    ASSERT_EQ(blocks.size(), 2u);
    for (std::size_t index : {0u, 1u}) {
        std::vector<Bytes> checked;
        TArmorBuffer armor;
        const Bytes want = index ? second : first;
        // index picks which block to read, and the check records every candidate it is shown.
        const auto result = armor.DecodeChecked(text, blocks, index, [&](std::span<std::uint8_t> b) {
            checked.emplace_back(b.begin(), b.end());
            return checked.back() == want;
        });
        EXPECT_TRUE(result.passed);
        EXPECT_EQ(Bytes(result.bytes.begin(), result.bytes.end()), want);
        // The first message is Decode's, checked once; the second one's quoting defeats
        // Decode, so only its lines are checked.
        EXPECT_EQ(checked.size(), 1u);
    }
}

TEST(ArmorBlocks, PiecesFindTheSameBlocksAsTheWholeText)
{
    std::mt19937 g(5);
    // Each of the 200 rounds builds a mail header followed by one to three messages, each quoted 0
    // to 2 levels and folded at widths 35 to 74, and then damages the whole text.
    for (int round = 0; round < 200; ++round) {
        std::string text = kMail;
        for (int k = int(g() % 3); k >= 0; --k)
            text += Fold(QuoteLines(TArmorBuffer::Encode(RandomBytes(g() % 120, g())), "> ", int(g() % 3)),
                         35 + g() % 40) + "\r\n";
        text = Damage(text, g);
        const auto whole = FindArmorBlocks(text);
        ArmorBlockFinder finder;
        std::vector<ArmorBlock> pieces;
        for (std::size_t at = 0; at < text.size();) {
            // The text is fed in chunks of 1 to 64 characters, with the last chunk clipped to what
            // remains.
            const std::size_t size = std::min<std::size_t>(1 + g() % 64, text.size() - at);
            finder.Feed(std::string_view(text).substr(at, size));
            at += size;
            // Blocks are taken after every feed so those already finished come out early; Finish
            // then flushes the last one.
            for (const ArmorBlock& b : finder.TakeBlocks())
                pieces.push_back(b);
        }
        finder.Finish();
        for (const ArmorBlock& b : finder.TakeBlocks())
            pieces.push_back(b);
        ASSERT_EQ(pieces.size(), whole.size()) << text;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            ASSERT_EQ(pieces[i].dataFrom, whole[i].dataFrom);
            ASSERT_EQ(pieces[i].to, whole[i].to);
            // In pieces too: the lines decoder gives what the whole-text one gives.
            ArmorLinesDecoder decoder;
            const std::string_view lines =
                std::string_view(text).substr(whole[i].dataFrom, whole[i].dataTo - whole[i].dataFrom);
            Bytes got;
            // The data lines go in seven characters at a time, with OutputRoom(7) giving the
            // output room one such chunk can need.
            for (std::size_t at = 0; at < lines.size(); at += 7) {
                std::vector<std::uint8_t> out(ArmorLinesDecoder::OutputRoom(7));
                const std::size_t n = decoder.Feed(lines.substr(at, 7), out.data());
                got.insert(got.end(), out.begin(), out.begin() + std::ptrdiff_t(n));
            }
            std::vector<std::uint8_t> out(ArmorLinesDecoder::OutputRoom(0));
            // Finish may still give out bytes held back from the last chunk.
            got.insert(got.end(), out.begin(), out.begin() + std::ptrdiff_t(decoder.Finish(out.data())));
            ASSERT_EQ(got, DecodedBlock(text, whole[i]));
        }
    }
}

TEST(ArmorBlocks, ADamagedLineMakesNoSecondMessage)
{
    // 150 bytes give 300 digits: seven 42-digit lines at indices 2 to 8 and 6 digits at index 9.
    // One line loses a digit and a later one gains an 'A', so the total stays 300.
    auto lines = SplitLines(TArmorBuffer::Encode(RandomBytes(150, 9)));
    lines[3].erase(5, 1);
    lines[5].insert(0, "A");
    // The second text also folds the second banner line at 38.
    for (const std::string& text : {JoinLines(lines), Fold(JoinLines(lines), 38, 1)}) {
        const auto blocks = FindArmorBlocks(text);
        ASSERT_EQ(blocks.size(), 1u) << text;
        EXPECT_EQ(blocks[0].digits, 300u);
        EXPECT_TRUE(blocks[0].footer);
    }
}
