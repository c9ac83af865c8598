// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliHarness.h"
#include "MailEncoding.h"

#include <functional>

namespace zelmarin::cli::test {
namespace {

using ::zelmarin::test::Base64Lines;

// The ü and ß check that UTF-8 text reaches standard output unchanged.
constexpr std::string_view kText = "Grüße, Bob\nsee the attachment\n";
// The length is given because the bytes start with a NUL, which would otherwise end the string at
// once. The text holds banner-like runs of '<' and '>' and a CR LF.
const std::string kAttachment("\x00\x01\xFFZLM <<<<<<<< >>>>>>>> 0123456789ABCDEF\r\n", 43);

// CR LF header lines shared by the cases. They end without a blank line, so each case adds its
// Subject, its content headers and the empty line.
const std::string kHeaders = "Return-Path: <alice@example.org>\r\nFrom: Alice <alice@example.org>\r\n"
                             "To: bob@example.org\r\nDate: Sat, 01 Jan 2022 10:00:00 +0100\r\n"
                             "Message-ID: <20220101.1234@example.org>\r\nMIME-Version: 1.0\r\n";

// What mail programs write besides base64: quoted-printable in lines of at most 76 with soft
// line breaks (and '>' encoded, as some do, so that undecoded it is no banner), HTML with its
// entities and <br> line breaks.
std::string quotedPrintable(std::string_view text)
{
    // Each '\n' ends a hard line with CR LF. Bytes of 0x80 and up, '=' and '>' become "=XX".
    // Before a piece would take the line past 75 characters, a soft break "=" is added, so no line
    // exceeds 76: with 74 characters, a 3-character escape moves to a new line.
    std::string out, line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A CR right before LF is dropped, so CR LF gives one hard break rather than "=0D".
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (c == '\n') {
            out += line + "\r\n";
            line.clear();
            continue;
        }
        char escaped[4];
        // Four bytes hold "=XX" and the terminating NUL.
        std::snprintf(escaped, sizeof escaped, "=%02X", c);
        const std::string piece = (c >= 0x80 || c == '=' || c == '>') ? escaped : std::string(1, char(c));
        if (line.size() + piece.size() > 75) {
            out += line + "=\r\n";
            line.clear();
        }
        line += piece;
    }
    // The last line, if it has no break, is added as it is.
    return out + line;
}

// '<', '>' and '&' become entities, each '\n' becomes "<br>" plus CR LF, and CR is dropped. The
// style block adds markup text around the armor that is not part of the message.
std::string html(std::string_view text)
{
    std::string out = "<html><head><style>p { margin: 0 } .x{color:#ABCDEF}</style></head><body><div class=\"x\">";
    for (char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&#62;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '\n')
            out += "<br>\r\n";
        else if (c != '\r')
            out += c;
    }
    return out + "</div></body></html>\r\n";
}

// A byte order mark, then each input char paired with a zero byte, in the order the mark names.
std::string toUtf16(std::string_view ascii, bool bigEndian)
{
    std::string out = bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
    for (char c : ascii)
        out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return out;
}

// Fixture that encrypts kText with the attachment to standard output and keeps that armored text.
class Mail : public CliTest {
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        write("m.txt", kText);
        write("a.bin", kAttachment);
        const CliResult encrypted = run({"encrypt", "--message", "m.txt", "--attach", "a.bin"});
        ASSERT_EQ(encrypted.status, 0) << encrypted.err;
        m_armor = encrypted.out;
    }

    // Decrypts the input into a fresh folder; from standard input when asked.
    CliResult decrypt(const std::string& name, std::string_view content, bool fromStandardInput = false,
                      std::string_view password = kPassword)
    {
        // The path that write returns also serves as the file fed to standard input.
        const fs::path input = write(name, content);
        // Out is emptied on every call, so expectDecrypted sees only this run's files.
        fs::remove_all(work() / "out");
        folder("out");
        if (fromStandardInput)
            return run({"decrypt", "--output-dir", "out", "-"}, std::string(password), input);
        return run({"decrypt", "--output-dir", "out", name}, std::string(password));
    }

    // Checks status 0, the text on standard output, and exactly one file, a.bin, with the
    // attachment's bytes. The exists check keeps the read from running on a missing file.
    void expectDecrypted(const CliResult& result)
    {
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, withLineBreaks(kText));
        EXPECT_EQ(listFiles(work() / "out"), std::set<std::string>{"a.bin"});
        if (fs::exists(work() / "out" / "a.bin")) {
            EXPECT_EQ(read(work() / "out" / "a.bin"), kAttachment);
        }
    }

    std::string m_armor;
};

// Each wrapper puts the armor into another mail form. Every form is decrypted both from a file and
// from standard input.
TEST_F(Mail, EveryKindOfEmailDecrypts)
{
    const struct {
        const char* label;
        std::function<std::string(const std::string&)> wrap;
    } cases[] = {
        {"base64",
         [](const std::string& a) {
             // Base64 body whose decoded text has a greeting, with an em dash, before the armor.
             return kHeaders + "Subject: base64\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n"
                               "Content-Transfer-Encoding: base64\r\n\r\n" +
                    Base64Lines("Hi Bob — here it is, 2 of 3:\n" + a);
         }},
        {"quoted-printable",
         [](const std::string& a) {
             return kHeaders + "Subject: qp\r\nContent-Type: text/plain; charset=utf-8\r\n"
                               "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
                    quotedPrintable("Hi Bob — a long line that a mail program has to wrap with soft line breaks, "
                                    "1 2 3 4 5 6 7 8 9 10 11 12 13 14\n" +
                                    a);
         }},
        {"HTML only",
         [](const std::string& a) {
             return kHeaders + "Subject: html\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + html(a);
         }},
        {"multipart/alternative",
         [](const std::string& a) {
             // The quoted boundary holds a space and '='. The HTML alternative carries a
             // banner-like "<<<<<<<<" that is not the message.
             return kHeaders + "Subject: alt\r\nContent-Type: multipart/alternative; boundary=\"=_alt 42\"\r\n\r\n"
                               "--=_alt 42\r\nContent-Type: text/plain; charset=utf-8\r\n"
                               "Content-Transfer-Encoding: base64\r\n\r\n" +
                    Base64Lines(a) + "--=_alt 42\r\nContent-Type: text/html\r\n\r\n" + html("<<<<<<<< 0A") +
                    "--=_alt 42--\r\n";
         }},
        {"multipart/mixed with an attachment before the text",
         [](const std::string& a) {
             // The attachment part comes first and holds a banner-like line. The armor is in the
             // later plain part, unencoded.
             return kHeaders + "Subject: mixed\r\nContent-Type: multipart/mixed; boundary=outer\r\n\r\n"
                               "--outer\r\nContent-Type: application/octet-stream; name=\"notes.bin\"\r\n"
                               "Content-Disposition: attachment\r\n\r\n<<<<<<<< 00112233 >>>>>>>>\r\n"
                               "--outer\r\nContent-Type: text/plain\r\n\r\n" +
                    a + "\r\n--outer--\r\n";
         }},
        {"mbox of three messages",
         [](const std::string& a) {
             // Three messages split by "From " lines with LF breaks. Only the second holds the
             // armor, base64-encoded. The first holds dates and times, and the third holds
             // quoted-printable "=3E=3E".
             return "From alice@example.org Sat Jan  1 10:00:00 2022\n" + kHeaders +
                    "Subject: 1\n\nSee you at 10:30 on 2022-01-03.\n\n"
                    "From alice@example.org Sun Jan  2 10:00:00 2022\n" + kHeaders +
                    "Subject: 2\nContent-Transfer-Encoding: base64\n\n" + Base64Lines(a) +
                    "\nFrom carol@example.org Mon Jan  3 10:00:00 2022\nFrom: carol@example.org\n"
                    "Subject: 3\nContent-Transfer-Encoding: quoted-printable\n\n=3E=3E see above, 42\n";
         }},
        {"Maildir file, 8-bit latin-1, LF line breaks",
         [](const std::string& a) {
             // Every CR is removed from the armor, so the whole file has LF breaks.
             std::string lf;
             for (char c : a)
                 if (c != '\r')
                     lf += c;
             // A folded Received header and latin-1 bytes of "Grüße" come before the armor.
             return "Return-Path: <alice@example.org>\nDelivered-To: bob@example.org\n"
                    "Received: from mx.example.org (mx.example.org [192.0.2.1])\n\tby mail.example.org; "
                    "Sat, 01 Jan 2022 10:00:01 +0100\nFrom: alice@example.org\nSubject: x\n"
                    "Content-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: 8bit\n\n"
                    "Gr\xFC\xDF" "e, Bob!\n\n" + lf;
         }},
        {"UTF-16, little-endian", [](const std::string& a) { return toUtf16(a, false); }},
        {"UTF-16, big-endian", [](const std::string& a) { return toUtf16(a, true); }},
    };
    for (const auto& c : cases) {
        for (bool fromStandardInput : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (fromStandardInput ? " from standard input" : " from a file"));
            expectDecrypted(decrypt("mail.eml", c.wrap(m_armor), fromStandardInput));
        }
    }
}

TEST_F(Mail, AnEmailWithoutArmorHasNoMessage)
{
    // A base64 e-mail whose text has digits and times but no armor.
    const std::string mail = kHeaders + "Subject: lunch\r\nContent-Type: text/plain\r\n"
                                        "Content-Transfer-Encoding: base64\r\n\r\n" +
                             Base64Lines("Lunch at 12:30 on 2022-01-05? Call 555 0123.\n");
    const CliResult result = decrypt("lunch.eml", mail);
    EXPECT_EQ(result.status, 1);
    // The exact error and hint must be all that is written to standard error.
    EXPECT_EQ(result.err, withLineBreaks("zelmarin-cli: error: No encrypted message found\n"
                                         "zelmarin-cli: hint: check that the input is the e-mail or the text that "
                                         "holds the message, from its START CUT/COPY HERE line to its END CUT/COPY "
                                         "HERE line; an encrypted file is read with --zlm\n"));
    EXPECT_EQ(result.out, "");
}

TEST_F(Mail, TheDiagnosisSeesTheDecodedText)
{
    // A wrong password on an e-mail is diagnosed as on the armored text alone: its headers are
    // no damaged lines.
    std::string bare = decrypt("m.asc", m_armor, false, "not it").err;
    const std::string mail = kHeaders + "Subject: x\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(m_armor);
    for (bool fromStandardInput : {false, true}) {
        SCOPED_TRACE(fromStandardInput ? "from standard input" : "from a file");
        const CliResult result = decrypt("mail.eml", mail, fromStandardInput, "not it");
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find("zelmarin-cli: Diagnosis: "), std::string::npos) << result.err;
        // Standard error must be byte-identical to the plain armor's, whether read from a file or
        // standard input, and whatever the input file is named.
        EXPECT_EQ(result.err, bare);
    }
}

TEST_F(Mail, AnEmailTooLargeToHoldIsReadAsItIs)
{
    // Past 64 MiB the e-mail is not decoded: its plain armored text is still found.
    const std::string mail = kHeaders + "Subject: big\r\n\r\n" + std::string(std::size_t(64) << 20, 'x') + "\r\n";
    const CliResult result = decrypt("big.eml", mail + m_armor);
    expectDecrypted(result);
    EXPECT_NE(result.err.find("zelmarin-cli: warning: 'big.eml' is an e-mail of more than 64 MiB; it is read as it is"),
              std::string::npos)
        << result.err;
}

TEST_F(Mail, OtherTextIsReadAsItIs)
{
    // Not e-mails, though some start alike; the armor may come after the first 64 KiB read to
    // tell, or straddle them.
    const std::string filler(65536 - 100, 'x');
    // The third text starts like a header but goes on with a plain line. The fourth starts like an
    // mbox "From " line.
    for (const std::string& before :
         {std::string(), std::string("Note: read this\r\n\r\n"), std::string("Subject: x\r\nHere it is:\r\n"),
          "From Alice, who says hi\r\n" + filler, filler + filler}) {
        for (bool fromStandardInput : {false, true}) {
            SCOPED_TRACE(before.substr(0, 30) + (fromStandardInput ? " from standard input" : " from a file"));
            // Trailing text after the armor must not stop the decryption.
            expectDecrypted(decrypt("text.txt", before + m_armor + "\r\nBye", fromStandardInput));
        }
    }
}

} // namespace
} // namespace zelmarin::cli::test
