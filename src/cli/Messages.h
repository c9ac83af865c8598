// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// Every line zelmarin-cli writes to standard error goes through here, so that all of them start
// with the one prefix and read alike: "zelmarin-cli: error: ...", "zelmarin-cli: warning: ...",
// a note as "zelmarin-cli: ...", and the remedy on a line of its own, "zelmarin-cli: hint: ...".
// Lines of a text after its first (an indented list) follow as they are.
namespace zelmarin::cli::say {

// What ended the command.
void error(std::string_view text);
// Something the user should know even with --quiet: the command goes on.
void warning(std::string_view text);
// What the command did or found (--quiet leaves these out).
void note(std::string_view text);
// What to do about the line before.
void hint(std::string_view text);

// A note's line, not written yet: for a line that is to follow another message's first.
std::string prefixed(std::string_view text);

} // namespace zelmarin::cli::say
