// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/InputFile.h"

#include "cli/CliError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace zelmarin::cli {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMinimumChunk = 64 * 1024;

[[noreturn]] void refuseLarge(const std::string& what, const InputLimit& limit)
{
    throw CliError(what + " is larger than " + std::string(limit.text));
}

SecretBytes readStream(std::FILE* stream, std::size_t expectedSize, const std::string& what, const InputLimit& limit)
{
    // Room for one byte past the limit at most: that byte is how a stream shows it is too long.
    const std::size_t ceiling = static_cast<std::size_t>(limit.bytes) + 1;
    SecretBytes buffer;
    // The room is not zeroed first, so a large input is touched only once, by the read itself.
    const auto makeRoom = [&buffer](std::size_t room) {
        buffer.reserve(room);
        buffer.resize(room);
    };
    makeRoom(std::min(expectedSize, ceiling));
    std::size_t size = 0;
    for (;;) {
        if (size == buffer.size()) {
            if (size > limit.bytes)
                refuseLarge(what, limit);
            // The expected size may be exact: look for one byte more before growing.
            std::uint8_t probe = 0;
            if (std::fread(&probe, 1, 1, stream) == 0)
                break;
            makeRoom(std::min(std::max(kMinimumChunk, size * 2), ceiling));
            buffer[size++] = probe;
            continue;
        }
        const std::size_t want = buffer.size() - size;
        const std::size_t got = std::fread(buffer.data() + size, 1, want, stream);
        size += got;
        if (got < want)
            break;
    }
    if (std::ferror(stream))
        throw CliError("cannot read " + what + ": " + systemMessage(errno));
    if (size > limit.bytes)
        refuseLarge(what, limit);
    buffer.resize(size);
    return buffer;
}

} // namespace

SecretBytes readInput(const std::string& name, const InputLimit& limit)
{
    if (name == "-")
        return readStream(stdin, kMinimumChunk, "standard input", limit);
    const InputFile input = openInputFile(name, limit);
    return readStream(input.file.get(), input.size ? static_cast<std::size_t>(*input.size) : kMinimumChunk,
                      "'" + name + "'", limit);
}

InputFile openInputFile(const std::string& name, const InputLimit& limit)
{
    const fs::path path = toPath(name);
    std::error_code error;
    const auto status = fs::status(path, error);
    if (fs::is_directory(status))
        throw CliError("cannot read '" + name + "': it is a folder");
    FileHandle file(openFile(path, "rb"));
    if (!file)
        throw CliError("cannot open '" + name + "': " + systemMessage(errno));
    std::optional<std::uint64_t> size;
    if (fs::is_regular_file(status)) {
        const auto bytes = fs::file_size(path, error);
        if (!error && bytes > limit.bytes)
            refuseLarge("'" + name + "'", limit);
        if (!error)
            size = bytes;
    }
    return {std::move(file), size};
}

} // namespace zelmarin::cli
