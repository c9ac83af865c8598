// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/AttachmentPlan.h"

#include "cli/AttachmentNames.h"
#include "cli/CliError.h"
#include "cli/FileIo.h"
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
    std::string visibleNotes;
    for (std::size_t i = 0; i < wireNames.size(); ++i) {
        PlannedFile planned;
        std::string name = names[i];
        std::error_code error;
        fs::file_status status;
        // A message holding both ".x" and "_.x" gives "_.x" to the one that was called so.
        const bool madeVisible = !hiddenNames[i].empty();
        if (assigned.contains(foldCase(name)) || (madeVisible && unprefixed.contains(foldCase(name)))) {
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
        if (madeVisible)
            visibleNotes += "zelmarin-cli: warning: '" + hiddenNames[i] + "' would be a hidden file; it is named '" +
                            name + "' (use --allow-hidden to keep the name)\n";
    }
    if (!refusals.empty())
        throw CliError("nothing was written, because:" + refusals +
                       (replace || refusals.find("already exists") == std::string::npos
                            ? std::string()
                            : std::string("\n(use --force to replace existing files)")));
    // A warning, not a note: it shows even with --quiet, as the file is not where the message put it.
    std::fputs(visibleNotes.c_str(), stderr);
    return plan;
}

AttachmentSpool::AttachmentSpool(fs::path folder, std::string folderArgument)
    : m_folder(std::move(folder)), m_folderArgument(std::move(folderArgument))
{
}

AttachmentSpool::~AttachmentSpool()
{
    m_current.reset();
    m_files.clear();  // deletes every file not committed
    // Nothing of a message that was not unpacked stays behind, not even the folder made for it.
    std::error_code ignored;
    for (auto level = m_madeLevels.rbegin(); level != m_madeLevels.rend(); ++level)
        fs::remove(*level, ignored);  // only while empty
}

void AttachmentSpool::prepareFolder()
{
    if (m_folderReady)
        return;
    const std::string& name = m_folderArgument;
    std::error_code error;
    const auto status = fs::status(m_folder, error);
    if (fs::exists(status) && !fs::is_directory(status))
        throw CliError("the output folder '" + name + "' is not a folder");
    if (!fs::exists(status) && error && error != std::errc::no_such_file_or_directory)
        throw CliError("cannot use the output folder '" + name + "': " + error.message());
    if (fs::is_directory(status)) {
        refuseForeignLink(m_folder);
        m_opened = std::make_shared<const Folder>(m_folder);
        m_folderReady = true;
        return;
    }
    // Each missing level is made private: the folder is about to hold decrypted files.
    fs::path made;
    for (const fs::path& part : m_folder) {
        made /= part;
        const auto level = fs::status(made, error);
        if (part.empty() || fs::is_directory(level))
            continue;
        // Windows finds nothing below a file where POSIX says why: say it on both.
        if (fs::exists(level))
            throw CliError("cannot create the output folder '" + name +
                           "': " + std::make_error_code(std::errc::not_a_directory).message());
        error.clear();
#ifdef _WIN32
        fs::create_directory(made, error);
#else
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
            error = std::error_code(errno, std::generic_category());
#endif
        // A level that was there after all (a drive's root that no status reports, or one made
        // by another program meanwhile) is no failure, but not ours to remove either.
        std::error_code recheck;
        if (error && fs::is_directory(made, recheck))
            continue;
        if (error)
            throw CliError("cannot create the output folder '" + name + "': " + error.message());
        m_madeLevels.push_back(made);
    }
    m_opened = std::make_shared<const Folder>(m_folder);
    m_folderReady = true;
}

void AttachmentSpool::BeginText()
{
    m_text.clear();
    m_hasText = true;
}

void AttachmentSpool::TextBytes(std::span<const std::uint8_t> bytes)
{
    m_text.insert(m_text.end(), bytes.begin(), bytes.end());
}

void AttachmentSpool::BeginFile(std::string_view name, std::uint32_t)
{
    // Named for real only at commit, once every name of the message is known; until then the
    // name it would have stands in messages.
    std::string wireName(name);
    const std::string provisionalName = FitFileName(safeAttachmentName(wireName));
    const fs::path provisional = m_folder / toPath(provisionalName);
    try {
        prepareFolder();
        m_current.emplace(Spooled{std::move(wireName), std::make_unique<AtomicFile>(m_opened, provisionalName)});
    } catch (const CliError& error) {
        throw CliError("cannot write '" + displayName(provisional) + "': " + error.what());
    }
}

namespace {

// More than UndecipheredTail can ever give.
constexpr std::size_t kHeldBytes = 7;

} // namespace

void AttachmentSpool::FileBytes(std::span<const std::uint8_t> bytes)
{
    // Held back in few bytes, so that a file of any size passes without another copy.
    if (bytes.size() >= kHeldBytes) {
        writeHeld(0);
        m_current->file->write(bytes.first(bytes.size() - kHeldBytes));
        m_held.assign(bytes.end() - std::ptrdiff_t(kHeldBytes), bytes.end());
        return;
    }
    m_held.insert(m_held.end(), bytes.begin(), bytes.end());
    if (m_held.size() > kHeldBytes) {
        const std::size_t excess = m_held.size() - kHeldBytes;
        m_current->file->write(std::span<const std::uint8_t>(m_held).first(excess));
        m_held.erase(m_held.begin(), m_held.begin() + std::ptrdiff_t(excess));
    }
}

void AttachmentSpool::writeHeld(std::size_t drop)
{
    if (m_held.size() > drop)
        m_current->file->write(std::span<const std::uint8_t>(m_held).first(m_held.size() - drop));
    m_held.clear();
}

void AttachmentSpool::EndFile()
{
    writeHeld(0);
    m_current->file->close();
    m_files.push_back(std::move(*m_current));
    m_current.reset();
}

void AttachmentSpool::FileCut(std::uint32_t arrived, std::uint32_t size)
{
    // The bytes past the last whole cipher block came as they were sent, enciphered.
    const std::size_t undeciphered = std::min<std::size_t>(m_undeciphered, arrived);
    writeHeld(undeciphered);
    m_cut = CutAttachment{safeAttachmentName(m_current->wireName), size, arrived - undeciphered};
    // A ".partial" of nothing would tell no more than the note does.
    if (m_cut->arrived > 0) {
        m_current->file->close();
        m_current->partial = true;
        m_files.push_back(std::move(*m_current));
    }
    m_current.reset();
}

void AttachmentSpool::reset()
{
    m_current.reset();
    m_held.clear();
    m_undeciphered = 0;
    m_cut.reset();
    m_files.clear();
    m_text.clear();
    m_hasText = false;
}

std::vector<PlannedFile> AttachmentSpool::plan(bool replace, bool allowHidden) const
{
    std::vector<std::string> names;
    for (const Spooled& spooled : m_files)
        names.push_back(spooled.wireName);
    const bool partialLast = !m_files.empty() && m_files.back().partial;
    std::vector<PlannedFile> planned = planAttachments(names, m_folder, replace, allowHidden, partialLast);
    for (std::size_t i = 0; i < planned.size(); ++i) {
        planned[i].size = m_files[i].file->size();
        planned[i].partial = m_files[i].partial;
    }
    return planned;
}

void AttachmentSpool::commit(const std::vector<PlannedFile>& plan, bool quiet)
{
    {
        // A signal now would leave the message half applied: it waits until every file is in
        // place (or the first refusal stops the rest).
        TerminationSignalsHeld held;
        for (std::size_t i = 0; i < plan.size(); ++i) {
            const PlannedFile& planned = plan[i];
            // Only what was there when the user was asked is replaced: a file that appeared
            // since, or a second attachment the file system takes for the same name, is never
            // overwritten.
            try {
                m_files[i].file->retarget(displayName(planned.target.filename()));
                // Not flushed one by one: thousands of attachments would wait seconds for the
                // disk, where the file system already orders a replacing rename after its data.
                m_files[i].file->commit(planned.replaces, /*flushFirst=*/false);
            } catch (const CliError&) {
                if (planned.replaces || !pathExists(planned.target))
                    throw;
                throw CliError("'" + displayName(planned.target) +
                               "' already exists: it appeared after the folder was checked, and is left as it is");
            }
        }
    }
    if (quiet)
        return;
    for (const PlannedFile& planned : plan) {
        std::string note;
        if (!planned.renamedFrom.empty())
            note = "; renamed, as the message holds more than one '" + planned.renamedFrom + "'";
        const std::uint64_t size = planned.size;
        std::fprintf(stderr, "zelmarin-cli: wrote '%s' (%llu byte%s%s)\n", displayName(planned.target).c_str(),
                     static_cast<unsigned long long>(size), size == 1 ? "" : "s", note.c_str());
    }
}

} // namespace zelmarin::cli
