// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/WebPageCommand.h"

#include "cli/CliError.h"
#include "cli/Messages.h"
#include "cli/InputFile.h"
#include "stream/FilePaths.h"
#include "cli/OutputFile.h"

#include <cstdio>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zelmarin::cli {

namespace fs = std::filesystem;

namespace {

// The limit handed to readInput for the page: 64 << 20 bytes is 64 MiB, paired with the words that
// describe that limit.
constexpr InputLimit kWebPageLimit{std::uint64_t(64) << 20, "64 MiB, too large for the web page"};

// The folder this program runs from, as the system knows it (not argv[0], which a caller sets).
std::optional<fs::path> programFolder()
{
#ifdef _WIN32
    // The buffer holds 32768 wide characters. GetModuleFileNameW gives the length it wrote; 0
    // means failure, and a length that fills the buffer means the name was cut off, so both give
    // no folder.
    std::wstring name(32768, L'\0');
    const DWORD size = GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
    if (size == 0 || size >= name.size())
        return std::nullopt;
    name.resize(size);
    return fs::path(name).parent_path();
#else
    // The error_code overload does not throw. Any failure to read the link, such as a missing
    // /proc, gives no folder.
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    return self.parent_path();
#endif
}

} // namespace

std::optional<fs::path> installedWebPage(const fs::path& folder)
{
    // The folder itself is tried first, then ../share/zelmarin, and the first regular file found
    // wins. An error while checking a candidate, such as a missing folder, counts as not found.
    for (const fs::path& candidate : {folder / "zelmarin-web.html", folder / ".." / "share" / "zelmarin" / "zelmarin-web.html"}) {
        std::error_code error;
        if (fs::is_regular_file(candidate, error))
            return candidate;
    }
    return std::nullopt;
}

int runWebPage(const WebPageOptions& options)
{
    // When the program's folder is unknown, no candidate is tried, and the error then names the
    // relative share/zelmarin.
    const std::optional<fs::path> folder = programFolder();
    const std::optional<fs::path> page = folder ? installedWebPage(*folder) : std::nullopt;
    if (!page)
        throw CliError("the web page is not installed with this program (zelmarin-web.html, in " +
                           (folder ? displayName(*folder / ".." / "share" / "zelmarin") : std::string("share/zelmarin")) +
                           ")",
                       "a release ships it; a build from source makes it with the preset web");
    // The whole page is read into memory first. checkWritable runs before the OutputFile is made,
    // so the target is checked before any output is opened.
    const SecretBytes content = readInput(displayName(*page), kWebPageLimit);
    const fs::path target = toPath(options.output);
    OutputFile::checkWritable(target);
    OutputFile output(target);
    output.write(content);
    output.commit();
    // The note repeats options.output as the user gave it, not the resolved target path.
    if (!options.quiet)
        say::note("wrote the web page to '" + options.output +
                  "'; a recipient opens it in a browser to read and answer messages with nothing installed");
    return kExitOk;
}

} // namespace zelmarin::cli
