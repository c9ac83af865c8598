// SPDX-License-Identifier: GPL-3.0-or-later
// The e-mail reader takes any bytes without fault and never gives more than three times what
// it read; HTML never grows; UTF-16 read in two pieces is UTF-16 read whole; and the bytes
// put into a text part as base64 or as quoted-printable come back exactly.
#include "driver.h"

#include "MailEncoding.h"
#include "crypto/html_text.h"
#include "crypto/mail_text.h"
#include "crypto/text_charset.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace zelmarin::fuzz {

namespace {

// Every byte escaped, with a soft line break after every 24.
std::string QuotedPrintableEverything(std::string_view bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "=%02X", static_cast<unsigned char>(bytes[i]));
        out += escaped;
        if (i % 24 == 23)
            out += "=\r\n";
    }
    return out;
}

} // namespace

void FuzzOne(std::span<const std::uint8_t> data)
{
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());

    const std::string mailText = MailText(text);
    FUZZ_CHECK(mailText.size() <= 3 * text.size() + 1);
    (void)LooksLikeMail(text, true);
    (void)LooksLikeMail(text, false);
    FUZZ_CHECK(HtmlToText(text).size() <= text.size());

    std::string whole, pieces;
    Utf16Decoder wholeDecoder(true), pieceDecoder(true);
    wholeDecoder.Feed(text, whole);
    wholeDecoder.Finish(whole);
    const std::size_t cut = data.empty() ? 0 : data[0] % (data.size() + 1);
    pieceDecoder.Feed(text.substr(0, cut), pieces);
    pieceDecoder.Feed(text.substr(cut), pieces);
    pieceDecoder.Finish(pieces);
    FUZZ_CHECK(whole == pieces);

    const std::string want = text.empty() ? std::string() : std::string(text) + "\n";
    const std::string headers = "From: a@example.org\r\nContent-Type: text/plain; charset=utf-8\r\n";
    FUZZ_CHECK(MailText(headers + "Content-Transfer-Encoding: base64\r\n\r\n" + test::Base64Lines(text)) == want);
    FUZZ_CHECK(MailText(headers + "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
                        QuotedPrintableEverything(text)) == want);
}

} // namespace zelmarin::fuzz
