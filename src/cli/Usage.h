// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace zelmarin::cli {

// The help text of a command ("encrypt", "decrypt", "passphrase") or, for "", of the program.
std::string_view usageText(std::string_view command);

// "zelmarin-cli <version>".
std::string versionText();

} // namespace zelmarin::cli
