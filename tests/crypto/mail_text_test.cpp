// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/html_text.h"
#include "crypto/mail_text.h"
#include "crypto/text_charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zelmarin;

namespace {

// One row of the table below: name labels a failure, mail is the raw input handed to MailText, and
// text is the exact output expected.
struct MailCase {
    std::string name;
    std::string mail;
    std::string text;
};

// A header block of CRLF lines with no blank line at its end, so each case appends its own fields
// and then the empty line that starts the body.
const std::string kHeaders = "From: Alice <alice@example.org>\r\nTo: bob@example.org\r\n"
                             "Date: Sat, 01 Jan 2022 10:00:00 +0100\r\nMIME-Version: 1.0\r\n";

} // namespace

// Each expected output shows how MailText frames what it finds: a text part keeps its own line
// ends and is followed by one newline, so Hello\r\n comes out as Hello\r\n\n. Quoted-printable
// drops soft breaks, including one with spaces after the '='. It accepts lowercase hex as in =3e,
// keeps a stray =Z as it stands and turns a hard CRLF into a newline. The encoding name matches in
// any case, as BASE64 shows.
TEST(MailText, EveryTextPartDecoded)
{
    // In multipart/alternative the plain part wins over HTML, and a text/calendar part is skipped.
    // Preamble, epilogue, attachments, images and empty parts add nothing, not even a newline. A
    // part with no Content-Type is read as plain text. A boundary folded onto the next header line
    // still counts, and --outer2 is not taken for --outer. Latin-1, windows-1252 and ISO-8859-15
    // parts become UTF-8. An mbox splits on its From lines while From here on stays in the body.
    // Forwarded and digest parts have their headers read and skipped.
    for (const MailCase& c : std::vector<MailCase>{
             {"plain", kHeaders + "Subject: hi\r\n\r\nHello\r\n", "Hello\r\n\n"},
             {"base64 utf-8",
              kHeaders + "Content-Type: text/plain; charset=\"UTF-8\"\r\nContent-Transfer-Encoding: BASE64\r\n\r\n"
                         "R3LDvMOfZSA+Pj4+\r\nPj4+Pgo=\r\n",
              "Grüße >>>>>>>>\n\n"},
             {"quoted-printable, soft line breaks and a stray '='",
              kHeaders + "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                         "AB=\r\nCD=3E=3e =  \r\n=C3=BC a=Zb\r\nend=\r\n",
              "ABCD>> ü a=Zb\nend\n"},
             {"html only",
              kHeaders + "Content-Type: text/html; charset=us-ascii\r\n\r\n"
                         "<html><head><title>T 1234</title><style>p{color:#ABCDEF}</style></head><body>"
                         "<p class=\"a>b\">&gt;&gt;&#62;&#x3E;&amp;&nbsp;x</p><div>A<br>B</div><!-- 99 --></body></html>",
              "\n>>>>& x\n\nA\nB\n\n"},
             {"multipart/alternative prefers the plain text, and no preamble or epilogue",
              kHeaders + "Content-Type: multipart/alternative; boundary=\"b1\"\r\n\r\nThis is MIME 0123\r\n"
                         "--b1\r\nContent-Type: text/plain\r\n\r\nplain AB\r\n"
                         "--b1\r\nContent-Type: text/html\r\n\r\n<p>html CD</p>\r\n--b1--\r\nepilogue 4567\r\n",
              "plain AB\r\n\n"},
             {"multipart/alternative without plain text takes the HTML",
              kHeaders + "Content-Type: multipart/alternative; boundary=b1\r\n\r\n"
                         "--b1\r\nContent-Type: text/calendar\r\n\r\nDTSTART:20220101\r\n"
                         "--b1\r\nContent-Type: text/html\r\n\r\n<b>&lt;&lt;</b>\r\n--b1--\r\n",
              "<<\r\n\n"},
             {"multipart/mixed: the attachment is left out, a nested boundary that starts alike is no delimiter",
              kHeaders + "Content-Type: multipart/mixed;\r\n boundary=\"outer\"\r\n\r\n"
                         "--outer\r\nContent-Type: multipart/alternative; boundary=outer2\r\n\r\n"
                         "--outer2\r\nContent-Type: text/plain\r\n\r\nplain\r\n--outer2--\r\n"
                         "--outer\r\nContent-Type: application/octet-stream; name=a.bin\r\n"
                         "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment\r\n\r\nQUJDREVG\r\n"
                         "--outer\r\nContent-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: 8bit\r\n"
                         "\r\ncaf\xE9\r\n--outer--\r\n",
              "plain\r\n\ncaf\xC3\xA9\r\n\n"},
             {"mbox of three messages",
              "From alice@example.org Sat Jan  1 10:00:00 2022\nFrom: alice@example.org\nSubject: 1\n\none\n\n"
              "From bob@example.org Sun Jan  2 10:00:00 2022\nFrom: bob@example.org\n\ntwo\nFrom here on\n\n"
              "From carol@example.org Mon Jan  3 10:00:00 2022\nSubject: 3\nContent-Transfer-Encoding: base64\n\n"
              "dGhyZWU=\n",
              "one\n\n\ntwo\nFrom here on\n\n\nthree\n"},
             {"Maildir file with folded fields",
              "Return-Path: <alice@example.org>\nDelivered-To: bob@example.org\nReceived: from mx.example.org\n"
              "\tby mail.example.org; Sat, 1 Jan 2022 10:00:00 +0100\nContent-Type: text/plain;\n"
              "  charset=\"windows-1252\"\n\n\x80 9\n",
              "€ 9\n\n"},
             {"forwarded message",
              kHeaders + "Content-Type: multipart/mixed; boundary=m\r\n\r\n--m\r\n\r\nsee below\r\n"
                         "--m\r\nContent-Type: message/rfc822\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                         "U3ViamVjdDogZndkDQoNCmZvcndhcmRlZCBBQg0K\r\n--m--\r\n",
              "see below\r\n\nforwarded AB\r\n\n"},
             {"digest parts are messages",
              kHeaders + "Content-Type: multipart/digest; boundary=d\r\n\r\n--d\r\n\r\nSubject: a\r\n\r\nfirst\r\n"
                         "--d\r\n\r\nSubject: b\r\n\r\nsecond\r\n--d--\r\n",
              "first\r\n\nsecond\r\n\n"},
             {"utf-16 part",
              kHeaders + "Content-Type: text/plain; charset=utf-16\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                         "//5BAD4A\r\n",
              "A>\n"},
             {"latin-9", kHeaders + "Content-Type: text/plain; charset=ISO-8859-15\r\n\r\n\xA4 5", "€ 5\n"},
             {"a multipart without its boundary is read as text",
              kHeaders + "Content-Type: multipart/mixed\r\n\r\nAB\r\n", "AB\r\n\n"},
             {"images and empty parts add nothing",
              kHeaders + "Content-Type: multipart/related; boundary=r\r\n\r\n--r\r\nContent-Type: image/png\r\n\r\n"
                         "89ABCDEF\r\n--r\r\nContent-Type: text/plain\r\n\r\n--r--\r\n",
              ""},
         }) {
        const std::string text = MailText(c.mail);
        EXPECT_EQ(text, c.text) << c.name;
        // A bound on growth of three output bytes per input byte plus one, as when the byte A4 in
        // latin-9 becomes the three bytes of the euro sign.
        EXPECT_LE(text.size(), 3 * c.mail.size() + 1) << c.name;
    }
}

// MailText stops descending at some depth: ten nested multiparts still reach the text at the
// bottom, while a hundred give nothing at all.
TEST(MailText, NestingDeeperThanAnyMailIsLeftOut)
{
    // Each level a multipart holding the next; the text at the bottom is reached only when
    // the nesting is shallow enough.
    auto nested = [](int levels) {
        // The innermost part, the only text in the whole message.
        std::string mail = "Content-Type: text/plain\r\n\r\nbottom\r\n";
        // Each pass wraps the message so far in a multipart/mixed with its own boundary b0, b1 and
        // so on, so no inner delimiter matches an outer one.
        for (int i = 0; i < levels; ++i)
            mail = "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\r\n\r\n--b" +
                   std::to_string(i) + "\r\n" + mail + "--b" + std::to_string(i) + "--\r\n";
        return mail;
    };
    EXPECT_EQ(MailText(nested(10)), "bottom\r\n\n");
    // The bottom text is left out entirely, and no delimiter line or header of the skipped levels
    // leaks into the output either.
    EXPECT_EQ(MailText(nested(100)), "");
}

// LooksLikeMail judges the start of a text, and whole says whether that start is all of it. A lone
// Subject: x is mail only when nothing follows, while several header lines, one folded, are enough
// even before the blank line arrives. Field names match in any case, as received shows. The answer
// is no for text that begins with a space or an empty line, for a From line that is no mbox
// separator, for a single Note: field, for a body line without the field form, or for nothing at
// all.
TEST(MailText, LooksLikeMail)
{
    // start is the opening of a text, whole tells LooksLikeMail that nothing more follows, and
    // mail is the answer expected.
    struct Case {
        std::string start;
        bool whole;
        bool mail;
    };
    for (const Case& c : std::vector<Case>{
             {"From: a@example.org\r\nTo: b@example.org\r\n\r\nhi", true, true},
             {"From alice@example.org Sat Jan  1 10:00:00 2022\nSubject: x\n\nhi", true, true},
             {"X-Spam: no\nreceived: from x\n\tby y\n\nhi", false, true},
             {"Received: from x\n\tby y; Sat, 1 Jan 2022\nX-Other: a very long header block goes", false, true},
             {"Subject: x", true, true},
             {"Subject: x", false, false},
             {"From Alice: here is the message\n\nhi", true, false},
             {"Note: read this\n\nhi", true, false},
             {"Subject: x\nHere is the message:\nhi\n", true, false},
             {" Subject: x\n\nhi", true, false},
             {"\nSubject: x\n\nhi", true, false},
             {"><^'> ---- Download Zelmarin! ------------\r\n", true, false},
             {"", true, false},
         })
        EXPECT_EQ(LooksLikeMail(c.start, c.whole), c.mail) << c.start << " whole=" << c.whole;
}

// gt, lt, amp and quot are decoded even without a semicolon, but apos needs one, and unknown names
// such as copy are kept as written. A < that opens no tag stays, a quoted attribute may hold >, BR
// matches in any case and may close itself, and script content goes. Numeric references to zero,
// to a surrogate or past the Unicode range each become U+FFFD (EF BF BD). An unclosed comment or
// style hides everything after it.
TEST(MailText, HtmlToText)
{
    struct Case {
        std::string html, text;
    };
    for (const Case& c : std::vector<Case>{
             {"&gt&lt&amp&quot&nbsp;&apos;", "><&\" '"},
             {"&apos &copy; &bogus; & x", "&apos &copy; &bogus; & x"},
             {"a < b <3 <", "a < b <3 <"},
             {"<a href='x>y'>link</a><BR/>next", "link\nnext"},
             {"<SCRIPT>var a = 0x12;</script>after", "after"},
             {"&#49;&#0&#xD800;&#x1F600;&#99999999999;", "1\xEF\xBF\xBD\xEF\xBF\xBD\xF0\x9F\x98\x80\xEF\xBF\xBD"},
             {"<!-- never closed 12", ""},
             {"<style>unclosed 12", ""},
         }) {
        const std::string text = HtmlToText(c.html);
        EXPECT_EQ(text, c.text) << c.html;
        // No case makes the text longer than its HTML, not even U+FFFD, whose three bytes replace
        // a reference of at least three characters such as &#0.
        EXPECT_LE(text.size(), c.html.size()) << c.html;
    }
}

// Charset names match in any case. Latin1 reads 80 as the euro sign yet keeps 81 as U+0081 (C2
// 81). UTF-16 with no byte-order mark is read big-endian, and a mark FF FE switches to
// little-endian and is dropped. A pair of surrogates joins into one character, while a lone
// surrogate or an odd last byte becomes U+FFFD. An unknown charset such as koi8-r, or none, passes
// the bytes through unchanged.
TEST(MailText, CharsetToUtf8)
{
    struct Case {
        std::string charset, bytes, text;
    };
    for (const Case& c : std::vector<Case>{
             {"iso-8859-1", "caf\xE9 \xA4", "café ¤"},
             {"Latin1", "\x80\x81", "€\xC2\x81"},
             {"windows-1252", "\x93hi\x94", "“hi”"},
             {"iso-8859-15", "\xA4\xBD", "€œ"},
             {"utf-16", std::string("\x00\x41\x00\x3E", 4), "A>"},
             {"utf-16", std::string("\xFF\xFE\x41\x00", 4), "A"},
             {"UTF-16LE", std::string("\x41\x00\x3D\xD8\x00\xDE", 6), "A\xF0\x9F\x98\x80"},
             {"utf-16be", std::string("\xDC\x00\x00\x41\xD8\x00", 6), "\xEF\xBF\xBD" "A\xEF\xBF\xBD"},
             {"utf-16le", std::string("\x41", 1), "\xEF\xBF\xBD"},
             {"utf-8", "caf\xC3\xA9", "café"},
             {"koi8-r", "\xC1\xC2", "\xC1\xC2"},
             {"", "\xE9", "\xE9"},
         }) {
        const std::string text = CharsetToUtf8(c.bytes, c.charset);
        EXPECT_EQ(text, c.text) << c.charset;
        // No extra one here: a single odd byte of UTF-16 gives the three bytes of U+FFFD, exactly
        // three times its input.
        EXPECT_LE(text.size(), 3 * c.bytes.size()) << c.charset;
    }
}

TEST(MailText, Utf16InPiecesIsUtf16Whole)
{
    // A byte-order mark, a character past the BMP (a surrogate pair) and plain ASCII, cut at
    // every place: odd bytes and high surrogates wait for the next piece.
    const std::string le("\xFF\xFE\x3D\xD8\x00\xDE\x41\x00\x0D\x00\x0A\x00", 12);
    // cut runs up to le.size() itself, so both an empty first and an empty second piece are tried.
    // Odd cuts split a code unit, and a cut at 4 falls between the high and the low surrogate.
    for (std::size_t cut = 0; cut <= le.size(); ++cut) {
        std::string text;
        // A fresh decoder for each cut, so nothing held back from the previous split can reach
        // this one.
        Utf16Decoder decoder(false);
        decoder.Feed(le.substr(0, cut), text);
        decoder.Feed(le.substr(cut), text);
        // Finish ends the stream after the final Feed; with no half character left over it must
        // add nothing.
        decoder.Finish(text);
        // The mark FF FE is consumed and does not turn into a character of its own.
        EXPECT_EQ(text, "\xF0\x9F\x98\x80" "A\r\n") << cut;
    }
    // Only a UTF-16 mark counts: FF FE is little-endian and FE FF big-endian, while a lone FF or
    // the UTF-8 mark EF BB BF gives None.
    EXPECT_EQ(Utf16OrderMark(le), Utf16Order::LittleEndian);
    EXPECT_EQ(Utf16OrderMark("\xFE\xFF"), Utf16Order::BigEndian);
    EXPECT_EQ(Utf16OrderMark("\xFF"), Utf16Order::None);
    EXPECT_EQ(Utf16OrderMark("\xEF\xBB\xBF"), Utf16Order::None);
}
