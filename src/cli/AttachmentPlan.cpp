#include "cli/AttachmentPlan.h"

#include "cli/AttachmentNames.h"
#include "cli/CliError.h"
#include "cli/FileIo.h"
#include "crypto/codepage.h"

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
#ifdef _WIN32
    // Device names open the device, whatever the extension.
    const std::string stem = foldCase(name.substr(0, name.find('.')));
    static const std::set<std::string> kDevices = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    const bool numbered = stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
                          stem[3] >= '1' && stem[3] <= '9';
    if (kDevices.contains(stem) || numbered)
        name.insert(0, "_");
#endif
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
    std::string refusals;
    for (std::size_t i = 0; i < files.size(); ++i) {
        PlannedFile planned;
        planned.bytes = files[i]->bytes;
        std::string name = names[i];
        if (assigned.contains(foldCase(name))) {
            planned.renamedFrom = name;
            for (int number = 2;; ++number) {
                name = numberedName(planned.renamedFrom, number);
                const std::string folded = foldCase(name);
                if (!reserved.contains(folded) && !assigned.contains(folded) && !pathExists(folder / toPath(name)))
                    break;
            }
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
        plan.push_back(std::move(planned));
    }
    if (!refusals.empty())
        throw CliError("nothing was written, because:" + refusals +
                       (replace ? std::string() : std::string("\n(use --force to replace existing files)")));
    return plan;
}

} // namespace zelmarin::cli
