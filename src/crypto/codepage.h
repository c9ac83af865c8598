// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "crypto/secret.h"

namespace zelmarin {

// Texts, file names and passwords travel as bytes. A string whose every character exists in
// Windows-1252 travels as Windows-1252 bytes, so that older copies of the program read it
// unchanged; any other string travels as UTF-8, so that nothing typed is ever lost.

// Each conversion comes in two forms: text in and a string out, or bytes in (a SecretBytes, or
// a view of any buffer) and SecretBytes out, which leaves no copy of a plaintext or a password
// unwiped.

// UTF-8 in, wire bytes out. The undefined Windows-1252 bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D
// stand for U+0081, U+008D, U+008F, U+0090 and U+009D both ways. A text whose Windows-1252
// bytes would form valid UTF-8 with a byte >= 0x80 (so would be read back as another text)
// travels as UTF-8. Input that is not valid UTF-8 is passed through byte for byte.
// Guarantee: FromWireBytes(ToWireBytes(s)) == s for every valid UTF-8 s.
std::string ToWireBytes(std::string_view utf8);
SecretBytes ToWireBytes(std::span<const std::uint8_t> utf8);
// Wire bytes in, UTF-8 out: valid UTF-8 holding at least one byte >= 0x80 is taken as UTF-8,
// anything else as Windows-1252.
std::string FromWireBytes(std::string_view bytes);
SecretBytes FromWireBytes(std::span<const std::uint8_t> bytes);

// Line breaks: every LF not preceded by CR becomes CR LF (lone CR stays).
std::string ToCrLf(std::string_view text);
SecretBytes ToCrLf(std::span<const std::uint8_t> text);
// Every CR LF becomes LF.
std::string FromCrLf(std::string_view text);
SecretBytes FromCrLf(std::span<const std::uint8_t> text);

// For readers of other texts (e-mail parts, file names): the character a Windows-1252 byte
// stands for (the five undefined bytes stand for the C1 control of the same value), a
// character appended to a string as UTF-8, and the character whose strict UTF-8 sequence
// (no overlong forms, no surrogates) starts at s[i] (i < s.size()), advancing i past it, or
// nothing (i unchanged) for an invalid or cut sequence.
char32_t Windows1252Char(unsigned char byte);
void AppendUtf8Char(std::string& out, char32_t c);
std::optional<char32_t> Utf8CharAt(std::string_view s, std::size_t& i);

} // namespace zelmarin
