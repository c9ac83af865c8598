// SPDX-License-Identifier: GPL-3.0-or-later
#include "stream/FilePaths.h"

#include "crypto/container.h"

#include <string_view>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace zelmarin {

namespace fs = std::filesystem;

// On Windows the mode, such as "rb", is widened one char at a time to wchar_t so that _wfopen can
// take the path's native wide string. Elsewhere fopen takes the narrow path as it is.
std::FILE* openFile(const fs::path& path, const char* mode)
{
#ifdef _WIN32
    const std::string narrow(mode);
    return _wfopen(path.c_str(), std::wstring(narrow.begin(), narrow.end()).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

void FileCloser::operator()(std::FILE* file) const noexcept
{
    // The three standard streams are passed over, so a FileHandle may wrap stdin, stdout or stderr
    // and be dropped without closing them.
    if (file != stdin && file != stdout && file != stderr)
        std::fclose(file);
}

fs::path toPath(const std::string& name)
{
#ifdef _WIN32
    // Retyping the bytes as char8_t makes filesystem::path read them as UTF-8 rather than in the
    // ANSI code page.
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

std::size_t longestFileName(const fs::path& folder)
{
#if !defined(_WIN32) && defined(_PC_NAME_MAX)
    // pathconf gives -1 when the limit is unknown or the call fails, and then the constant below
    // is used.
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (longest > 0)
        return static_cast<std::size_t>(longest);
#else
    (void)folder;
#endif
    return kMaxFileNameBytes;
}

} // namespace zelmarin
