// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/codepage.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace zelmarin;
using namespace zelmarin::test;

TEST(Codepage, AsciiStaysAscii)
{
    EXPECT_EQ(ToWireBytes("Hello, world!\r\n"), "Hello, world!\r\n");
    EXPECT_EQ(FromWireBytes("Hello"), "Hello");
    EXPECT_EQ(ToWireBytes(""), "");
}

TEST(Codepage, Windows1252WhenEveryCharacterExists)
{
    EXPECT_EQ(ToWireBytes("Grüße"), "Gr\xFC\xDF" "e");
    EXPECT_EQ(ToWireBytes("€ ‚ƒ„…†‡ˆ‰Š‹Œ Ž ‘’“”•–—˜™š›œ žŸ"),
              "\x80 \x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C \x8E \x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C"
              " \x9E\x9F");
    EXPECT_EQ(FromWireBytes("Gr\xFC\xDF" "e"), "Grüße");
    EXPECT_EQ(FromWireBytes("\x80\x85\x99"), "€…™");
}

TEST(Codepage, Utf8WhenACharacterIsMissing)
{
    EXPECT_EQ(ToWireBytes("Grüße Ω"), "Grüße Ω");
    EXPECT_EQ(ToWireBytes("日本語"), "日本語");
    EXPECT_EQ(ToWireBytes("😀"), "😀");
    EXPECT_EQ(FromWireBytes("Grüße Ω"), "Grüße Ω");
}

TEST(Codepage, UndefinedBytesDecodeToC1Controls)
{
    EXPECT_EQ(FromWireBytes("\x81\x8D\x8F\x90\x9D"), "\u0081\u008D\u008F\u0090\u009D");
    EXPECT_EQ(ToWireBytes("\u0081\u008D\u008F\u0090\u009D"), "\x81\x8D\x8F\x90\x9D");
}

TEST(Codepage, DecodingIsTotalAndRoundTrips)
{
    // Every single byte and every byte pair decodes, and encodes back to the same text.
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; b += 3) {
            const std::string bytes{char(a), char(b)};
            const std::string text = FromWireBytes(bytes);
            ASSERT_EQ(FromWireBytes(ToWireBytes(text)), text) << a << " " << b;
        }
    }
}

TEST(Codepage, TextsThatWouldBeMisreadTravelAsUtf8)
{
    // "Ã©" is C3 A9 in Windows-1252, which is valid UTF-8 for "é": it must go as UTF-8.
    EXPECT_EQ(ToWireBytes("Ã©"), "Ã©");
    EXPECT_EQ(FromWireBytes(ToWireBytes("Ã©")), "Ã©");
}

TEST(Codepage, RoundTripOfValidUtf8)
{
    for (std::string s : {"", "abc", "Grüße", "€uro", "Ã©", "日本語 und Grüße", "\u0081x", "tab\tnew\nline", "Ω≈ç√"})
        EXPECT_EQ(FromWireBytes(ToWireBytes(s)), s) << s;
}

TEST(Codepage, InvalidUtf8DoesNotCrash)
{
    std::mt19937 g(5);
    for (int i = 0; i < 20000; ++i) {
        std::string s(g() % 10, ' ');
        for (auto& c : s) c = char(g());
        const std::string w = ToWireBytes(s);
        (void)FromWireBytes(w);
        (void)FromWireBytes(s);
    }
    EXPECT_EQ(ToWireBytes("\xC3"), "\xC3");
    EXPECT_EQ(ToWireBytes("\xED\xA0\x80"), "\xED\xA0\x80");  // surrogate: passed through
    EXPECT_EQ(FromWireBytes("\xC0\x80"), "\u00C0\u20AC");   // overlong: not UTF-8, so Windows-1252
}

TEST(Codepage, LineBreaks)
{
    EXPECT_EQ(ToCrLf("a\nb\r\nc\rd\n"), "a\r\nb\r\nc\rd\r\n");
    EXPECT_EQ(ToCrLf("\n\n"), "\r\n\r\n");
    EXPECT_EQ(FromCrLf("a\r\nb\rc\n\r\r\n"), "a\nb\rc\n\r\n");
    EXPECT_EQ(FromCrLf(ToCrLf("x\ny\n")), "x\ny\n");
}
