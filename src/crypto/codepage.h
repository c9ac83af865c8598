#pragma once

#include <string>
#include <string_view>

namespace zelmarin {

// Texts, file names and passwords travel as bytes. A string whose every character exists in
// Windows-1252 travels as Windows-1252 bytes, so that older copies of the program read it
// unchanged; any other string travels as UTF-8, so that nothing typed is ever lost.

// UTF-8 in, wire bytes out.
std::string ToWireBytes(std::string_view utf8);
// Wire bytes in, UTF-8 out: valid UTF-8 holding at least one byte >= 0x80 is taken as UTF-8,
// anything else as Windows-1252.
std::string FromWireBytes(std::string_view bytes);

// Line breaks: every LF not preceded by CR becomes CR LF (lone CR stays).
std::string ToCrLf(std::string_view text);
// Every CR LF becomes LF.
std::string FromCrLf(std::string_view text);

} // namespace zelmarin
