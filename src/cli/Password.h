// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "crypto/secret.h"

namespace zelmarin {
class TBlowfish;
}

namespace zelmarin::cli {

enum class PasswordUse {
    Encrypt,  // asked twice on the terminal: a typo would lock the recipient out
    Decrypt,
};

// Keys the cipher with the password from the file (its content without one trailing LF or
// CR LF), else from ZELMARIN_PASSWORD (as taken at start), else from a prompt on the terminal. The text is taken
// as UTF-8 and keyed in the wire code page; every copy of it is wiped afterwards. A
// password file larger than 1 MiB is refused; an empty password for encrypting is warned about.
void keyWithPassword(TBlowfish& cipher, const std::optional<std::string>& passwordFile, PasswordUse use);

// Takes ZELMARIN_PASSWORD into the program and out of its environment (wiping the bytes
// that /proc shows), so that it is not there for the rest of the run. Called once at start.
void takePasswordFromEnvironment();

// The password text alone, for the steps above.
SecretBytes readPassword(const std::optional<std::string>& passwordFile, PasswordUse use);

} // namespace zelmarin::cli
