// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/AttachmentSpool.h"

#include "cli/AttachmentNames.h"
#include "cli/CliError.h"
#include "cli/Messages.h"
#include "stream/FilePaths.h"
#include "crypto/codepage.h"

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
    ForgetText();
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
        say::note("wrote '" + displayName(planned.target) + "' (" + std::to_string(size) + (size == 1 ? " byte" : " bytes") +
                  note + ")");
    }
}

} // namespace zelmarin::cli
