// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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

// Bytes read from a file or a stream. The storage is not zero-filled first, so a large input
// is touched only once, by the read itself. What was read is wiped when the buffer lets it go
// (a message's text or a password may be among it).
class ByteBuffer {
public:
    ByteBuffer() = default;
    explicit ByteBuffer(std::size_t capacity);
    ~ByteBuffer() { wipe(); }
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;

    std::span<std::uint8_t> bytes() { return {m_data.get(), m_size}; }
    std::string_view text() const { return {reinterpret_cast<const char*>(m_data.get()), m_size}; }
    std::size_t size() const { return m_size; }

    // For filling: the storage past size() and ways to extend it.
    std::span<std::uint8_t> spare() { return {m_data.get() + m_size, m_capacity - m_size}; }
    void grow(std::size_t capacity);
    void append(std::size_t count) { m_size += count; }

private:
    void wipe() noexcept;

    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// The most an input may hold, and how to say so: "'F' is larger than <text>".
struct InputLimit {
    std::uint64_t bytes;
    std::string_view text;
};

// The whole content of the named file, or of standard input for "-". An input larger than
// the limit is refused as soon as that is known: a file by its size before it is read, a
// stream once one byte more than the limit has arrived.
ByteBuffer readInput(const std::string& name, const InputLimit& limit);

// A named input file (not "-") opened for reading, after the checks every input gets: a folder
// is refused, and so is a regular file larger than the limit.
struct InputFile {
    FileHandle file;
    std::optional<std::uint64_t> size;  // when the system knows it (a regular file)
};
InputFile openInputFile(const std::string& name, const InputLimit& limit);

} // namespace zelmarin::cli
