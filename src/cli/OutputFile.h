// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/AtomicFile.h"
#include "stream/FilePaths.h"

#include <filesystem>
#include <optional>
#include <span>

namespace zelmarin::cli {

// The file named by --output. A regular file (or a new one) is replaced as a whole through
// AtomicFile; behind a symbolic link, the file the kernel reaches through it is replaced, so the
// link stays a link, but a link that another user planted in a shared sticky folder (such as
// /tmp) is refused, as the kernel itself refuses to follow it. A device or pipe (/dev/null, a
// FIFO) is written straight: renaming over it would replace the device node itself.
class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path& path);

    // What can be told without creating anything: throws CliError when the path is a folder,
    // a link that must not be followed or that leads nowhere, or the folder it would go into is
    // not there.
    static void checkWritable(const std::filesystem::path& path);

    void write(std::span<const std::uint8_t> bytes);
    // Whether bytes already written can be written over (a regular file, not a device or pipe).
    bool canRewrite() const { return m_atomic.has_value(); }
    void rewrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) { m_atomic->rewrite(offset, bytes); }
    void commit();

private:
    std::filesystem::path m_path;
    std::optional<AtomicFile> m_atomic;
    FileHandle m_direct;
};

} // namespace zelmarin::cli
