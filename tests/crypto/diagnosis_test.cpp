// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/diagnosis.h"

#include "crypto/armor.h"
#include "crypto/blowfish.h"
#include "crypto/container.h"
#include "crypto/diagnosis_facts.h"
#include "crypto/diagnosis_stream.h"
#include "PackContainer.h"
#include "reference.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace zelmarin::test {
namespace {

using reference::Keyed;

// Tests for diagnosing a message that failed to open. The tests pack sample containers, encipher
// them with a key made from a password, and armor them into lines of 42 hex digits. Small edit
// functions then damage chosen lines, and the tests check DiagnoseArmor's kind, the lines it
// names, its mend and its text. Every armor diagnosis is also checked against ArmorDiagnosisStream
// fed the same text in pieces. Later tests cover DiagnoseEncryptedFile and its stream,
// CheckDiagnoseMend's outcomes, and BeginsLikeMessage on hand-made starts.
constexpr std::string_view kPassword = "tulip";

// Filler of a fixed pattern, so a message is the same every run; not zeros, which would make
// the unchecked filler bytes look alike.
void PatternFiller(std::span<std::uint8_t> out)
{
    // Byte i is 0x5A + 17 * i, wrapping modulo 256. Because 17 is odd, the pattern does not repeat
    // within 256 bytes.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::uint8_t(0x5A + 17 * i);
}

Bytes Enciphered(Bytes container)
{
    // The container is taken by value and enciphered in place, so the caller's copy stays plain.
    Keyed(kPassword)->EncryptBuffer(container);
    return container;
}

// A message of text and one attachment: 828 bytes, so 40 data lines on lines 3 to 42. The text
// repeats no 8-byte block: a block that arrived once more elsewhere is not mended (a pair of
// equal changes escapes the checksum).
Bytes SampleContainer(std::size_t attachmentBytes = 500)
{
    std::string text;
    // Random bytes from seed 3 become the text: a byte divisible by 9 gives a space, and any other
    // byte gives the letter 'a' + r % 26.
    for (const std::uint8_t r : RandomBytes(300, 3))
        text += r % 9 == 0 ? ' ' : char('a' + r % 26);
    // Characters 100 and 101 become CR LF, so the text holds a line break and keeps its 300
    // characters.
    text.replace(100, 2, "\r\n");
    // One attachment of attachmentBytes random bytes from seed 7. With the default of 500, the
    // container is the 828 bytes named above.
    const std::vector<ContainerFile> files{{"photo.jpg", RandomBytes(attachmentBytes, 7)}};
    return PackContainer(B(text), files, PatternFiller);
}

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    // Splits only at CR LF, so a lone CR or LF stays inside its line. A text ending in CR LF gives
    // a last empty line, which lets Joined rebuild the text exactly.
    for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(text.substr(from, at - from));
    lines.push_back(text.substr(from));
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\r\n" : "") + lines[i];
    return text;
}

using Lines = std::vector<std::string>;
using LineDamage = std::function<void(Lines&)>;

// Line numbers are those of the armored text, from 1: the banners are lines 1 and 2.
LineDamage LoseDigit(std::size_t line, std::size_t at)
{
    // The line is counted from 1 and the digit index from 0. A repair reports its position from 1,
    // so index at is told as digit at + 1.
    return [=](Lines& l) { l[line - 1].erase(at, 1); };
}

LineDamage AddDigit(std::size_t line, std::size_t at, char digit)
{
    return [=](Lines& l) { l[line - 1].insert(at, 1, digit); };
}

LineDamage ChangeDigit(std::size_t line, std::size_t at)
{
    // A '7' becomes '8' and anything else becomes '7', so the digit always differs from the
    // original and is still a hex digit.
    return [=](Lines& l) { l[line - 1][at] = l[line - 1][at] == '7' ? '8' : '7'; };
}

// What a diagnosis tells the user, all of it but the mend.
std::string Told(const Diagnosis& d)
{
    std::string lines;
    for (const DamagedLine& line : d.damagedLines)
        lines += std::to_string(line.line) + ":" + std::to_string(line.digits) + (line.last ? "L " : " ");
    // The repair is left out, so a diagnosis made without mend searches can be compared with a
    // full one.
    return std::to_string(int(d.kind)) + " " + lines + std::to_string(d.damagedLineCount) + " " + DiagnosisText(d);
}

// The diagnosis in pieces tells what the whole text's does without the searches for a mend,
// whatever the pieces' sizes (a run of '<' or '>', a CR LF or a line split between two).
void ExpectStreamAgrees(std::string_view text, std::string_view password)
{
    const auto cipher = Keyed(password);
    const std::string whole = Told(detail::DiagnoseArmorWhole(text, *cipher, false));
    // A piece of 1 splits everything. A piece of 7 can split a run of seven '<'. A 42-digit line
    // plus CR LF is 44 characters, so pieces of 43 cut each line one place earlier than the last,
    // including between CR and LF. Any text shorter than 4096 goes in one Feed.
    for (const std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(43), std::size_t(4096)}) {
        ArmorDiagnosisStream stream(*cipher);
        for (std::size_t at = 0; at < text.size(); at += piece)
            stream.Feed(text.substr(at, piece));
        EXPECT_EQ(Told(stream.Finish()), whole) << "pieces of " << piece;
    }
}

Diagnosis Diagnose(const std::string& text, std::string_view password = kPassword)
{
    // Every diagnosis here is first checked against the stream form, then the full diagnosis with
    // mend searches is returned.
    ExpectStreamAgrees(text, password);
    return DiagnoseArmor(text, *Keyed(password));
}

TEST(DiagnoseArmor, Cases)
{
    const Bytes container = SampleContainer();
    const std::string armor = TArmorBuffer::Encode(Enciphered(container));
    ASSERT_EQ(LinesOf(armor).size(), 2u + 40u + 2u);

    struct Case {
        const char* name;
        LineDamage damage;
        std::string_view password;
        DiagnosisKind kind;
        std::vector<std::size_t> lines;  // damaged lines named, in order
        bool repaired;
        std::string words;  // in what the user is told
    };
    // On the last line, losing a digit turns 18 digits into 17, hence "an odd number". With a
    // wrong password the kind stays WrongPassword even when the text is also cut short.
    const std::vector<Case> cases = {
        {"wrong password", [](Lines&) {}, "tulips", DiagnosisKind::WrongPassword, {}, false, "password is probably wrong"},
        {"one digit lost", LoseDigit(9, 17), kPassword, DiagnosisKind::DamagedLine, {9}, true, "line 9 has 41 digits"},
        {"one digit lost at a line's start", LoseDigit(20, 0), kPassword, DiagnosisKind::DamagedLine, {20}, true, "line 20"},
        {"one digit lost in the first line", LoseDigit(3, 5), kPassword, DiagnosisKind::DamagedLine, {3}, true, "line 3"},
        {"one digit added among the first bytes", AddDigit(5, 0, '7'), kPassword, DiagnosisKind::DamagedLine, {5}, true,
         "line 5"},
        {"one digit added", AddDigit(14, 30, 'B'), kPassword, DiagnosisKind::DamagedLine, {14}, true, "line 14 has 43 digits"},
        {"one digit lost on the last line", LoseDigit(42, 3), kPassword, DiagnosisKind::DamagedLine, {42}, true, "an odd number"},
        {"two lines damaged",
         [](Lines& l) {
             LoseDigit(9, 17)(l);
             AddDigit(30, 2, '0')(l);
         },
         kPassword, DiagnosisKind::DamagedLine, {9, 30}, false, "line 9 has 41 digits where 42 belong; line 30 has 43"},
        {"a lost digit and a changed one on a line",
         [](Lines& l) {
             LoseDigit(9, 17)(l);
             ChangeDigit(9, 30)(l);
         },
         kPassword, DiagnosisKind::DamagedLine, {9}, false, "line 9"},
        {"footer and last lines missing", [](Lines& l) { l.resize(35); }, kPassword, DiagnosisKind::CutShort, {}, false,
         "cut short"},
        {"cut inside a line", [](Lines& l) { l.resize(30); l.back().resize(17); }, kPassword, DiagnosisKind::CutShort, {},
         false, "cut short"},
        {"cut short, wrong password", [](Lines& l) { l.resize(35); }, "tulips", DiagnosisKind::WrongPassword, {}, false,
         "wrong"},
        {"quoted e-mail with a lost digit",
         [](Lines& l) {
             LoseDigit(11, 40)(l);
             for (std::string& line : l)
                 line = "> " + line;
             l.insert(l.begin(), {"Hello,", "", "On Monday Ann wrote:"});
         },
         kPassword, DiagnosisKind::DamagedLine, {14}, true, "line 14"},
        {"a changed digit", ChangeDigit(25, 11), kPassword, DiagnosisKind::DamagedLine, {25}, true, "line 25"},
        {"a changed digit in the first block", ChangeDigit(3, 9), kPassword, DiagnosisKind::DamagedLine, {3}, true,
         "line 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so damage from one case never reaches the next.
        Lines lines = LinesOf(armor);
        c.damage(lines);
        const Diagnosis d = Diagnose(Joined(lines), c.password);
        EXPECT_EQ(d.kind, c.kind);
        std::vector<std::size_t> named;
        for (const DamagedLine& line : d.damagedLines)
            named.push_back(line.line);
        EXPECT_EQ(named, c.lines);
        // ASSERT stops the case before an absent repair would be dereferenced.
        ASSERT_EQ(d.repair.has_value(), c.repaired);
        if (d.repair) {
            EXPECT_EQ(d.repair->line, c.lines.front());
            // The mend must give back the original container byte for byte.
            EXPECT_EQ(S(d.repair->container), S(container));
        }
        EXPECT_NE(DiagnosisText(d).find(c.words), std::string::npos) << DiagnosisText(d);
    }
}

TEST(DiagnoseArmor, RepairSaysWhereAndWhat)
{
    const std::string armor = TArmorBuffer::Encode(Enciphered(SampleContainer()));
    struct Case {
        const char* name;
        LineDamage damage;
        ArmorRepair::Fault fault;
        std::size_t position;
        std::string words;
    };
    const Lines intact = LinesOf(armor);
    // A digit unlike both neighbours, so that exactly one place mends the line.
    std::size_t lone = 20;
    while (intact[7][lone] == intact[7][lone - 1] || intact[7][lone] == intact[7][lone + 1])
        ++lone;
    // Kept before the damage, because the expected text quotes the digit that was lost.
    const char lost = intact[7][lone];
    // Positions are told from 1: index lone is told as lone + 1, insertion at index 6 as digit 7,
    // and index 0 as digit 1. The added digit is 'F', or 'E' when the digit before the insertion
    // point is 'F', so it never equals that digit.
    const std::vector<Case> cases = {
        {"lost", LoseDigit(8, lone), ArmorRepair::Fault::DigitMissing, lone + 1,
         std::string("line 8 had lost a digit; '") + lost + "' was put back as digit " + std::to_string(lone + 1)},
        {"added", AddDigit(8, 6, intact[7][5] == 'F' ? 'E' : 'F'), ArmorRepair::Fault::DigitExtra, 7,
         "line 8 had a digit too many; digit 7 of the line"},
        {"changed", ChangeDigit(8, 0), ArmorRepair::Fault::DigitChanged, 1, "line 8 had a changed digit; digit 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lines lines = intact;
        c.damage(lines);
        const Diagnosis d = Diagnose(Joined(lines));
        ASSERT_TRUE(d.repair);
        EXPECT_EQ(d.repair->fault, c.fault);
        EXPECT_EQ(d.repair->line, 8u);
        EXPECT_EQ(d.repair->position, c.position);
        EXPECT_NE(RepairText(*d.repair).find(c.words), std::string::npos) << RepairText(*d.repair);
    }
}

TEST(DiagnoseArmor, LinesAreCountedAsEditorsCountThem)
{
    const Bytes container = SampleContainer();
    Lines lines = LinesOf(TArmorBuffer::Encode(Enciphered(container)));
    LoseDigit(9, 17)(lines);
    const std::string crlf = Joined(lines);
    auto replaced = [&crlf](std::string_view by) {
        std::string text;
        // Every CR LF is replaced by the given break, and i steps past the LF so it is not copied.
        for (std::size_t i = 0; i < crlf.size(); ++i) {
            if (crlf.compare(i, 2, "\r\n") == 0) {
                text += by;
                ++i;
            } else {
                text += crlf[i];
            }
        }
        return text;
    };
    for (const std::string_view breaks : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(breaks)));
        const Diagnosis d = Diagnose(replaced(breaks));
        ASSERT_TRUE(d.repair);
        EXPECT_EQ(d.repair->line, 9u);
        EXPECT_EQ(S(d.repair->container), S(container));
    }
    // A blank line, and CR CR LF (a break that a mail gateway doubled), count as lines too.
    Lines spaced = lines;
    spaced.insert(spaced.begin() + 4, "");
    spaced[2] += "\r";
    const Diagnosis d = Diagnose(Joined(spaced));
    ASSERT_TRUE(d.repair);
    EXPECT_EQ(d.repair->line, 11u);
}

TEST(DiagnoseArmor, NoRepairWhenManyWaysMatch)
{
    // 23 bytes: the last three are filler that neither the checksum nor the walk reads, and they
    // sit on the last line; a digit lost there can be put back many ways, so none is taken.
    const Bytes container = PackContainer(B("ten chars!"), {}, PatternFiller);
    ASSERT_EQ(container.size(), 23u);
    Lines lines = LinesOf(TArmorBuffer::Encode(Enciphered(container)));
    ASSERT_EQ(lines[3].size(), 4u);
    // Leaves 3 digits on the last line.
    lines[3].erase(2, 1);
    const Diagnosis d = Diagnose(Joined(lines));
    EXPECT_EQ(d.kind, DiagnosisKind::DamagedLine);
    EXPECT_FALSE(d.repair);
}

TEST(DiagnoseArmor, NoRepairThatCopiesDamageElsewhere)
{
    // 2000 zero bytes encipher to one block over and over. A digit changed in one copy and the
    // same digit lost in another: putting the changed value back where the digit was lost makes
    // the two damaged blocks equal, and the XOR checksum, blind to a pair, would match.
    const std::vector<ContainerFile> files{{"zeros.bin", Bytes(2000, 0)}};
    const Bytes container = PackContainer(B("x"), files, PatternFiller);
    const Lines intact = LinesOf(TArmorBuffer::Encode(Enciphered(container)));
    const auto digitAt = [](Lines& lines, std::size_t digit) -> std::string::iterator {
        // Maps a digit index counted across the data to its place: 42 digits per line, with the
        // data starting at lines[2].
        return lines[2 + digit / 42].begin() + std::ptrdiff_t(digit % 42);
    };
    const std::size_t changed = 16 * 10 + 5;  // block 10, its sixth digit
    const std::size_t lost = 16 * 100 + 5;    // the same digit of block 100 (line 41)

    Lines onlyLost = intact;
    onlyLost[2 + lost / 42].erase(digitAt(onlyLost, lost));
    // With only the lost digit, the mend is taken even though blocks repeat.
    const Diagnosis mended = Diagnose(Joined(onlyLost));
    ASSERT_TRUE(mended.repair) << "a lost digit in a run of equal blocks is mended";
    EXPECT_EQ(S(mended.repair->container), S(container));

    Lines both = onlyLost;
    char& digit = *digitAt(both, changed);
    // The changed digit sits at the same place within its block as the lost one.
    digit = digit == '7' ? '8' : '7';
    const Diagnosis d = Diagnose(Joined(both));
    EXPECT_EQ(d.kind, DiagnosisKind::DamagedLine);
    EXPECT_FALSE(d.repair) << RepairText(*d.repair);
    ASSERT_TRUE(d.refused);
    EXPECT_EQ(d.refused->mend.line, 2 + lost / 42 + 1);
    EXPECT_EQ(d.refused->mend.fault, ArmorRepair::Fault::DigitMissing);
    EXPECT_EQ(d.refused->repeatedLine, 2 + changed / 42 + 1);
    EXPECT_NE(DiagnosisText(d).find("line 41 has 41 digits where 42 belong; it could not be mended safely: putting '"),
              std::string::npos)
        << DiagnosisText(d);
}

TEST(DiagnoseArmor, ARefusedMendSaysWhereTheDamageIs)
{
    // Container bytes 8 to 15 (the text's 4th to 11th) come again at bytes 24 to 31, on lines 3
    // and 4: a digit changed in either copy makes the start unreadable, and the mend that
    // makes the check pass gives two equal blocks, so it is found but not taken.
    const std::string text = "abcQRSTUVWXhello thQRSTUVWX and then some words that differ.";
    const Bytes container = PackContainer(B(text), {}, PatternFiller);
    // Checks that the two 8-byte copies really are equal before the test relies on it.
    ASSERT_EQ(Bytes(container.begin() + 8, container.begin() + 16), Bytes(container.begin() + 24, container.begin() + 32));
    const Lines intact = LinesOf(TArmorBuffer::Encode(Enciphered(container)));
    for (const std::size_t changed : {16u + 3u, 48u + 1u}) {  // a digit of the second or the fourth block
        SCOPED_TRACE(changed);
        Lines lines = intact;
        char& digit = lines[2 + changed / 42][changed % 42];
        digit = digit == '7' ? '8' : '7';
        const Diagnosis d = Diagnose(Joined(lines));
        EXPECT_EQ(d.kind, DiagnosisKind::DamagedLine);
        EXPECT_FALSE(d.repair);
        ASSERT_TRUE(d.refused);
        EXPECT_EQ(d.refused->mend.fault, ArmorRepair::Fault::DigitChanged);
        // rfind from position 0 checks that the text begins with this sentence, which names both
        // lines whichever copy was changed.
        EXPECT_EQ(DiagnosisText(d).rfind("the message is damaged: a digit was changed on line 3 or line 4; it could not "
                                         "be mended safely: making digit ",
                                         0),
                  0u)
            << DiagnosisText(d);
        EXPECT_NE(DiagnosisText(d).find("makes the check pass, but gives a block like one on line "), std::string::npos);
    }
}

TEST(DiagnoseArmor, ChangedDigitInALargeMessageIsNotSearched)
{
    const Bytes container = SampleContainer(kChangedDigitSearchBytes + 1000);
    Lines lines = LinesOf(TArmorBuffer::Encode(Enciphered(container)));
    ChangeDigit(1000, 11)(lines);
    const Diagnosis d = Diagnose(Joined(lines));
    EXPECT_EQ(d.kind, DiagnosisKind::DamagedNotLocated);
    EXPECT_FALSE(d.repair);
    EXPECT_NE(DiagnosisText(d).find("changed"), std::string::npos);
}

TEST(DiagnoseArmor, ManyWrongPasswordsAreAllTakenForWrong)
{
    const std::string armor = TArmorBuffer::Encode(Enciphered(SampleContainer()));
    // Passwords "guess 0" to "guess 199". Each goes through Diagnose, so the stream form is
    // checked too.
    for (int i = 0; i < 200; ++i) {
        const std::string password = "guess " + std::to_string(i);
        EXPECT_EQ(Diagnose(armor, password).kind, DiagnosisKind::WrongPassword) << password;
    }
}

TEST(DiagnoseArmor, BareDigitsWithoutBanners)
{
    // A block pasted without its banners, or with every line break lost, is still read.
    const Bytes container = SampleContainer();
    Lines lines = LinesOf(TArmorBuffer::Encode(Enciphered(container)));
    lines = Lines(lines.begin() + 2, lines.end() - 2);
    LoseDigit(5, 4)(lines);
    Diagnosis d = Diagnose(Joined(lines));
    ASSERT_TRUE(d.repair);
    EXPECT_EQ(d.repair->line, 5u);
    EXPECT_EQ(S(d.repair->container), S(container));

    std::string oneLine;
    // Joins every line, banners included, with no break at all.
    for (const std::string& line : LinesOf(TArmorBuffer::Encode(Enciphered(container))))
        oneLine += line;
    EXPECT_EQ(Diagnose(oneLine, "tulips").kind, DiagnosisKind::WrongPassword);
    // A year in a sentence is two bytes, no message at all.
    const Diagnosis year = Diagnose("See you in 2027.");
    EXPECT_EQ(year.kind, DiagnosisKind::NotAMessage);
    EXPECT_NE(DiagnosisText(year).find("too few digits"), std::string::npos);
}

TEST(ArmorDiagnosisStream, AgreesWithTheWholeText)
{
    const Bytes container = SampleContainer();
    const std::string armor = TArmorBuffer::Encode(Enciphered(container));
    const Lines intact = LinesOf(armor);
    std::string unbroken;
    for (const std::string& line : intact)
        unbroken += line;
    struct Case {
        const char* name;
        std::function<std::string()> text;
    };
    // Copies the intact lines and applies one edit.
    const auto damaged = [&](const LineDamage& damage) {
        Lines lines = intact;
        damage(lines);
        return Joined(lines);
    };
    // Each text is built only when its case runs.
    const std::vector<Case> cases = {
        {"whole", [&] { return armor; }},
        {"a second banner voids the lines before it", [&] { return "junk\r\n>>>>>>>>> 12 34\r\n" + armor; }},
        {"nine '>' and a lone CR", [&] { return damaged([](Lines& l) { l[0] += ">\r"; l[9].erase(3, 1); }); }},
        {"breaks lost on one line", [&] { return damaged([](Lines& l) { l[10] += l[11]; l.erase(l.begin() + 11); }); }},
        {"breaks lost in the first line", [&] { return damaged([](Lines& l) { l[2] += l[3] + l[4]; l.erase(l.begin() + 3, l.begin() + 5); }); }},
        {"every break lost", [&] { return unbroken; }},
        {"every break lost, one digit too", [&] { return unbroken.substr(0, 500) + unbroken.substr(501); }},
        {"a short line and a long one", [&] { return damaged([](Lines& l) { l[7].resize(9); l[20] += "ABCDEF0123"; }); }},
        {"a zero character cuts it", [&] { return armor.substr(0, 900) + '\0' + armor.substr(900); }},
        {"CR CR LF breaks", [&] { return damaged([](Lines& l) { for (std::string& line : l) line += "\r"; l[5].erase(0, 2); }); }},
        {"footer then more lines", [&] { return armor + "\r\n" + intact[6] + "\r\n"; }},
        {"'<' runs of seven", [&] { return damaged([](Lines& l) { l[4] = "<<<<<<<" + l[4] + "<<<<<<<"; }); }},
        {"many damaged lines", [&] { return damaged([](Lines& l) { for (std::size_t i = 3; i < 40; i += 2) l[i].pop_back(); }); }},
        {"a long first record", [] {
             const std::vector<ContainerFile> files{{std::string(1030, 'n'), RandomBytes(3000, 9)}, {"b", B("bee")}};
             Lines lines = LinesOf(TArmorBuffer::Encode(Enciphered(PackContainer({}, files, PatternFiller))));
             lines[60].erase(5, 1);
             return Joined(lines);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Agreement is checked under both the right password and a wrong one.
        for (const std::string_view password : {kPassword, std::string_view("tulips")})
            ExpectStreamAgrees(c.text(), password);
    }
}

TEST(DiagnoseEncryptedFile, Cases)
{
    const Bytes container = SampleContainer();
    const Bytes file = Enciphered(container);
    struct Case {
        const char* name;
        std::function<Bytes()> deciphered;
        DiagnosisKind kind;
        std::string words;
    };
    auto decipher = [](Bytes bytes, std::string_view password) {
        Keyed(password)->DecryptBuffer(bytes);
        return bytes;
    };
    const std::vector<Case> cases = {
        {"wrong password", [&] { return decipher(file, "tulips"); }, DiagnosisKind::WrongPassword, "password is probably wrong"},
        {"cut short", [&] { return decipher(Bytes(file.begin(), file.begin() + 600), kPassword); },
         DiagnosisKind::CutShort, "the file was cut short"},
        {"cut into the filler", [&] { return decipher(Bytes(file.begin(), file.end() - 3), kPassword); },
         DiagnosisKind::CutShort, "cut short"},
        {"a damaged block", [&] {
             Bytes damaged = file;
             // Flips one bit of enciphered byte 500. A file has no lines, so the expected kind is
             // damage that is not placed.
             damaged[500] ^= 0x10;
             return decipher(damaged, kPassword);
         },
         DiagnosisKind::DamagedNotLocated, "the file is damaged"},
        {"whole", [&] { return container; }, DiagnosisKind::None, "whole"},
        {"too short", [&] { return decipher(Bytes(file.begin(), file.begin() + 10), kPassword); },
         DiagnosisKind::NotAMessage, "too short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes deciphered = c.deciphered();
        const Diagnosis d = DiagnoseEncryptedFile(deciphered);
        EXPECT_EQ(d.kind, c.kind);
        // In pieces, from the enciphered bytes, it tells the same.
        Bytes enciphered = deciphered;
        Keyed(kPassword)->EncryptBuffer(enciphered);
        const auto cipher = Keyed(kPassword);
        EncryptedFileDiagnosisStream stream(*cipher);
        // Pieces of 5 cross the 8-byte block boundaries, and the last piece is clamped to what
        // remains.
        for (std::size_t at = 0; at < enciphered.size(); at += 5)
            stream.Feed(std::span(enciphered).subspan(at, std::min<std::size_t>(5, enciphered.size() - at)));
        EXPECT_EQ(Told(stream.Finish()), Told(d));
        // A file diagnosis never carries a mend.
        EXPECT_FALSE(d.repair);
        EXPECT_NE(DiagnosisText(d).find(c.words), std::string::npos) << DiagnosisText(d);
    }
}

// Diagnosed only after a failed check, and taken mended only when the diagnosis holds a mend.
TEST(CheckDiagnoseMend, Outcomes)
{
    using Outcome = CheckedMessage::Outcome;
    Diagnosis mended;
    mended.kind = DiagnosisKind::DamagedLine;
    // An empty repair is enough, since the outcome looks only at whether a repair is present.
    mended.repair.emplace();
    Diagnosis wrong;
    wrong.kind = DiagnosisKind::WrongPassword;
    const struct {
        const char* name;
        bool checksumOk;
        std::optional<Diagnosis> diagnosis;
        Outcome outcome;
    } cases[] = {
        {"passed", true, wrong, Outcome::Passed},
        {"mended", false, mended, Outcome::Mended},
        {"wrong password", false, wrong, Outcome::Failed},
        {"no second look", false, std::nullopt, Outcome::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        // The callback counts its calls, so the test sees whether a diagnosis was asked for.
        const CheckedMessage checked = CheckDiagnoseMend(c.checksumOk, [&] {
            ++asked;
            return c.diagnosis;
        });
        EXPECT_EQ(checked.outcome, c.outcome);
        // A diagnosis is asked for only after a failed checksum, so the "passed" case never sees
        // its wrong-password diagnosis.
        EXPECT_EQ(asked, c.checksumOk ? 0 : 1);
        // The diagnosis is kept only when it was asked for and one came back.
        EXPECT_EQ(checked.diagnosis.has_value(), !c.checksumOk && c.diagnosis.has_value());
        if (checked.diagnosis) {
            EXPECT_EQ(checked.diagnosis->kind, c.diagnosis->kind);
        }
    }
}

TEST(BeginsLikeMessage, Starts)
{
    auto withFiller = [](Bytes b) {
        // Appends kFillerSize bytes of 0x33, so each hand-made start has filler after it; "too
        // short" gets none.
        b.resize(b.size() + kFillerSize, 0x33);
        return b;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        bool expected;
    };
    const Bytes sample = SampleContainer();
    // A sample's first 40 bytes are accepted, so a start alone is enough to look like a message.
    const std::vector<Case> cases = {
        {"text", PackContainer(B("Dear Ann,\r\nthe keys are under the mat."), {}, PatternFiller), true},
        {"text cut inside", Bytes(sample.begin(), sample.begin() + 40), true},
        {"file first", PackContainer({}, std::vector<ContainerFile>{{"a.txt", B("hello")}}, PatternFiller), true},
        {"empty text", withFiller(FromHex("00000000" "01" "00")), false},
        {"control bytes in the text", withFiller(FromHex("00000000" "01" "414203444500")), false},
        {"unknown tag", withFiller(FromHex("00000000" "07" "414243444500")), false},
        {"file of size zero", withFiller(FromHex("00000000" "02" "6100" "00000000")), false},
        {"negative file size", withFiller(FromHex("00000000" "02" "6100" "000000F0")), false},
        {"text then a second text", withFiller(FromHex("00000000" "01" "4100" "01" "4200")), false},
        {"file then junk", withFiller(FromHex("00000000" "02" "6100" "01000000" "41" "09" "4142")), false},
        {"too short", FromHex("0000000001"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BeginsLikeMessage(c.bytes), c.expected) << c.name;
}

} // namespace
} // namespace zelmarin::test
