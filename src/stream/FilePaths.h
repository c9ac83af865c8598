// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace zelmarin {

// A path from a UTF-8 name (a command-line argument, a Qt string's UTF-8), and back to text
// for messages (UTF-8 on every platform).
std::filesystem::path toPath(const std::string& name);
std::string displayName(const std::filesystem::path& path);

// fopen with a path (wide on Windows, so that any name works).
std::FILE* openFile(const std::filesystem::path& path, const char* mode);

// The longest file name, in bytes, that the file system of `folder` takes; kMaxFileNameBytes
// where the system cannot tell. Both programs fit attachment names to it.
std::size_t longestFileName(const std::filesystem::path& folder);

// Closes a file when its owner lets it go. Standard input, output and error stay open: they
// are lent to the program, not opened by it.
struct FileCloser {
    void operator()(std::FILE* file) const noexcept;
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

} // namespace zelmarin
