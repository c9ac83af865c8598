// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/AttachmentPlan.h"

#include "cli/AttachmentNames.h"
#include "cli/CliError.h"
#include "cli/Messages.h"
#include "stream/FilePaths.h"
#include "crypto/codepage.h"
#include "stream/FilePaths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelmarin::cli {

namespace fs = std::filesystem;

namespace {

// What is at the path, with "nothing" as no error: any error left is a real one (a name too
// long after all, a folder that cannot be searched).
fs::file_status lookUp(const fs::path& path, std::error_code& error)
{
    const fs::file_status status = fs::symlink_status(path, error);
    if (error == std::errc::no_such_file_or_directory)
        error.clear();
    return status;
}

} // namespace

std::vector<PlannedFile> planAttachments(const std::vector<std::string>& wireNames, const fs::path& folder,
                                         bool replace, bool allowHidden, bool lastIsPartial)
{
    const std::size_t maxName = longestFileName(folder);
    std::vector<std::string> names;
    std::vector<std::string> hiddenNames;  // the name before '_' went in front, or empty
    std::set<std::string> reserved;  // every name as the message gives it, so none is taken by a renamed one
    std::set<std::string> unprefixed;  // the names given without a leading '.'
    for (const std::string& wireName : wireNames) {
        const std::string safe = safeAttachmentName(wireName);
        const std::string visible = allowHidden ? safe : VisibleFileName(safe);
        hiddenNames.push_back(visible == safe ? std::string() : safe);
        // A cut attachment keeps its own extension before the suffix, so the name still says
        // what the file was.
        if (lastIsPartial && names.size() + 1 == wireNames.size())
            names.push_back(FitFileName(visible, maxName - std::min(maxName - 1, kPartialSuffix.size())) +
                            std::string(kPartialSuffix));
        else
            names.push_back(FitFileName(visible, maxName));
        reserved.insert(foldCase(names.back()));
        if (hiddenNames.back().empty())
            unprefixed.insert(foldCase(names.back()));
    }

    std::vector<PlannedFile> plan;
    std::set<std::string> assigned;
    // Where the numbering of each repeated name goes on, so that many copies of one name are
    // numbered in one pass instead of each one counting up from 2 again.
    std::map<std::string, int> nextNumber;
    std::string refusals;
    std::vector<std::string> madeVisible;
    for (std::size_t i = 0; i < wireNames.size(); ++i) {
        PlannedFile planned;
        std::string name = names[i];
        std::error_code error;
        fs::file_status status;
        // A message holding both ".x" and "_.x" gives "_.x" to the one that was called so.
        const bool visibleName = !hiddenNames[i].empty();
        if (assigned.contains(foldCase(name)) || (visibleName && unprefixed.contains(foldCase(name)))) {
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
        if (visibleName)
            madeVisible.push_back("'" + hiddenNames[i] + "' would be a hidden file; it is named '" + name + "'");
    }
    if (!refusals.empty())
        throw CliError("nothing was written, because:" + refusals,
                       replace || refusals.find("already exists") == std::string::npos
                           ? std::string()
                           : std::string("use --force to replace existing files"));
    // A warning, not a note: it shows even with --quiet, as the file is not where the message put it.
    for (const std::string& warning : madeVisible)
        say::warning(warning);
    if (!madeVisible.empty())
        say::hint(madeVisible.size() == 1 ? "use --allow-hidden to keep the name" : "use --allow-hidden to keep the names");
    return plan;
}

} // namespace zelmarin::cli
