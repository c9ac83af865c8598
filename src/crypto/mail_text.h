// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace zelmarin {

// Saved e-mails, read for the text a person sees in them, where an armored block may be.

// Whether the text starts like a saved e-mail: a block of header fields (RFC 5322), at least
// one of them a field every mail program writes (From, To, Subject, Date, Message-ID,
// Content-Type, Received, ...), ended by an empty line; or the same after an mbox "From " line.
// A Maildir file is such a message. `whole`: the start is the whole text (else its last,
// unfinished line is not judged, and a header block that goes on past the start counts).
bool LooksLikeMail(std::string_view start, bool whole);

// The text of an e-mail (one message, or an mbox of several): every text part of every
// message in order, each followed by a line break. Parts are decoded from base64 or
// quoted-printable and converted to UTF-8 from their declared character set (see
// CharsetToUtf8); HTML becomes the text it shows (see HtmlToText); of a multipart/alternative
// only the plain text is taken, or the HTML when there is none; forwarded messages
// (message/rfc822) are read too. Parts that are not text (attachments) are left out. Never
// more than three times the size of the mail, plus one.
std::string MailText(std::string_view mail);

} // namespace zelmarin
