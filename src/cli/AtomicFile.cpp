// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/AtomicFile.h"

#include "cli/CliError.h"
#include "stream/FilePaths.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace zelmarin::cli {

namespace fs = std::filesystem;

namespace {

std::atomic<bool> g_namedFilesOnly{false};

std::string randomSuffix()
{
    static std::mt19937_64 generator{std::random_device{}()};
    constexpr char kDigits[] = "0123456789abcdef";
    std::string suffix(12, '0');
    for (char& c : suffix)
        c = kDigits[generator() % 16];
    return suffix;
}

constexpr std::string_view kTemporaryPrefix = ".zelmarin-";
constexpr std::string_view kTemporaryExtension = ".tmp";

#ifndef _WIN32

std::string hash8(std::string_view text)
{
    std::uint32_t hash = 2166136261u;
    for (const char c : text)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", hash);
    return digits;
}

std::string firstLineOf(const char* path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The start time of a process in clock ticks since boot (field 22 of its stat line); empty when
// there is no such process.
std::string processStart(long pid)
{
    const std::string stat = firstLineOf(("/proc/" + std::to_string(pid) + "/stat").c_str());
    // The command name in parentheses may hold spaces and parentheses: count from the last one,
    // which ends field 2.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream fields(stat.substr(close + 1));
    std::string value;
    for (int field = 3; field <= 22; ++field)
        if (!(fields >> value))
            return {};
    return value;
}

// Who made a temporary file: the computer, its boot, the process-id namespace (ids mean
// something only within one) and the process with its start time (ids are reused).
struct RunMark {
    std::string host, boot, pidNamespace;
    long pid = 0;
    std::string start;

    std::string text() const
    {
        return host + "." + boot + "." + pidNamespace + "." + std::to_string(pid) + "." + start;
    }

    static const RunMark& ours()
    {
        // Made again in a child process, whose id is its own.
        static RunMark mark;
        if (mark.pid != ::getpid()) {
            RunMark made;
            char host[256] = {};
            ::gethostname(host, sizeof host - 1);
            made.host = hash8(host);
            made.boot = hash8(firstLineOf("/proc/sys/kernel/random/boot_id"));
            char target[256] = {};
            const ssize_t length = ::readlink("/proc/self/ns/pid", target, sizeof target - 1);
            made.pidNamespace = hash8(length > 0 ? std::string_view(target, std::size_t(length)) : "");
            made.pid = ::getpid();
            made.start = processStart(made.pid);
            mark = made;
        }
        return mark;
    }

    // The mark in a temporary file's name, or nothing when the name is not one of ours.
    static std::optional<RunMark> fromName(std::string_view name)
    {
        if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporaryExtension))
            return std::nullopt;
        name.remove_prefix(kTemporaryPrefix.size());
        name.remove_suffix(kTemporaryExtension.size());
        // host.boot.namespace.pid.start-random
        std::string_view fields[5];
        for (int i = 0; i < 5; ++i) {
            const std::size_t dot = name.find(i < 4 ? '.' : '-');
            if (dot == std::string_view::npos)
                return std::nullopt;
            fields[i] = name.substr(0, dot);
            name.remove_prefix(dot + 1);
        }
        RunMark mark{std::string(fields[0]), std::string(fields[1]), std::string(fields[2]), 0, std::string(fields[4])};
        const auto [end, error] = std::from_chars(fields[3].data(), fields[3].data() + fields[3].size(), mark.pid);
        if (error != std::errc() || end != fields[3].data() + fields[3].size() || mark.pid <= 0)
            return std::nullopt;
        return mark;
    }

    // Only when the run has certainly ended: on another computer, or in another namespace,
    // it may still be going.
    bool ended() const
    {
        const RunMark& now = ours();
        if (host != now.host)
            return false;
        if (boot != now.boot)
            return true;
        if (pidNamespace != now.pidNamespace)
            return false;
        return processStart(pid) != start;
    }
};

std::string temporaryName()
{
    return std::string(kTemporaryPrefix) + RunMark::ours().text() + "-" + randomSuffix() +
           std::string(kTemporaryExtension);
}

// Descriptors held by unnamed files that are complete; past this many, a complete file takes a
// temporary name and lets its descriptor go.
std::size_t g_heldDescriptors = 0;

std::size_t descriptorsToHold()
{
    static const std::size_t most = [] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return std::size_t(1000);
        // Room for everything else the program opens.
        return limit.rlim_cur > 128 ? std::size_t(limit.rlim_cur - 128) : std::size_t(0);
    }();
    return most;
}

// Gives the open, unnamed file a name in the folder; false with errno when it cannot.
bool linkDescriptor(int fd, int folder, const std::string& name)
{
    return ::linkat(AT_FDCWD, descriptorPath(fd).c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Where this run gives a file a temporary name, a killed run may have left one: those go, once
// a run for each folder.
void sweepOnce(const Folder& folder)
{
    static std::set<std::pair<dev_t, ino_t>> swept;
    struct stat info{};
    if (::fstat(folder.fd(), &info) == 0 && swept.insert({info.st_dev, info.st_ino}).second)
        removeLeftoverTemporaryFiles(folder);
}

bool unnamedFilesPossible()
{
    static const bool possible = ::access("/proc/self/fd", X_OK) == 0;
    return possible && !g_namedFilesOnly;
}

#endif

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

Folder::Folder(fs::path path) : m_path(std::move(path))
{
    if (m_path.empty())
        m_path = ".";
#ifndef _WIN32
    // Only a handle to the folder: its listing need not be readable to make files in it.
    m_fd = ::open(m_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        throw CliError("cannot use the folder '" + displayName(m_path) + "': " + systemMessage(errno));
#else
    std::error_code error;
    if (!fs::is_directory(m_path, error))
        throw CliError("cannot use the folder '" + displayName(m_path) + "': " +
                       (error ? error.message() : std::make_error_code(std::errc::not_a_directory).message()));
#endif
}

Folder::~Folder()
{
#ifndef _WIN32
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

void AtomicFile::useNamedFilesOnly(bool named)
{
    g_namedFilesOnly = named;
}

AtomicFile::AtomicFile(const fs::path& target, NewFileMode mode)
    : AtomicFile(std::make_shared<const Folder>(target.parent_path()), displayName(target.filename()), mode)
{
}

AtomicFile::AtomicFile(std::shared_ptr<const Folder> folder, std::string name, NewFileMode mode)
    : m_folder(std::move(folder)), m_name(std::move(name)), m_newFileMode(mode)
{
#ifndef _WIN32
    if (unnamedFilesPossible()) {
        m_fd = ::openat(m_folder->fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            rememberIdentity();
            return;
        }
        // Anything but "this file system cannot" is a real failure.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            throw CliError("cannot create a file in '" + displayName(m_folder->path()) + "': " +
                           systemMessage(errno));
    }
#endif
    createNamed();
}

void AtomicFile::createNamed()
{
    // Exclusive creation makes sure the temporary name never takes over an existing file.
    for (int attempt = 0; attempt < 32 && m_fd < 0; ++attempt) {
#ifdef _WIN32
        m_tempName = std::string(kTemporaryPrefix) + randomSuffix() + std::string(kTemporaryExtension);
        const fs::path temp = m_folder->path() / toPath(m_tempName);
        // Registered before it exists: a signal between creation and registration would
        // otherwise leave it behind. Deleting a name that was never created is harmless.
        m_registration = std::make_unique<TemporaryFileRegistration>(displayName(temp));
        // Shared for deletion, so that Ctrl-C or a closed console can delete it while open.
        const HANDLE handle = CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            errno = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? EEXIST
                    : error == ERROR_ACCESS_DENIED                              ? EACCES
                    : error == ERROR_PATH_NOT_FOUND                             ? ENOENT
                                                                                : EIO;
        } else {
            m_fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
            if (m_fd < 0) {
                CloseHandle(handle);
                errno = EIO;
            }
        }
#else
        sweepOnce(*m_folder);
        m_tempName = temporaryName();
        m_registration = std::make_unique<TemporaryFileRegistration>(m_folder->fd(), m_tempName);
        m_fd = ::openat(m_folder->fd(), m_tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600);
#endif
        if (m_fd < 0) {
            const int error = errno;
            m_registration.reset();
            m_tempName.clear();
            errno = error;
            if (error != EEXIST)
                break;
        }
    }
    if (m_fd < 0)
        throw CliError("cannot create a file in '" + displayName(m_folder->path()) + "': " + systemMessage(errno));
    rememberIdentity();
}

void AtomicFile::rememberIdentity()
{
#ifndef _WIN32
    struct stat info{};
    if (::fstat(m_fd, &info) == 0) {
        m_device = info.st_dev;
        m_inode = info.st_ino;
    }
#endif
}

void AtomicFile::checkTemporaryName() const
{
#ifndef _WIN32
    // In a folder others may write to, the name could have been given to something else since.
    struct stat info{};
    if (::fstatat(m_folder->fd(), m_tempName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
        info.st_dev != m_device || info.st_ino != m_inode)
        throw CliError("cannot write '" + displayName(target()) +
                       "': its temporary file in the folder was replaced by someone else");
#endif
}

AtomicFile::~AtomicFile()
{
    if (m_fd >= 0) {
#ifdef _WIN32
        _close(m_fd);
#else
        ::close(m_fd);
#endif
    }
    releaseHeld();
    if (!m_committed && !m_tempName.empty()) {
#ifdef _WIN32
        std::error_code ignored;
        fs::remove(m_folder->path() / toPath(m_tempName), ignored);
#else
        ::unlinkat(m_folder->fd(), m_tempName.c_str(), 0);
#endif
    }
}

fs::path AtomicFile::target() const
{
    return m_folder->path() / toPath(m_name);
}

fs::path AtomicFile::readablePath() const
{
#ifndef _WIN32
    if (m_tempName.empty())
        return descriptorPath(m_fd);
#endif
    return m_folder->path() / toPath(m_tempName);
}

std::optional<std::uint64_t> AtomicFile::freeSpace() const
{
#ifdef _WIN32
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(m_folder->path().c_str(), &available, nullptr, nullptr))
        return std::nullopt;
    return available.QuadPart;
#else
    struct statvfs info{};
    if (::fstatvfs(m_fd >= 0 ? m_fd : m_folder->fd(), &info) != 0)
        return std::nullopt;
    return std::uint64_t(info.f_bavail) * info.f_frsize;
#endif
}

void AtomicFile::failWrite(int error) const
{
    throw CliError("cannot write '" + displayName(target()) + "': " + systemMessage(error));
}

void AtomicFile::write(std::span<const std::uint8_t> bytes)
{
    if (m_fd < 0)
        throw CliError("internal error: writing to a closed file");
    while (!bytes.empty()) {
#ifdef _WIN32
        const int count = bytes.size() > (1u << 30) ? (1 << 30) : static_cast<int>(bytes.size());
        const int written = _write(m_fd, bytes.data(), static_cast<unsigned>(count));
#else
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
#endif
        if (written <= 0)
            failWrite(written == 0 ? EIO : errno);
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        m_size += static_cast<std::uint64_t>(written);
    }
}

void AtomicFile::rewrite(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    if (m_fd < 0 || offset + bytes.size() > m_size)
        throw CliError("internal error: rewriting what was not written");
#ifdef _WIN32
    if (_lseeki64(m_fd, static_cast<__int64>(offset), SEEK_SET) < 0 ||
        _write(m_fd, bytes.data(), static_cast<unsigned>(bytes.size())) != static_cast<int>(bytes.size()) ||
        _lseeki64(m_fd, 0, SEEK_END) < 0)
        failWrite(errno);
#else
    if (::pwrite(m_fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) != static_cast<ssize_t>(bytes.size()))
        failWrite(errno);
#endif
}

void AtomicFile::close()
{
    if (m_fd < 0 || m_held)
        return;
#ifndef _WIN32
    // An unnamed file keeps its descriptor (it is all there is of it) while descriptors are
    // plentiful; past that it takes a temporary name like any other.
    if (m_tempName.empty()) {
        if (g_heldDescriptors < descriptorsToHold()) {
            ++g_heldDescriptors;
            m_held = true;
            return;
        }
        giveTemporaryName();
    }
#endif
    // The file has a name to be found by: its descriptor can go, so that a message of thousands
    // of attachments needs no more than the system (or the C runtime on Windows) allows.
#ifdef _WIN32
    const int result = _close(m_fd);
#else
    const int result = ::close(m_fd);
#endif
    m_fd = -1;
    if (result != 0)
        failWrite(errno);
}

void AtomicFile::releaseHeld()
{
#ifndef _WIN32
    if (m_held) {
        m_held = false;
        --g_heldDescriptors;
    }
#endif
}

void AtomicFile::giveTemporaryName()
{
#ifndef _WIN32
    sweepOnce(*m_folder);
    for (int attempt = 0; attempt < 32; ++attempt) {
        std::string name = temporaryName();
        auto registration = std::make_unique<TemporaryFileRegistration>(m_folder->fd(), name);
        if (linkDescriptor(m_fd, m_folder->fd(), name)) {
            m_tempName = std::move(name);
            m_registration = std::move(registration);
            return;
        }
        if (errno != EEXIST)
            failWrite(errno);
    }
    failWrite(EEXIST);
#endif
}

void AtomicFile::setFinalMode(bool replacing)
{
#ifndef _WIN32
    mode_t mode = 0600;
    if (m_newFileMode == NewFileMode::FollowUmask) {
        struct stat existing{};
        if (replacing && ::fstatat(m_folder->fd(), m_name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(existing.st_mode)) {
            // The permissions the user gave the file, never its special bits: an encrypted
            // message must not become a set-user-ID program by replacing one.
            mode = existing.st_mode & 0777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
    }
    // On a descriptor, never by path: the name could have been swapped for a link by now. A
    // file that let its descriptor go is opened again by its name and checked to be ours (not
    // blocking: a pipe put in its place must not hold the program up).
    int fd = m_fd;
    if (fd < 0) {
        fd = ::openat(m_folder->fd(), m_tempName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat info{};
        if (fd >= 0 && (::fstat(fd, &info) != 0 || info.st_dev != m_device || info.st_ino != m_inode)) {
            ::close(fd);
            fd = -1;
        }
        if (fd < 0)
            checkTemporaryName();  // says what happened to the name
    }
    const int result = fd < 0 ? -1 : ::fchmod(fd, mode);
    const int error = errno;
    if (fd != m_fd && fd >= 0)
        ::close(fd);
    if (result != 0)
        failWrite(error);
#else
    (void)replacing;
#endif
}

void AtomicFile::flushToDisk()
{
    if (m_fd < 0)
        return;
#ifdef _WIN32
    if (_commit(m_fd) != 0)
        failWrite(errno);
#elif defined(_POSIX_SYNCHRONIZED_IO) && _POSIX_SYNCHRONIZED_IO > 0
    // The data and what it takes to read it back (the size), as the window's save does it
    // (QSaveFile's fdatasync): the same safety, and the same cost, in both programs.
    if (::fdatasync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        failWrite(errno);
#else
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        failWrite(errno);
#endif
}

void AtomicFile::commit(bool replace, bool flushFirst)
{
    const std::string name = displayName(target());
    setFinalMode(replace);
    if (replace && flushFirst)
        flushToDisk();
#ifdef _WIN32
    close();
    const fs::path temp = m_folder->path() / toPath(m_tempName);
    const fs::path final = target();
    if (!MoveFileExW(temp.c_str(), final.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
        if (!replace && pathExists(final))
            throw CliError("'" + name + "' already exists (use --force to replace it)");
        throw CliError("cannot write '" + name + "'");
    }
    m_committed = true;
    m_registration.reset();
#else
    const int folder = m_folder->fd();
    if (m_tempName.empty() && !replace) {
        // Naming an unnamed file refuses an existing name atomically.
        if (!linkDescriptor(m_fd, folder, m_name)) {
            if (errno == EEXIST)
                throw CliError("'" + name + "' already exists (use --force to replace it)");
            failWrite(errno);
        }
        m_committed = true;
        return;
    }
    if (m_tempName.empty())
        giveTemporaryName();  // rename() replaces atomically; it needs a name to move
    checkTemporaryName();
    if (replace) {
        if (::renameat(folder, m_tempName.c_str(), folder, m_name.c_str()) != 0)
            failWrite(errno);
        m_committed = true;
        m_registration.reset();
        return;
    }
    // link() refuses an existing target atomically, where a check followed by rename() could
    // still replace a file created in between.
    if (::linkat(folder, m_tempName.c_str(), folder, m_name.c_str(), 0) == 0) {
        m_committed = true;
        ::unlinkat(folder, m_tempName.c_str(), 0);
        m_registration.reset();
        return;
    }
    const int error = errno;
    if (error == EEXIST)
        throw CliError("'" + name + "' already exists (use --force to replace it)");
    if (error != EPERM && error != ENOTSUP && error != EOPNOTSUPP && error != EXDEV && error != EMLINK &&
        error != ENOSYS)
        failWrite(error);
    // A file system without hard links: fall back to checking first.
    struct stat existing{};
    if (::fstatat(folder, m_name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        throw CliError("'" + name + "' already exists (use --force to replace it)");
    if (::renameat(folder, m_tempName.c_str(), folder, m_name.c_str()) != 0)
        failWrite(errno);
    m_committed = true;
    m_registration.reset();
#endif
}

#ifndef _WIN32
std::string descriptorPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}
#endif

int removeLeftoverTemporaryFiles(const Folder& folder)
{
#ifdef _WIN32
    (void)folder;
    return 0;
#else
    const int listing = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return 0;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::optional<RunMark> mark = RunMark::fromName(entry->d_name);
        if (!mark)
            continue;
        struct stat info{};
        if (::fstatat(folder.fd(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid())
            continue;
        if (mark->ended() && ::unlinkat(folder.fd(), entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
#endif
}

} // namespace zelmarin::cli
