#pragma once

#include "crypto/container.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace zelmarin::cli {

// Where one attachment of a decrypted message goes.
struct PlannedFile {
    std::filesystem::path target;
    std::span<const std::uint8_t> bytes;
    std::string renamedFrom;  // not empty when another attachment of the message had the name
    bool replaces = false;    // the target existed when the plan was made (and replace was on)
};

// Gives every file record a target inside the folder: its name made safe, and, when an earlier
// attachment of the same message already has that name (letter case aside), a numbered one
// that is free. Throws CliError, before anything is written, when a target already exists and
// replace is off, or exists and is neither a regular file nor a symbolic link (which replace
// swaps for the file, never writing through it).
std::vector<PlannedFile> planAttachments(const std::vector<const UnpackedRecord*>& files,
                                         const std::filesystem::path& folder, bool replace);

// Writes the planned files, all under temporary names first. A target is replaced only when
// the plan found it there; one that has appeared since makes this throw CliError ("already
// exists") and stays as it is. Reports each file written on standard error.
void writeAttachments(const std::vector<PlannedFile>& plan);

} // namespace zelmarin::cli
