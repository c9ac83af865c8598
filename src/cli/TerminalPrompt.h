// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "crypto/secret.h"

namespace zelmarin::cli {

// Asks on the terminal itself (not standard input, which may carry the message) and reads one
// line without echo. Nothing when the process has no terminal. The line break is not kept.
std::optional<SecretBytes> promptHidden(const std::string& prompt);

} // namespace zelmarin::cli
