// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/InputFile.h"

#include "cli/CliError.h"
#include "crypto/secret.h"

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

ByteBuffer readStream(std::FILE* stream, std::size_t expectedSize, const std::string& what, const InputLimit& limit)
{
    // Room for one byte past the limit at most: that byte is how a stream shows it is too long.
    const std::size_t ceiling = static_cast<std::size_t>(limit.bytes) + 1;
    ByteBuffer buffer(std::min(expectedSize, ceiling));
    for (;;) {
        if (buffer.spare().empty()) {
            if (buffer.size() > limit.bytes)
                refuseLarge(what, limit);
            // The expected size may be exact: look for one byte more before growing.
            std::uint8_t probe = 0;
            if (std::fread(&probe, 1, 1, stream) == 0)
                break;
            buffer.grow(std::min(std::max(kMinimumChunk, buffer.size() * 2), ceiling));
            buffer.spare()[0] = probe;
            buffer.append(1);
            continue;
        }
        const auto spare = buffer.spare();
        const std::size_t got = std::fread(spare.data(), 1, spare.size(), stream);
        buffer.append(got);
        if (got < spare.size())
            break;
    }
    if (std::ferror(stream))
        throw CliError("cannot read " + what + ": " + systemMessage(errno));
    if (buffer.size() > limit.bytes)
        refuseLarge(what, limit);
    return buffer;
}

} // namespace

ByteBuffer::ByteBuffer(std::size_t capacity)
    : m_data(std::make_unique_for_overwrite<std::uint8_t[]>(capacity)), m_capacity(capacity)
{
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : m_data(std::move(other.m_data)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0))
{
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept
{
    if (this != &other) {
        wipe();
        m_data = std::move(other.m_data);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

void ByteBuffer::wipe() noexcept
{
    if (m_data)
        SecureWipe(m_data.get(), m_size);
}

void ByteBuffer::grow(std::size_t capacity)
{
    if (capacity <= m_capacity)
        return;
    auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    if (m_size > 0)
        std::memcpy(larger.get(), m_data.get(), m_size);
    wipe();
    m_data = std::move(larger);
    m_capacity = capacity;
}

ByteBuffer readInput(const std::string& name, const InputLimit& limit)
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
