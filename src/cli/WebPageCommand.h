// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/Arguments.h"

#include <filesystem>
#include <optional>

namespace zelmarin::cli {

// Where the web page installed with the program is: beside it (Windows) or in
// ../share/zelmarin from its folder. None when it is in neither place.
std::optional<std::filesystem::path> installedWebPage(const std::filesystem::path& programFolder);

// Writes a copy of the installed web page (zelmarin-web.html) for a sender to hand to a
// recipient. Throws CliError; returns the exit status.
int runWebPage(const WebPageOptions& options);

} // namespace zelmarin::cli
