#pragma once

#include "cli/FileIo.h"
#include "crypto/container.h"

#include <cstdint>
#include <filesystem>
#include <memory>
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

// The most numbered names tried for one attachment before it is given up.
inline constexpr int kMaxNumberingTries = 5000;

// Gives every file record a target inside the folder: its name made safe and shortened to what
// the folder's file system takes (keeping the extension), and, when an earlier attachment of
// the same message already has that name (letter case aside), a numbered one that is free.
// Throws CliError, before anything is written, when a target already exists and replace is
// off, exists and is neither a regular file nor a symbolic link (which replace swaps for the
// file, never writing through it), or cannot be looked at (the system's reason is given).
std::vector<PlannedFile> planAttachments(const std::vector<const UnpackedRecord*>& files,
                                         const std::filesystem::path& folder, bool replace);

// The planned files, each complete under a temporary name from construction on (so that a
// full disk leaves the folder as it was); commit() moves them into place. Whatever is not
// committed is deleted with this object.
class AttachmentWriter {
public:
    explicit AttachmentWriter(std::vector<PlannedFile> plan);

    // A target is replaced only when the plan found it there; one that has appeared since
    // makes this throw CliError ("already exists") and stays as it is. Reports each file
    // written on standard error unless quiet.
    void commit(bool quiet);

private:
    std::vector<PlannedFile> m_plan;
    std::vector<std::unique_ptr<AtomicFile>> m_files;
};

} // namespace zelmarin::cli
