// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "crypto/secret.h"
#include "stream/FilePaths.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelmarin::cli {

// The most an input may hold, and how to say so: "'F' is larger than <text>".
struct InputLimit {
    std::uint64_t bytes;
    std::string_view text;
};

// The whole content of the named file, or of standard input for "-". An input larger than
// the limit is refused as soon as that is known: a file by its size before it is read, a
// stream once one byte more than the limit has arrived. What was read wipes itself when it goes
// (a message's text or a password may be among it).
SecretBytes readInput(const std::string& name, const InputLimit& limit);

// A named input file (not "-") opened for reading, after the checks every input gets: a folder
// is refused, and so is a regular file larger than the limit.
struct InputFile {
    FileHandle file;
    std::optional<std::uint64_t> size;  // when the system knows it (a regular file)
};
InputFile openInputFile(const std::string& name, const InputLimit& limit);

} // namespace zelmarin::cli
