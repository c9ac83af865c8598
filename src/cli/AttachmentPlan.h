// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "crypto/container.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelmarin::cli {

// Where one attachment of a decrypted message goes.
struct PlannedFile {
    std::filesystem::path target;
    std::uint64_t size = 0;
    std::string renamedFrom;  // not empty when another attachment of the message had the name
    bool replaces = false;    // the target existed when the plan was made (and replace was on)
    bool partial = false;     // what arrived of an attachment that the end of the message cut
};

// An attachment that the end of the message cut short.
struct CutAttachment {
    std::string name;  // made safe, without ".partial"
    std::uint64_t size = 0;     // what the message promised
    std::uint64_t arrived = 0;  // what of it was deciphered
};

// What a cut attachment's kept bytes are called: the name it would have had, plus this.
inline constexpr std::string_view kPartialSuffix = ".partial";

// The most numbered names tried for one attachment before it is given up.
inline constexpr int kMaxNumberingTries = 5000;

// Gives every file record a target inside the folder: its name made safe, made visible (a '_'
// before a leading '.', said on standard error) unless allowHidden, and shortened to what the
// folder's file system takes (keeping the extension), and, when an earlier attachment of the
// same message already has that name (letter case aside), a numbered one that is free. A name
// made visible that another attachment has as it is gets the number.
// Throws CliError, before anything is written, when a target already exists and replace is
// off, exists and is neither a regular file nor a symbolic link (which replace swaps for the
// file, never writing through it), or cannot be looked at (the system's reason is given).
// wireNames: the names as the message gives them (wire bytes). With lastIsPartial, the last
// one is a cut attachment's: its name gets kPartialSuffix after it is made safe and fitted.
std::vector<PlannedFile> planAttachments(const std::vector<std::string>& wireNames,
                                         const std::filesystem::path& folder, bool replace,
                                         bool allowHidden = false, bool lastIsPartial = false);

} // namespace zelmarin::cli
