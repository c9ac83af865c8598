// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/Arguments.h"

namespace zelmarin::cli {

// Packs the message and the attachments, enciphers them and writes armored text or the
// encrypted file. Throws CliError; returns the exit status.
int runEncrypt(const EncryptOptions& options);

} // namespace zelmarin::cli
