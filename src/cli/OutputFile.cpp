// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/OutputFile.h"

#include "cli/CliError.h"
#include "stream/FilePaths.h"

#include <cerrno>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelmarin::cli {

namespace fs = std::filesystem;

namespace {

#ifndef _WIN32
// The file the kernel reaches through the link at `path`, as a folder opened once and a name
// in it. Where a link leads is the kernel's answer (with its own protections on the way), never
// worked out here; the name is then checked to be that very file.
std::pair<std::shared_ptr<const Folder>, std::string> linkedFile(int reached, const fs::path& path)
{
    char resolved[4096];
    const ssize_t length = ::readlink(descriptorPath(reached).c_str(), resolved, sizeof resolved - 1);
    if (length <= 0)
        throw CliError("cannot follow the link '" + displayName(path) + "': " + systemMessage(errno));
    const fs::path target(std::string(resolved, std::size_t(length)));
    auto folder = std::make_shared<const Folder>(target.parent_path());
    const std::string name = target.filename().string();
    struct stat there{}, reachedInfo{};
    if (::fstat(reached, &reachedInfo) != 0 ||
        ::fstatat(folder->fd(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || there.st_dev != reachedInfo.st_dev ||
        there.st_ino != reachedInfo.st_ino)
        throw CliError("cannot follow the link '" + displayName(path) + "': it changed while it was followed");
    return {std::move(folder), name};
}
#endif

} // namespace

void OutputFile::checkWritable(const fs::path& path)
{
    refuseForeignLink(path);
    std::error_code error;
    const auto status = fs::status(path, error);  // follows links
    if (fs::is_directory(status))
        throw CliError("cannot write '" + displayName(path) + "': it is a folder");
    if (fs::exists(status))
        return;
    if (fs::is_symlink(fs::symlink_status(path, error)))
        throw CliError("cannot write '" + displayName(path) + "': it is a link to nothing");
    fs::path folder = path.parent_path().lexically_normal();  // the platform's own separators
    if (folder.empty())
        folder = ".";
    if (!fs::is_directory(fs::status(folder, error)))
        throw CliError("cannot write '" + displayName(path) + "': its folder '" + displayName(folder) +
                       "' is not there");
}

OutputFile::OutputFile(const fs::path& path) : m_path(path)
{
    checkWritable(path);
#ifndef _WIN32
    struct stat here{};
    if (::lstat(path.c_str(), &here) == 0 && S_ISLNK(here.st_mode)) {
        const int reached = ::open(path.c_str(), O_PATH | O_CLOEXEC);
        if (reached < 0)
            throw CliError("cannot follow the link '" + displayName(path) + "': " + systemMessage(errno));
        struct stat info{};
        ::fstat(reached, &info);
        if (S_ISREG(info.st_mode)) {
            try {
                auto [folder, name] = linkedFile(reached, path);
                m_atomic.emplace(std::move(folder), std::move(name), AtomicFile::NewFileMode::FollowUmask);
            } catch (...) {
                ::close(reached);
                throw;
            }
            ::close(reached);
            return;
        }
        // A device or pipe behind the link: opened as what was reached, not by its path again.
        const int fd = ::open(descriptorPath(reached).c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        const int openError = errno;
        ::close(reached);
        if (fd < 0 || !(m_direct.reset(::fdopen(fd, "wb")), m_direct)) {
            if (fd >= 0)
                ::close(fd);
            throw CliError("cannot open '" + displayName(path) + "': " + systemMessage(openError));
        }
        return;
    }
#endif
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        m_direct.reset(openFile(path, "wb"));
        if (!m_direct)
            throw CliError("cannot open '" + displayName(path) + "': " + systemMessage(errno));
        return;
    }
    m_atomic.emplace(path, AtomicFile::NewFileMode::FollowUmask);
}

void OutputFile::write(std::span<const std::uint8_t> bytes)
{
    if (m_atomic) {
        m_atomic->write(bytes);
        return;
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), m_direct.get()) != bytes.size())
        throw CliError("cannot write '" + displayName(m_path) + "': " + systemMessage(errno));
}

void OutputFile::commit()
{
    if (m_atomic) {
        m_atomic->commit(true);
        return;
    }
    std::FILE* file = m_direct.release();
    const bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0 || failed)
        throw CliError("cannot write '" + displayName(m_path) + "': " + systemMessage(errno));
}

} // namespace zelmarin::cli
