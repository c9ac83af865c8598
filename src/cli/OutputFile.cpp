#include "cli/OutputFile.h"

#include "cli/CliError.h"

#include <cerrno>
#include <system_error>

namespace zelmarin::cli {

namespace fs = std::filesystem;

void OutputFile::checkWritable(const fs::path& path)
{
    std::error_code error;
    const auto status = fs::status(path, error);  // follows links
    if (fs::is_directory(status))
        throw CliError("cannot write '" + displayName(path) + "': it is a folder");
    if (fs::exists(status))
        return;
    fs::path folder = fs::weakly_canonical(path, error).parent_path();
    if (folder.empty())
        folder = ".";
    if (!fs::is_directory(fs::status(folder, error)))
        throw CliError("cannot write '" + displayName(path) + "': its folder '" + displayName(folder) +
                       "' is not there");
}

OutputFile::OutputFile(const fs::path& path) : m_path(path)
{
    checkWritable(path);
    std::error_code error;
    const auto status = fs::status(path, error);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        m_direct.reset(openFile(path, "wb"));
        if (!m_direct)
            throw CliError("cannot open '" + displayName(path) + "': " + std::generic_category().message(errno));
        return;
    }
    fs::path target = path;
    if (fs::is_symlink(fs::symlink_status(path, error))) {
        target = fs::weakly_canonical(path, error);
        if (error)
            throw CliError("cannot follow the link '" + displayName(path) + "': " + error.message());
    }
    m_atomic.emplace(target, AtomicFile::NewFileMode::FollowUmask);
}

void OutputFile::write(std::span<const std::uint8_t> bytes)
{
    if (m_atomic) {
        m_atomic->write(bytes);
        return;
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), m_direct.get()) != bytes.size())
        throw CliError("cannot write '" + displayName(m_path) + "': " + std::generic_category().message(errno));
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
        throw CliError("cannot write '" + displayName(m_path) + "': " + std::generic_category().message(errno));
}

} // namespace zelmarin::cli
