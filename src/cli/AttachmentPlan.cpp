#include "cli/AttachmentPlan.h"

#include "cli/AttachmentNames.h"
#include "cli/CliError.h"
#include "cli/FileIo.h"
#include "crypto/codepage.h"

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <system_error>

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

} // namespace

std::vector<PlannedFile> planAttachments(const std::vector<const UnpackedRecord*>& files, const fs::path& folder,
                                         bool replace)
{
    std::vector<std::string> names;
    std::set<std::string> reserved;  // every name as the message gives it, so none is taken by a renamed one
    for (const UnpackedRecord* record : files) {
        names.push_back(safeName(*record));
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
        if (assigned.contains(foldCase(name))) {
            planned.renamedFrom = name;
            int& number = nextNumber.try_emplace(foldCase(name), 2).first->second;
            for (;; ++number) {
                name = numberedName(planned.renamedFrom, number);
                const std::string folded = foldCase(name);
                if (!reserved.contains(folded) && !assigned.contains(folded) && !pathExists(folder / toPath(name)))
                    break;
            }
            ++number;
        }
        assigned.insert(foldCase(name));
        planned.target = folder / toPath(name);
        std::error_code error;
        const auto status = fs::symlink_status(planned.target, error);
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
                       (replace ? std::string() : std::string("\n(use --force to replace existing files)")));
    return plan;
}

void writeAttachments(const std::vector<PlannedFile>& plan)
{
    // Every file is complete under a temporary name before the first one takes its real name,
    // so that a full disk leaves the folder as it was.
    std::vector<std::unique_ptr<AtomicFile>> files;
    for (const PlannedFile& planned : plan) {
        files.push_back(std::make_unique<AtomicFile>(planned.target));
        files.back()->write(planned.bytes);
        files.back()->close();
    }
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const PlannedFile& planned = plan[i];
        // Only what was there when the user was asked is replaced: a file that appeared since,
        // or a second attachment the file system takes for the same name, is never overwritten.
        try {
            files[i]->commit(planned.replaces);
        } catch (const CliError&) {
            if (planned.replaces || !pathExists(planned.target))
                throw;
            throw CliError("'" + displayName(planned.target) +
                           "' already exists: it appeared after the folder was checked, and is left as it is");
        }
        std::string note;
        if (!planned.renamedFrom.empty())
            note = "; renamed, as the message holds more than one '" + planned.renamedFrom + "'";
        const std::size_t size = planned.bytes.size();
        std::fprintf(stderr, "zelmarin-cli: wrote '%s' (%zu byte%s%s)\n", displayName(planned.target).c_str(), size,
                     size == 1 ? "" : "s", note.c_str());
    }
}

} // namespace zelmarin::cli
