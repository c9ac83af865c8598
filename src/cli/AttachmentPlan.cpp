#include "cli/AttachmentPlan.h"

#include "cli/AttachmentNames.h"
#include "cli/CliError.h"
#include "cli/FileIo.h"
#include "crypto/codepage.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace zelmarin::cli {

namespace fs = std::filesystem;

namespace {

std::string safeName(const UnpackedRecord& record)
{
    std::string name = SafeFileName(FromWireBytes(record.name));
    // The C1 controls (U+0080..U+009F) are terminal commands too, and the name is shown on
    // standard error.
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
        const auto trail = static_cast<unsigned char>(name[i + 1]);
        if (name[i] == '\xC2' && trail >= 0x80 && trail < 0xA0)
            name.replace(i, 2, "_");
    }
    return name;
}

// What is at the path, with "nothing" as no error: any error left is a real one (a name too
// long after all, a folder that cannot be searched).
fs::file_status lookUp(const fs::path& path, std::error_code& error)
{
    const fs::file_status status = fs::symlink_status(path, error);
    if (error == std::errc::no_such_file_or_directory)
        error.clear();
    return status;
}

// The longest file name, in bytes, that the folder's file system takes.
std::size_t longestName(const fs::path& folder)
{
#ifndef _WIN32
    errno = 0;
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (longest > 0)
        return static_cast<std::size_t>(longest);
#else
    (void)folder;
#endif
    return kMaxFileNameBytes;
}

} // namespace

std::vector<PlannedFile> planAttachments(const std::vector<const UnpackedRecord*>& files, const fs::path& folder,
                                         bool replace)
{
    const std::size_t maxName = longestName(folder);
    std::vector<std::string> names;
    std::set<std::string> reserved;  // every name as the message gives it, so none is taken by a renamed one
    for (const UnpackedRecord* record : files) {
        names.push_back(FitFileName(safeName(*record), maxName));
        reserved.insert(foldCase(names.back()));
    }

    std::vector<PlannedFile> plan;
    std::set<std::string> assigned;
    // Where the numbering of each repeated name goes on, so that many copies of one name are
    // numbered in one pass instead of each one counting up from 2 again.
    std::map<std::string, int> nextNumber;
    std::string refusals;
    for (std::size_t i = 0; i < files.size(); ++i) {
        PlannedFile planned;
        planned.bytes = files[i]->bytes;
        std::string name = names[i];
        std::error_code error;
        fs::file_status status;
        if (assigned.contains(foldCase(name))) {
            planned.renamedFrom = name;
            int& number = nextNumber.try_emplace(foldCase(name), 2).first->second;
            bool found = false;
            for (int tries = 0; tries < kMaxNumberingTries && !error; ++tries, ++number) {
                name = numberedName(planned.renamedFrom, number);
                if (name.size() > maxName)
                    name = FitFileName(planned.renamedFrom, maxName, " (" + std::to_string(number) + ")");
                const std::string folded = foldCase(name);
                if (reserved.contains(folded) || assigned.contains(folded))
                    continue;
                status = lookUp(folder / toPath(name), error);
                if (!error && status.type() == fs::file_type::not_found) {
                    found = true;
                    break;
                }
            }
            if (!found && !error) {
                refusals += "\n  no free name for another '" + displayName(folder / toPath(planned.renamedFrom)) +
                            "' after " + std::to_string(kMaxNumberingTries) + " tries";
                continue;
            }
            ++number;
        } else {
            status = lookUp(folder / toPath(name), error);
        }
        assigned.insert(foldCase(name));
        planned.target = folder / toPath(name);
        if (error) {
            refusals += "\n  cannot write '" + displayName(planned.target) + "': " + error.message();
            continue;
        }
        const auto type = status.type();
        const bool taken = type != fs::file_type::not_found;
        // Renaming over a folder, device or pipe would replace the node itself: never, not even
        // with --force.
        if (taken && type != fs::file_type::regular && type != fs::file_type::symlink)
            refusals += "\n  '" + displayName(planned.target) + "' exists and is not a regular file";
        else if (taken && !replace)
            refusals += "\n  '" + displayName(planned.target) + "' already exists";
        planned.replaces = taken;
        plan.push_back(std::move(planned));
    }
    if (!refusals.empty())
        throw CliError("nothing was written, because:" + refusals +
                       (replace || refusals.find("already exists") == std::string::npos
                            ? std::string()
                            : std::string("\n(use --force to replace existing files)")));
    return plan;
}

AttachmentWriter::AttachmentWriter(std::vector<PlannedFile> plan) : m_plan(std::move(plan))
{
    for (const PlannedFile& planned : m_plan) {
        m_files.push_back(std::make_unique<AtomicFile>(planned.target));
        m_files.back()->write(planned.bytes);
        m_files.back()->close();
    }
}

void AttachmentWriter::commit(bool quiet)
{
    for (std::size_t i = 0; i < m_plan.size(); ++i) {
        const PlannedFile& planned = m_plan[i];
        // Only what was there when the user was asked is replaced: a file that appeared since,
        // or a second attachment the file system takes for the same name, is never overwritten.
        try {
            m_files[i]->commit(planned.replaces);
        } catch (const CliError&) {
            if (planned.replaces || !pathExists(planned.target))
                throw;
            throw CliError("'" + displayName(planned.target) +
                           "' already exists: it appeared after the folder was checked, and is left as it is");
        }
        if (quiet)
            continue;
        std::string note;
        if (!planned.renamedFrom.empty())
            note = "; renamed, as the message holds more than one '" + planned.renamedFrom + "'";
        const std::size_t size = planned.bytes.size();
        std::fprintf(stderr, "zelmarin-cli: wrote '%s' (%zu byte%s%s)\n", displayName(planned.target).c_str(), size,
                     size == 1 ? "" : "s", note.c_str());
    }
}

} // namespace zelmarin::cli
