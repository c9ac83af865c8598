// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/InputFile.h"
#include "crypto/container.h"

#include <cstdint>

namespace zelmarin::cli {

// The largest message is the core's kMaxMessageBytes, the same for the window.
inline constexpr InputLimit kEncryptedFileLimit{kMaxMessageBytes, "2 GiB, the largest message this program decrypts"};
inline constexpr InputLimit kMessageTextLimit{kMaxMessageBytes, "2 GiB, the most a message holds"};
// The armored text of the largest message is about 4.3 GB (44 characters for every 21 bytes);
// the rest leaves room for the e-mail around it and quoting marks.
inline constexpr InputLimit kArmoredInputLimit{std::uint64_t(5) << 30,
                                               "5 GiB, more than the armored text of the largest message"};
inline constexpr InputLimit kPasswordFileLimit{std::uint64_t(1) << 20, "1 MiB, too large for a password file"};

} // namespace zelmarin::cli
