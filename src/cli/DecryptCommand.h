// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/Arguments.h"

namespace zelmarin::cli {

// Reads armored text or an encrypted file, checks and unpacks it: the text to standard
// output, the attachments into the output folder. Throws CliError; returns the exit status.
int runDecrypt(const DecryptOptions& options);

} // namespace zelmarin::cli
