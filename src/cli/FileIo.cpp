/*
 * Reads whole inputs into a buffer that is never zero-filled, converts paths to and from UTF-8
 * text, writes standard output with a checked flush, and writes output files through AtomicFile.
 * An AtomicFile opens a new, randomly named temporary file in the target's folder, takes write()
 * calls, and on commit() closes it and moves it onto the target. The destructor deletes the
 * temporary unless commit succeeded, so any throw before then leaves no partial file behind.
 */
#include "cli/FileIo.h"

#include "cli/CliError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zelmarin::cli {

namespace fs = std::filesystem;

namespace {

// The first buffer size for streams and files of unknown size, and the smallest step when a buffer
// grows.
constexpr std::size_t kMinimumChunk = 64 * 1024;

std::string systemMessage(int error)
{
    return std::generic_category().message(error);
}

// Reads until fread returns less than asked. A full buffer only grows once a probe byte shows more
// is coming. Example: with expectedSize 100, a 100-byte file fills the buffer, the probe gets
// nothing, and there is no growth. A 101-byte file grows the buffer to max(65536, 200) = 65536.
ByteBuffer readStream(std::FILE* stream, std::size_t expectedSize, const std::string& what)
{
    ByteBuffer buffer(expectedSize);
    for (;;) {
        if (buffer.spare().empty()) {
            // The expected size may be exact: look for one byte more before growing.
            std::uint8_t probe = 0;
            if (std::fread(&probe, 1, 1, stream) == 0)
                break;
            buffer.grow(std::max(kMinimumChunk, buffer.size() * 2));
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
    // A short read means either end of file or an error; only ferror tells them apart, and errno
    // is read while it still belongs to that failure.
    if (std::ferror(stream))
        throw CliError("cannot read " + what + ": " + systemMessage(errno));
    return buffer;
}

std::string randomSuffix()
{
    // Seeded once per process; the names only need to differ, since the exclusive open below
    // catches any collision.
    static std::mt19937_64 generator{std::random_device{}()};
    constexpr char kDigits[] = "0123456789abcdef";
    std::string suffix(12, '0');
    for (char& c : suffix)
        c = kDigits[generator() % 16];
    return suffix;
}

} // namespace

std::FILE* openFile(const fs::path& path, const char* mode)
{
#ifdef _WIN32
    const std::string narrow(mode);
    return _wfopen(path.c_str(), std::wstring(narrow.begin(), narrow.end()).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

bool pathExists(const fs::path& path)
{
    std::error_code error;
    // With an error_code, a failure other than "not found" yields a status type that is not
    // not_found, so such a path counts as present.
    return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

fs::path toPath(const std::string& name)
{
#ifdef _WIN32
    // The argument's bytes are taken as UTF-8 through u8string, not as the system code page.
    return fs::path(std::u8string(name.begin(), name.end()));
#else
    return fs::path(name);
#endif
}

std::string displayName(const fs::path& path)
{
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.string();
#endif
}

// make_unique_for_overwrite leaves the bytes uninitialized; only the first m_size of them are ever
// meaningful.
ByteBuffer::ByteBuffer(std::size_t capacity)
    : m_data(std::make_unique_for_overwrite<std::uint8_t[]>(capacity)), m_capacity(capacity)
{
}

void ByteBuffer::release()
{
    m_data.reset();
    m_size = 0;
    m_capacity = 0;
}

void ByteBuffer::grow(std::size_t capacity)
{
    // grow never shrinks, and it copies only the filled bytes into the new storage.
    if (capacity <= m_capacity)
        return;
    auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    if (m_size > 0)
        std::memcpy(larger.get(), m_data.get(), m_size);
    m_data = std::move(larger);
    m_capacity = capacity;
}

ByteBuffer readInput(const std::string& name)
{
    if (name == "-")
        return readStream(stdin, kMinimumChunk, "standard input");
    const fs::path path = toPath(name);
    std::error_code error;
    // A missing path throws nothing here; openFile below fails and reports it with errno.
    const auto status = fs::status(path, error);
    if (fs::is_directory(status))
        throw CliError("cannot read '" + name + "': it is a folder");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openFile(path, "rb"), &std::fclose);
    if (!file)
        throw CliError("cannot open '" + name + "': " + systemMessage(errno));
    // A regular file's size lets the read fit one buffer exactly, and the probe then confirms the
    // end. If the size is unknown or cannot be read, 64 KiB is used and the buffer grows as
    // needed.
    std::size_t expected = kMinimumChunk;
    if (fs::is_regular_file(status)) {
        const auto size = fs::file_size(path, error);
        if (!error)
            expected = static_cast<std::size_t>(size);
    }
    return readStream(file.get(), expected, "'" + name + "'");
}

void readFileInto(const fs::path& path, std::span<std::uint8_t> out)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openFile(path, "rb"), &std::fclose);
    if (!file)
        throw CliError("cannot open '" + displayName(path) + "': " + systemMessage(errno));
    const std::size_t got = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), file.get());
    if (std::ferror(file.get()))
        throw CliError("cannot read '" + displayName(path) + "': " + systemMessage(errno));
    std::uint8_t probe = 0;
    // Fewer bytes than out holds means the file shrank; a readable extra byte means it grew.
    if (got != out.size() || std::fread(&probe, 1, 1, file.get()) != 0)
        throw CliError("'" + displayName(path) + "' changed while it was being read");
}

bool standardOutputIsTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#else
    return ::isatty(STDOUT_FILENO) != 0;
#endif
}

void writeStandardOutput(std::string_view text)
{
    if (!text.empty())
        std::fwrite(text.data(), 1, text.size(), stdout);
    // The flush runs even for empty text, so an error left in the buffer from earlier writes
    // surfaces here.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw CliError("cannot write to standard output: " + systemMessage(errno));
}

AtomicFile::AtomicFile(fs::path target) : m_target(std::move(target))
{
    fs::path folder = m_target.parent_path();
    if (folder.empty())
        folder = ".";
    // "x" (exclusive create) makes sure the temporary name never takes over an existing file.
    for (int attempt = 0; attempt < 32 && !m_file; ++attempt) {
        // The temporary is placed in the target's own folder, so that the rename in commit stays
        // on one file system.
        m_temp = folder / (".zelmarin-" + randomSuffix() + ".tmp");
        m_file.reset(openFile(m_temp, "wbx"));
        // Only a name collision is worth another try; any other failure ends the loop with errno
        // intact for the message.
        if (!m_file && errno != EEXIST)
            break;
    }
    if (!m_file)
        throw CliError("cannot create a file in '" + displayName(folder) + "': " + systemMessage(errno));
}

AtomicFile::~AtomicFile()
{
    // The stream is closed before the file is removed.
    m_file.reset();
    if (!m_committed) {
        std::error_code ignored;
        fs::remove(m_temp, ignored);
    }
}

void AtomicFile::write(std::span<const std::uint8_t> bytes)
{
    if (!m_file)
        throw CliError("internal error: writing to a closed file");
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), m_file.get()) != bytes.size())
        throw CliError("cannot write '" + displayName(m_target) + "': " + systemMessage(errno));
}

void AtomicFile::close()
{
    if (!m_file)
        return;
    // The stream is taken out of m_file first, so that a throw below cannot lead the destructor to
    // close it a second time. ferror must be read before fclose, because the stream cannot be
    // queried afterwards.
    std::FILE* file = m_file.release();
    const bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0 || failed)
        throw CliError("cannot write '" + displayName(m_target) + "': " + systemMessage(errno));
}

void AtomicFile::commit(bool replace)
{
    close();
    const std::string name = displayName(m_target);
    if (replace) {
        std::error_code error;
        // std::filesystem::rename replaces an existing target.
        fs::rename(m_temp, m_target, error);
        if (error)
            throw CliError("cannot write '" + name + "': " + error.message());
        m_committed = true;
        return;
    }
#ifdef _WIN32
    // With no flags, MoveFileExW fails when the target exists instead of replacing it.
    if (!MoveFileExW(m_temp.c_str(), m_target.c_str(), 0)) {
        if (pathExists(m_target))
            throw CliError("'" + name + "' already exists (use --force to replace it)");
        throw CliError("cannot write '" + name + "'");
    }
    m_committed = true;
#else
    // link() refuses an existing target atomically, where a check followed by rename() could
    // still replace a file created in between.
    if (::link(m_temp.c_str(), m_target.c_str()) == 0) {
        // The target now names the data; unlinking the temporary name only drops the second link
        // to it.
        m_committed = true;
        ::unlink(m_temp.c_str());
        return;
    }
    const int error = errno;
    if (error == EEXIST)
        throw CliError("'" + name + "' already exists (use --force to replace it)");
    // These errors mean the file system or the folders do not allow the hard link. Any other error
    // is reported as it is.
    if (error != EPERM && error != ENOTSUP && error != EOPNOTSUPP && error != EXDEV && error != EMLINK &&
        error != ENOSYS)
        throw CliError("cannot write '" + name + "': " + systemMessage(error));
    // A file system without hard links: fall back to checking first.
    if (pathExists(m_target))
        throw CliError("'" + name + "' already exists (use --force to replace it)");
    if (std::rename(m_temp.c_str(), m_target.c_str()) != 0)
        throw CliError("cannot write '" + name + "': " + systemMessage(errno));
    m_committed = true;
#endif
}

} // namespace zelmarin::cli
