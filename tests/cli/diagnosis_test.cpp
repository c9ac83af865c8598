// SPDX-License-Identifier: GPL-3.0-or-later
// What decrypt says when the check fails: why, and the message mended when one digit was lost,
// added or changed.
#include "CliHarness.h"

#include <functional>

namespace zelmarin::cli::test {
namespace {

using Lines = std::vector<std::string>;

// Splits the text after each '\n', keeping the break on its line so that joined() gives back the
// exact bytes. The piece after the last break is always pushed, even when empty: "a\nb\n" gives
// {"a\n", "b\n", ""}.
Lines linesOf(const std::string& text)
{
    Lines lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(text.substr(from, at - from + 1));
    lines.push_back(text.substr(from));
    return lines;
}

// Inverse of linesOf: a test damages single lines of a copy, then writes the whole text back out
// with this.
std::string joined(const Lines& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line;
    return text;
}

// The line of standard error that begins with the prefix, or "" when there is none.
std::string lineStarting(const std::string& err, const std::string& prefix)
{
    // Only the first occurrence of the prefix is looked at, so a prefix seen in the middle of a
    // line gives "" even if a later line starts with it.
    const std::size_t at = err.find(prefix);
    // The prefix counts only at the very start of err or right after a '\n'.
    if (at == std::string::npos || (at > 0 && err[at - 1] != '\n'))
        return {};
    // When no '\n' follows, find gives npos, and the length npos - at makes substr take the rest
    // of err.
    std::string line = err.substr(at, err.find('\n', at) - at);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();  // a Windows console's line break
    return line;
}

// Fixture that encrypts the same message and photo twice, as armored text m.asc and as an
// encrypted file m.zlm, and keeps the armor's lines for the tests to damage.
class Diagnose : public CliTest {
protected:
    // A message of about 40 data lines (lines 3 to 44 of the armor) and one attachment.
    void SetUp() override
    {
        CliTest::SetUp();
        write("m.txt", "Meet me at the old mill at nine.\nBring the map.\n");
        // 800 bytes of i * 31 + 7 cut to a char (7, 38, 69, ...), so the attachment is binary and
        // spans several lines of the armor.
        std::string photo(800, '\0');
        for (std::size_t i = 0; i < photo.size(); ++i)
            photo[i] = char(i * 31 + 7);
        write("in/photo.jpg", photo);
        ASSERT_EQ(run({"encrypt", "--message", "m.txt", "--attach", "in/photo.jpg", "--output", "m.asc"}).status, 0);
        ASSERT_EQ(run({"encrypt", "--zlm", "--message", "m.txt", "--attach", "in/photo.jpg", "--output", "m.zlm"}).status,
                  0);
        // Each entry keeps its line break, so armor line n is m_armor[n - 1].
        m_armor = linesOf(read(work() / "m.asc"));
        ASSERT_GT(m_armor.size(), 40u);
        // The decrypt helper writes here, and tests check that it stays empty when decryption
        // fails.
        folder("out");
    }

    // Writes content to name and decrypts it into out, with the password fed to the run (kPassword
    // unless given).
    CliResult decrypt(const std::string& name, const std::string& content, std::vector<std::string> extra = {},
                      std::string password = std::string(kPassword))
    {
        write(name, content);
        std::vector<std::string> args = {"decrypt", "--output-dir", "out"};
        // The extra options go before the input name.
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(name);
        return run(args, password);
    }

    Lines m_armor;
};

// Each case damages a copy of the armor or gives another password. It then expects status 2, no
// standard output, no file written, and a Diagnosis line that comes after the mismatch error and
// holds every expected word.
TEST_F(Diagnose, MismatchIsFollowedByWhatWentWrong)
{
    const struct {
        const char* label;
        std::function<void(Lines&)> damage;
        const char* password;
        std::vector<std::string> words;
    } cases[] = {
        {"wrong password", [](Lines&) {}, "not it", {"password", "wrong"}},
        {"footer and last lines missing", [](Lines& l) { l.resize(30); }, kPassword.data(), {"cut short"}},
        {"two lines damaged",
         [](Lines& l) {
             l[6].erase(3, 1);
             l[19].erase(8, 1);
         },
         kPassword.data(),
         {"line 7 has 41 digits", "line 20 has 41 digits"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Lines lines = m_armor;
        c.damage(lines);
        // Every case writes over the same d.asc.
        CliResult result = decrypt("d.asc", joined(lines), {}, c.password);
        std::erase(result.err, '\r');  // a Windows console breaks lines with CR LF
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(listFiles(work() / "out").empty());
        // The position of the error is kept so that the diagnosis can be checked to come after it.
        const std::size_t mismatch = result.err.find("zelmarin-cli: error: Password incorrect or message corrupt!\n");
        // Found with lineStarting, so the words must be on a line that begins with the prefix.
        const std::string diagnosis = lineStarting(result.err, "zelmarin-cli: Diagnosis: ");
        ASSERT_NE(mismatch, std::string::npos) << result.err;
        EXPECT_GT(result.err.find("zelmarin-cli: Diagnosis: "), mismatch) << result.err;
        for (const std::string& word : c.words)
            EXPECT_NE(diagnosis.find(word), std::string::npos) << result.err;
    }
}

TEST_F(Diagnose, AMendThatRepeatsABlockIsNamedNotTaken)
{
    // The text's 4th to 11th bytes are the message's second block, and come again as its fourth:
    // mending a digit changed in the second gives two equal blocks, which the check cannot tell
    // from damage in both.
    write("r.txt", "abcQRSTUVWXhello thQRSTUVWX and then some words that differ.");
    ASSERT_EQ(run({"encrypt", "--message", "r.txt", "--output", "r.asc"}).status, 0);
    Lines lines = linesOf(read(work() / "r.asc"));
    lines[2][19] = lines[2][19] == '7' ? '8' : '7';
    const CliResult result = decrypt("d.asc", joined(lines));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    // A non-empty result means some line begins with this text. What the message proposes for the
    // digit after the quote is not checked.
    EXPECT_NE(lineStarting(result.err, "zelmarin-cli: Diagnosis: the message is damaged: a digit was changed on line 3 "
                                       "or line 4; it could not be mended safely: making digit 20 of line 3 '")
                  .size(),
              0u)
        << result.err;
}

TEST_F(Diagnose, EncryptedFileCutShort)
{
    const std::string zlm = read(work() / "m.zlm");
    // Only the first half of the encrypted file is given.
    const CliResult result = decrypt("d.zlm", zlm.substr(0, zlm.size() / 2));
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(lineStarting(result.err, "zelmarin-cli: Diagnosis: the file was cut short").size(), 0u) << result.err;
}

TEST_F(Diagnose, SalvageStillUnpacksACutMessage)
{
    Lines lines = m_armor;
    lines.resize(10);  // the text fits in the first lines; the photo is cut
    // With --salvage, what decrypts is unpacked even though the armor is cut.
    const CliResult result = decrypt("d.asc", joined(lines), {"--salvage"});
    EXPECT_EQ(result.out, withLineBreaks("Meet me at the old mill at nine.\nBring the map.\n"));
    EXPECT_NE(lineStarting(result.err, "zelmarin-cli: Diagnosis: the message was cut short").size(), 0u) << result.err;
    // What arrived of the photo is kept, without the part of a cipher block the cut left.
    const std::string photo = read(work() / "in/photo.jpg");
    // The cut attachment is written under its name plus ".partial".
    const std::string partial = read(work() / "out/photo.jpg.partial");
    ASSERT_GT(partial.size(), 0u);
    // The partial file must be shorter than the photo and a prefix of it.
    EXPECT_LT(partial.size(), photo.size());
    EXPECT_EQ(partial, photo.substr(0, partial.size()));
    // The warning states the exact shortfall. If 480 bytes arrived, it reads "320 of 800 bytes are
    // missing".
    EXPECT_EQ(lineStarting(result.err, "zelmarin-cli: warning: 'photo.jpg' is incomplete"),
              "zelmarin-cli: warning: 'photo.jpg' is incomplete: " + std::to_string(photo.size() - partial.size()) +
                  " of 800 bytes are missing; what arrived is in '" + shownName(fs::path("out") / "photo.jpg.partial") +
                  "'");
}

// Each case damages one line by a single digit. It then expects full success: status 0, the text,
// the photo byte for byte, a Repaired line naming the line, and no password error.
TEST_F(Diagnose, OneDigitLostAddedOrChangedIsRepaired)
{
    const struct {
        const char* label;
        std::function<void(Lines&)> damage;
        std::string words;
    } cases[] = {
        {"digit lost", [](Lines& l) { l[11].erase(20, 1); }, "line 12 had lost a digit"},
        {"digit added", [](Lines& l) { l[4].insert(0, "7"); }, "line 5 had a digit too many"},
        {"digit changed", [](Lines& l) { l[2][10] = l[2][10] == '0' ? '1' : '0'; }, "line 3 had a changed digit"},
        {"digit lost in a quoted reply",
         [](Lines& l) {
             l[8].erase(0, 1);
             for (std::string& line : l)
                 line = "> " + line;
             l.insert(l.begin(), "Ann wrote:\r\n");
         },
         "line 10 had lost a digit"},
    };
    const std::string photo = read(work() / "in/photo.jpg");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The previous case's photo.jpg is removed, so the read that follows checks only what this
        // case wrote.
        fs::remove_all(work() / "out");
        Lines lines = m_armor;
        c.damage(lines);
        const CliResult result = decrypt("d.asc", joined(lines));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, withLineBreaks("Meet me at the old mill at nine.\nBring the map.\n"));
        EXPECT_EQ(read(work() / "out/photo.jpg"), photo);
        EXPECT_NE(lineStarting(result.err, "zelmarin-cli: Repaired: " + c.words).size(), 0u) << result.err;
        EXPECT_EQ(result.err.find("Password incorrect"), std::string::npos) << result.err;
    }
}

} // namespace
} // namespace zelmarin::cli::test
