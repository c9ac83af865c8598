// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/armor.h"
#include "crypto/armor_kernels.h"
#include "reference.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <random>

using namespace zelmarin;
using namespace zelmarin::test;
using zelmarin::reference::ArmorPaths;
using zelmarin::reference::ForcedPath;
using zelmarin::reference::ReferenceDecode;

namespace {

const std::string kLine1 = "><^'> ---- Download Zelmarin! ------------";
const std::string kLine2 = "--------- START CUT/COPY HERE ---->>>>>>>>";
const std::string kFoot1 = "<<<<<<<<-- END CUT/COPY HERE -------------";
const std::string kFoot2 = "-------- http://www.zelmarin.io ---- <'^><";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        const auto at = text.find("\r\n", from);
        lines.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return lines;
        from = at + 2;
    }
}

std::string Quote(const std::string& text, const std::string& mark)
{
    std::string out = mark;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '\n')
            out += mark;
    }
    return out;
}

} // namespace

TEST(Armor, BannersAre42Wide)
{
    // Each banner line is 42 characters, so a header or footer is 42 + 2 + 42 + 2 = 88 characters
    // long.
    for (const auto& l : {kLine1, kLine2, kFoot1, kFoot2})
        EXPECT_EQ(l.size(), 42u) << l;
    // The header ends with "\r\n" and the footer starts with one, so the data lines sit between
    // them with no extra separator.
    EXPECT_EQ(TArmorBuffer::kHeader, kLine1 + "\r\n" + kLine2 + "\r\n");
    EXPECT_EQ(TArmorBuffer::kFooter, "\r\n" + kFoot1 + "\r\n" + kFoot2);
    EXPECT_EQ(TArmorBuffer::kHeader.size(), 88u);
    EXPECT_EQ(TArmorBuffer::kFooter.size(), 88u);
}

TEST(Armor, WorkedExampleAbc)
{
    const std::string text = TArmorBuffer::Encode(B("abc"));
    // "abc" becomes the upper-case hex digits 616263 on a single data line.
    EXPECT_EQ(text, kLine1 + "\r\n" + kLine2 + "\r\n616263\r\n" + kFoot1 + "\r\n" + kFoot2);
    TArmorBuffer armor;
    EXPECT_EQ(S(armor.Decode(text)), "abc");
    EXPECT_EQ(S(armor.Decode(Quote(text, "> "))), "abc");
    EXPECT_EQ(S(armor.Decode(Quote(text, ">> "))), "abc");
}

TEST(Armor, EmptyInputGivesAnEmptyLine)
{
    const std::string text = TArmorBuffer::Encode({});
    // Even an empty input produces one empty data line, so the text has five lines.
    EXPECT_EQ(Lines(text), (std::vector<std::string>{kLine1, kLine2, "", kFoot1, kFoot2}));
    TArmorBuffer armor;
    EXPECT_TRUE(armor.Decode(text).empty());
}

TEST(Armor, LineLengths)
{
    struct Case { std::size_t count; std::vector<std::size_t> dataLines; };
    // Each byte becomes two digits and a line holds 21 bytes; for example, 100 bytes are 200
    // digits, which make four 42-digit lines and one of 32.
    for (const Case& c : {Case{1, {2}}, Case{20, {40}}, Case{21, {42}}, Case{22, {42, 2}}, Case{42, {42, 42}},
                          Case{43, {42, 42, 2}}, Case{100, {42, 42, 42, 42, 32}}}) {
        const Bytes data = RandomBytes(c.count, std::uint32_t(c.count));
        const std::string text = TArmorBuffer::Encode(data);
        const auto lines = Lines(text);
        ASSERT_EQ(lines.size(), 4 + c.dataLines.size()) << c.count;
        EXPECT_EQ(lines.front(), kLine1);
        EXPECT_EQ(lines[1], kLine2);
        EXPECT_EQ(lines[lines.size() - 2], kFoot1);
        EXPECT_EQ(lines.back(), kFoot2);
        for (std::size_t i = 0; i < c.dataLines.size(); ++i)
            EXPECT_EQ(lines[2 + i].size(), c.dataLines[i]) << c.count << " line " << i;
        // Only upper-case hex digits appear in the data lines.
        for (std::size_t i = 0; i < c.dataLines.size(); ++i)
            EXPECT_EQ(lines[2 + i].find_first_not_of("0123456789ABCDEF"), std::string::npos);
    }
}

TEST(Armor, EncodedLengthFollowsThePart)
{
    for (std::size_t n = 0; n < 300; ++n) {
        const std::string text = TArmorBuffer::Encode(RandomBytes(n, 1));
        ASSERT_EQ(text.size(), TArmorBuffer::EncodedLength(n));
        // The reported length counts the terminating zero as well.
        const std::size_t partLength = n == 0 ? 88 + 88 + 1 : 88 + 2 * n + 2 * ((n - 1) / 21) + 88 + 1;
        ASSERT_EQ(text.size() + 1, partLength);
    }
}

TEST(Armor, RoundTripsOfManyLengths)
{
    TArmorBuffer armor;
    for (std::size_t n = 1; n < 500; n += (n < 70 ? 1 : 37)) {
        const Bytes data = RandomBytes(n, std::uint32_t(n) * 3);
        auto got = armor.Decode(TArmorBuffer::Encode(data));
        ASSERT_EQ(Bytes(got.begin(), got.end()), data) << n;
        // Decode's result points into the buffer's own Data storage.
        ASSERT_EQ(armor.Data().data(), got.data());
    }
}

TEST(Armor, DataStartsAsOneZeroByte)
{
    TArmorBuffer armor;
    // A new buffer holds a single zero byte before any decode.
    ASSERT_EQ(armor.Data().size(), 1u);
    EXPECT_EQ(armor.Data()[0], 0);
}

TEST(Armor, SurroundedByAnEmail)
{
    const Bytes data = RandomBytes(50, 50);
    // The digits in the mail text, such as 2024 and CAFE, lie outside the banners and so are not
    // read.
    const std::string text = "Hi Bob,\r\nhere it is (sent 2024, ref AB-12):\r\n\r\n" + TArmorBuffer::Encode(data) +
                             "\r\n\r\n-- \r\nAlice, CAFE 1999\r\n";
    TArmorBuffer armor;
    auto got = armor.Decode(text);
    EXPECT_EQ(Bytes(got.begin(), got.end()), data);
}

TEST(Armor, TwoBlocksDecodeTheFirst)
{
    TArmorBuffer armor;
    auto got = armor.Decode(TArmorBuffer::Encode(B("first")) + "\r\n" + TArmorBuffer::Encode(B("second")));
    // Decode stops at the first footer, so only the first of the two messages comes out.
    EXPECT_EQ(S(got), "first");
}

TEST(Armor, MissingFooterTakesEverythingAfterTheBanner)
{
    std::string text = TArmorBuffer::Encode(B("\x12\x34"));
    // With the footer cut off, Decode reads to the end of the text: it takes 56 and 78, while
    // lower-case "cafe" and the letters of "Signature" give no digits.
    text = text.substr(0, text.find("<<<<<<<<")) + "-- \r\nSignature 56 cafe 78";
    TArmorBuffer armor;
    EXPECT_EQ(ToHex(armor.Decode(text)), "12345678");
}

TEST(Armor, NineGreaterThanSignsStillMarkTheStart)
{
    std::string text = TArmorBuffer::Encode(B("abc"));
    // This gives nine '>' in a row where the banner has eight.
    text.insert(text.find(">>>>>>>>"), ">");
    TArmorBuffer armor;
    EXPECT_EQ(S(armor.Decode(text)), "abc");
}

// Texts that are not a whole armored message, and the bytes Decode finds in them; "!" when it
// finds fewer than two digits, which leaves the bytes of the previous decode in place.
TEST(Armor, DecodeOfPartsAndOddTexts)
{
    const struct {
        std::string_view why;
        std::string_view text;
        std::string_view bytes;
    } cases[] = {
        {"lower-case digits are dropped", ">>>>>>>>\r\n12ab34CD\r\n<<<<<<<<", "1234cd"},
        {"only lower-case digits", "abcdef", "!"},
        {"an odd last digit is ignored", "12345", "1234"},
        {"empty text", "", "!"},
        {"no digits", "no digits here", "!"},
        {"one digit", "only 7", "!"},
        {"bare digits over several lines", "0A1B\r\n2C3D\n4E", "0a1b2c3d4e"},
        {"digits in ordinary text", "In 2024 the CEO said", "2024ce"},
        {"the text ends at its first zero character", std::string_view("1234\0" "5678", 9), "1234"},
        {"scanning stops at the first run of eight '<'", "12<<<<<<<<>>>>>>>>34", "12"},
        {"a footer before the header hides the block", "<<<<<<<<>>>>>>>>34", "!"},
        {"the last run of eight '>' before the footer starts", "AB>>>>>>>>CD>>>>>>>>EF01<<<<<<<<99", "ef01"},
        {"seven of either is not a banner", "AB>>>>>>>CD<<<<<<<EF", "abcdef"},
    };
    // Per the cases, the start is the last run of eight '>' before the first run of eight '<', and
    // shorter runs are read as ordinary text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TArmorBuffer armor;
        // Decoding "keep" first lets the test see whether a failed decode leaves the earlier bytes
        // in place.
        ASSERT_EQ(S(armor.Decode(TArmorBuffer::Encode(B("keep")))), "keep");
        const auto got = armor.Decode(c.text);
        if (c.bytes == "!") {
            EXPECT_TRUE(got.empty());
            EXPECT_EQ(S(armor.Data()), "keep");
        } else {
            EXPECT_EQ(ToHex(got), c.bytes);
        }
    }
    TArmorBuffer armor;
    ASSERT_EQ(S(armor.Decode(TArmorBuffer::Encode(B("keep")))), "keep");
    // A whole message with no bytes yields zero digits, so it counts as a failure and "keep"
    // stays.
    EXPECT_TRUE(armor.Decode(TArmorBuffer::Encode({})).empty());  // a whole message of no bytes
    EXPECT_EQ(S(armor.Data()), "keep");
}

// Which loops the cipher and the armor can run on a processor: one rule for both, and the
// armor's widest loop wants more of AVX-512 than the cipher's.
TEST(CodePaths, WhatEachRoutineCanRun)
{
    using detail::CodePath;
    using detail::Kernel;
    // bare has no features, avx2 adds SSE2 and AVX2, avx512f also adds AVX-512F, and avx512all
    // also adds BW and VBMI.
    detail::CpuFeatures bare, avx2, avx512f, avx512all;
    avx2.sse2 = avx512f.sse2 = avx512all.sse2 = true;
    avx2.avx2 = avx512f.avx2 = avx512all.avx2 = true;
    avx512f.avx512f = avx512all.avx512f = true;
    avx512all.avx512bw = avx512all.avx512vbmi = true;
    detail::CpuFeatures wasm;
    wasm.simd128 = true;
    // The armor's Avx512 path also needs BW and VBMI, so with AVX-512F alone it falls back to
    // Avx2; Plain runs for the cipher on any processor but never for the armor.
    const struct {
        Kernel kernel;
        const detail::CpuFeatures* cpu;
        std::vector<CodePath> runs, cannot;
        CodePath first;  // of Avx512, Avx2, Sse2
    } cases[] = {
        {Kernel::Cipher, &bare, {CodePath::Plain, CodePath::Scalar}, {CodePath::Sse2, CodePath::Avx2, CodePath::Avx512}, CodePath::Scalar},
        {Kernel::Cipher, &avx512f, {CodePath::Avx2, CodePath::Avx512}, {CodePath::Sse2}, CodePath::Avx512},
        {Kernel::Armor, &bare, {CodePath::Scalar}, {CodePath::Plain, CodePath::Sse2, CodePath::Avx2, CodePath::Avx512}, CodePath::Scalar},
        {Kernel::Armor, &avx2, {CodePath::Sse2, CodePath::Avx2}, {CodePath::Plain, CodePath::Avx512}, CodePath::Avx2},
        {Kernel::Armor, &avx512f, {CodePath::Avx2}, {CodePath::Avx512}, CodePath::Avx2},
        {Kernel::Armor, &avx512all, {CodePath::Avx512}, {CodePath::Plain, CodePath::Simd128}, CodePath::Avx512},
        {Kernel::Cipher, &wasm, {CodePath::Plain, CodePath::Scalar}, {CodePath::Simd128, CodePath::Sse2}, CodePath::Scalar},
        {Kernel::Armor, &wasm, {CodePath::Scalar, CodePath::Simd128}, {CodePath::Sse2, CodePath::Avx2}, CodePath::Scalar},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kernel == Kernel::Cipher ? "cipher " : "armor ") +
                     std::to_string(&c - cases));
        for (const CodePath path : c.runs)
            EXPECT_TRUE(detail::CanRun(c.kernel, path, *c.cpu)) << detail::CodePathName(path);
        for (const CodePath path : c.cannot)
            EXPECT_FALSE(detail::CanRun(c.kernel, path, *c.cpu)) << detail::CodePathName(path);
        // FirstRunnable takes the first runnable path in the given order and gives Scalar when
        // none of them can run, as the bare and wasm rows show.
        EXPECT_EQ(detail::FirstRunnable(c.kernel, {CodePath::Avx512, CodePath::Avx2, CodePath::Sse2}, *c.cpu), c.first);
    }
}

TEST(Armor, EveryEncodePathWritesTheSameText)
{
    std::vector<std::string> reference;
    {
        // The reference texts are made with the armor forced onto the scalar path inside this
        // block.
        ForcedPath scalar(detail::Kernel::Armor, detail::ArmorPath::Scalar);
        for (std::size_t n = 0; n < 200; ++n)
            reference.push_back(TArmorBuffer::Encode(RandomBytes(n, std::uint32_t(n))));
        // 100003 bytes make 4762 full lines and one byte left over, so the wide loops run long and
        // then end on a 2-digit line.
        reference.push_back(TArmorBuffer::Encode(RandomBytes(100003, 1)));
    }
    for (auto path : ArmorPaths()) {
        ForcedPath forced(detail::Kernel::Armor, path);
        for (std::size_t n = 0; n < 200; ++n)
            ASSERT_EQ(TArmorBuffer::Encode(RandomBytes(n, std::uint32_t(n))), reference[n])
                << detail::CodePathName(path) << " " << n;
        ASSERT_EQ(TArmorBuffer::Encode(RandomBytes(100003, 1)), reference.back()) << detail::CodePathName(path);
        // EncodeTo writes nothing past its length.
        const Bytes data = RandomBytes(1000, 2);
        // 64 '#' guard characters after the exact length show whether anything is written past it.
        std::string buf(TArmorBuffer::EncodedLength(1000) + 64, '#');
        TArmorBuffer::EncodeTo(data, buf.data());
        ASSERT_EQ(buf.substr(TArmorBuffer::EncodedLength(1000)), std::string(64, '#'));
    }
}

TEST(Armor, FastPathsAgreeWithTheReference)
{
    // Real armor, then damaged in many ways: every line kernel and the character path must
    // give what the plain algorithm gives.
    for (auto path : ArmorPaths()) {
    ForcedPath forced(detail::Kernel::Armor, path);
    std::mt19937 g(314);
    for (int round = 0; round < 3000; ++round) {
        const Bytes data = RandomBytes(g() % 300, g());
        const std::string text = Damage(TArmorBuffer::Encode(data), g);
        TArmorBuffer armor;
        // Decoding "EE" first leaves the one byte 0xEE in the buffer, so a failed decode shows up
        // as that byte staying there.
        armor.Decode("EE");
        Bytes want;
        const bool ok = ReferenceDecode(text, want);
        auto got = armor.Decode(text);
        if (ok) {
            ASSERT_EQ(Bytes(got.begin(), got.end()), want) << detail::CodePathName(path) << text;
        } else {
            ASSERT_TRUE(got.empty()) << text;
            ASSERT_EQ(ToHex(armor.Data()), "ee");
        }
    }
    }
}

// The search for a line's end that splits a text into lines, on every loop: from every position
// of texts whose line ends ('\n', '\r', a zero character) are near and far apart, and fall on
// either side of a vector's width.
TEST(Armor, EveryLineEndPathFindsTheSameEnd)
{
    std::mt19937 g(2718);
    std::vector<std::string> texts;
    for (const std::size_t spacing : {1u, 5u, 15u, 16u, 17u, 44u, 200u}) {
        std::string text;
        for (std::size_t i = 0; i < 400; ++i)
            text += g() % spacing == 0 ? "\n\r"[g() % 2] : char('0' + g() % 40);
        texts.push_back(text);
    }
    // A zero character ends a line too, here after 100 characters.
    texts.push_back(std::string(100, 'A') + '\0' + std::string(40, 'B'));
    texts.push_back(std::string(300, '7'));
    for (auto path : ArmorPaths()) {
        ForcedPath forced(detail::Kernel::Armor, path);
        for (const std::string& text : texts)
            for (std::size_t from = 0; from <= text.size(); ++from) {
                // The expected end is the first '\n', '\r' or zero from the given position, or the
                // text's size; the length of 3 keeps the zero in the set.
                const std::size_t want = std::min(text.find_first_of(std::string_view("\n\r\0", 3), from), text.size());
                ASSERT_EQ(detail::CurrentLineEnd()(text.data(), from, text.size()), want)
                    << detail::CodePathName(path) << " from " << from << " of " << text;
            }
    }
}

// The check for a line of digits, on every loop: lines of digits of every length up to past
// four vectors, each with one character at each place that is next to the digits' ranges or
// has its high bit set.
TEST(Armor, EveryDigitLinePathTellsTheSameLines)
{
    std::mt19937 g(1618);
    for (auto path : ArmorPaths()) {
        ForcedPath forced(detail::Kernel::Armor, path);
        for (std::size_t n = 0; n <= 70; ++n) {
            std::string line;
            for (std::size_t i = 0; i < n; ++i)
                line += detail::kHexDigits[g() % 16];
            ASSERT_TRUE(detail::CurrentAllDigits()(line.data(), n)) << detail::CodePathName(path) << " " << line;
            for (std::size_t at = 0; at < n; ++at)
                for (const char odd : {'/', ':', '@', 'G', 'a', '\0', char(0xB0), char(0xC1)}) {
                    std::string damaged = line;
                    damaged[at] = odd;
                    ASSERT_FALSE(detail::CurrentAllDigits()(damaged.data(), n))
                        << detail::CodePathName(path) << " " << int(odd) << " at " << at << " of " << n;
                }
        }
    }
}

TEST(Armor, LfOnlyAndQuotedLargeArmorDecodes)
{
    for (auto path : ArmorPaths()) {
    ForcedPath forced(detail::Kernel::Armor, path);
    const Bytes data = RandomBytes(100000, 8);
    const std::string text = TArmorBuffer::Encode(data);
    // lf drops every '\r', while quoted puts "> " in front of every line.
    std::string lf, quoted = "> ";
    for (char c : text) {
        if (c != '\r') lf += c;
        quoted += c;
        if (c == '\n') quoted += "> ";
    }
    TArmorBuffer armor;
    auto a = armor.Decode(lf);
    EXPECT_EQ(Bytes(a.begin(), a.end()), data);
    auto b = armor.Decode(quoted);
    EXPECT_EQ(Bytes(b.begin(), b.end()), data);
    auto c = armor.Decode(text);
    EXPECT_EQ(Bytes(c.begin(), c.end()), data);
    }
}

TEST(Armor, EncodeToWritesTheSameText)
{
    // These sizes fall on either side of the 21-byte line boundaries, plus the empty case and one
    // large one.
    for (std::size_t n : {0u, 1u, 20u, 21u, 22u, 41u, 42u, 43u, 1000u}) {
        const Bytes data = RandomBytes(n, std::uint32_t(n));
        std::string buf(TArmorBuffer::EncodedLength(n) + 5, '#');
        // EncodeTo returns the number of characters it writes, which equals EncodedLength.
        EXPECT_EQ(TArmorBuffer::EncodeTo(data, buf.data()), TArmorBuffer::EncodedLength(n));
        EXPECT_EQ(buf.substr(0, TArmorBuffer::EncodedLength(n)), TArmorBuffer::Encode(data));
        EXPECT_EQ(buf.substr(TArmorBuffer::EncodedLength(n)), "#####");
    }
}
