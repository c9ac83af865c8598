#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace zelmarin::cli {

// A path from a command-line argument, and back to text for messages (UTF-8 on every platform).
std::filesystem::path toPath(const std::string& name);
std::string displayName(const std::filesystem::path& path);

// fopen with a path (wide on Windows, so that any name works).
std::FILE* openFile(const std::filesystem::path& path, const char* mode);

// Whether anything is there, a dangling symbolic link included.
bool pathExists(const std::filesystem::path& path);

// Bytes read from a file or a stream. The storage is not zero-filled first, so a large input
// is touched only once, by the read itself.
class ByteBuffer {
public:
    ByteBuffer() = default;
    explicit ByteBuffer(std::size_t capacity);

    std::span<std::uint8_t> bytes() { return {m_data.get(), m_size}; }
    std::string_view text() const { return {reinterpret_cast<const char*>(m_data.get()), m_size}; }
    std::size_t size() const { return m_size; }
    // Frees the storage at once (a decoded copy may take over from here).
    void release();

    // For filling: the storage past size() and ways to extend it.
    std::span<std::uint8_t> spare() { return {m_data.get() + m_size, m_capacity - m_size}; }
    void grow(std::size_t capacity);
    void append(std::size_t count) { m_size += count; }

private:
    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// The whole content of the named file, or of standard input for "-".
ByteBuffer readInput(const std::string& name);

// Fills out with the file's bytes; throws when the file is not exactly that long any more.
void readFileInto(const std::filesystem::path& path, std::span<std::uint8_t> out);

// Whether standard output is a terminal (binary data would garble it).
bool standardOutputIsTerminal();

// Writes to standard output and flushes; throws when that fails (a full disk behind a redirect).
void writeStandardOutput(std::string_view text);

// A file written under a temporary name in the target's folder and moved into place only
// when complete: a failed write leaves no partial file and never harms an existing one.
class AtomicFile {
public:
    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void write(std::span<const std::uint8_t> bytes);
    // Flushes and closes the temporary file; errors that the system reports only now surface here.
    void close();
    // Moves the finished file to the target. Without replace, an existing target (even one
    // that appeared since it was checked) is left alone and the commit fails.
    void commit(bool replace);

    const std::filesystem::path& target() const { return m_target; }

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    std::unique_ptr<std::FILE, Closer> m_file;
    bool m_committed = false;
};

} // namespace zelmarin::cli
