// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/Arguments.h"

namespace zelmarin::cli {

// Prints one passphrase of random words on standard output and what it is worth (its entropy
// and the time a search takes) on standard error. Throws CliError; returns the exit status.
int runPassphrase(const PassphraseOptions& options);

} // namespace zelmarin::cli
