// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace zelmarin::cli {

// Whether standard output is a terminal (binary data would garble it).
bool standardOutputIsTerminal();
// Whether standard input is a terminal (a person, not a pipe or file).
bool standardInputIsTerminal();

// Writes to standard output and flushes; throws when that fails (a full disk behind a redirect).
void writeStandardOutput(std::string_view text);

// The same for text from a message: on a terminal, control characters other than tab, line
// feed and carriage return are shown visibly (^[ for ESC, ^? for DEL, <U+009B> for the C1
// controls) rather than obeyed; to a file or pipe the text goes byte for byte.
void writeMessageText(std::string_view text);

// Standard input, output and error that are closed at start are opened read-only on the null
// device, so that no file the program opens takes their place and writes to them fail.
void occupyClosedStandardStreams();

} // namespace zelmarin::cli
