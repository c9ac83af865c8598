// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/FileIo.h"

#include "cli/CliError.h"
#include "crypto/secret.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

bool pathExists(const fs::path& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

void refuseForeignLink(const fs::path& path)
{
#ifndef _WIN32
    struct stat link{}, folder{};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return;
    fs::path parent = path.parent_path();
    if (parent.empty())
        parent = ".";
    if (::stat(parent.c_str(), &folder) != 0)
        return;
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & (S_IWOTH | S_IWGRP)) != 0;
    if (shared && link.st_uid != ::geteuid() && link.st_uid != folder.st_uid)
        throw CliError("refusing to follow the link '" + displayName(path) +
                       "': it belongs to another user and its folder is shared with others");
#else
    (void)path;
#endif
}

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
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(input.file, &std::fclose);
    return readStream(file.get(), input.size ? static_cast<std::size_t>(*input.size) : kMinimumChunk,
                      "'" + name + "'", limit);
}

InputFile openInputFile(const std::string& name, const InputLimit& limit)
{
    const fs::path path = toPath(name);
    std::error_code error;
    const auto status = fs::status(path, error);
    if (fs::is_directory(status))
        throw CliError("cannot read '" + name + "': it is a folder");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openFile(path, "rb"), &std::fclose);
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
    return {file.release(), size};
}

bool standardOutputIsTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#else
    return ::isatty(STDOUT_FILENO) != 0;
#endif
}

bool standardInputIsTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stdin)) != 0;
#else
    return ::isatty(STDIN_FILENO) != 0;
#endif
}

void writeStandardOutput(std::string_view text)
{
    if (!text.empty())
        std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw CliError("cannot write to standard output: " + systemMessage(errno));
}

void writeMessageText(std::string_view text)
{
    if (!standardOutputIsTerminal()) {
        writeStandardOutput(text);
        return;
    }
    // Shown a piece at a time, so that a long text needs no second copy.
    std::string shown;
    shown.reserve(kMinimumChunk + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c < 0x7F) || c > 0xC2) {
            shown.push_back(static_cast<char>(c));
        } else if (c < 0x20 || c == 0x7F) {
            shown.push_back('^');
            shown.push_back(static_cast<char>(c ^ 0x40));
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0 &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80) {
            constexpr char kDigits[] = "0123456789ABCDEF";
            const auto code = static_cast<unsigned char>(text[++i]);
            shown += "<U+00";
            shown.push_back(kDigits[code >> 4]);
            shown.push_back(kDigits[code & 0xF]);
            shown.push_back('>');
        } else {
            shown.push_back(static_cast<char>(c));
        }
        if (shown.size() >= kMinimumChunk) {
            writeStandardOutput(shown);
            shown.clear();
        }
    }
    writeStandardOutput(shown);
}

void occupyClosedStandardStreams()
{
#ifndef _WIN32
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", O_RDONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
#endif
}

} // namespace zelmarin::cli
