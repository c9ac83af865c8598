// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/AtomicFile.h"
#include "cli/AttachmentPlan.h"
#include "crypto/container_stream.h"
#include "crypto/secret.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelmarin::cli {

// The text and the attachments of a message as they are deciphered: the text in memory, each
// attachment written to a temporary file of its own in the output folder (made, private, at
// the first attachment), so that nothing of the message is held whole. Only commit() gives the
// files their names; whatever is not committed is deleted with this object, and so are the
// folder levels it made. An attachment that the end of the message cuts is kept, last, with
// the bytes that were deciphered of it (when there are any); the caller commits it only when
// it salvages what it can.
class AttachmentSpool : public TextKeepingSink {
public:
    explicit AttachmentSpool(std::filesystem::path folder, std::string folderArgument);
    ~AttachmentSpool() override;

    void BeginFile(std::string_view name, std::uint32_t size) override;
    void FileBytes(std::span<const std::uint8_t> bytes) override;
    void EndFile() override;
    void FileCut(std::uint32_t arrived, std::uint32_t size) override;

    // Before the walk's end: how many of the last bytes fed were not deciphered (see
    // UndecipheredTail); a cut attachment keeps none of them.
    void setUndecipheredTail(std::size_t bytes) { m_undeciphered = bytes; }
    // The attachment that the end of the message cut, if one was.
    const std::optional<CutAttachment>& cut() const { return m_cut; }

    // Forgets everything spooled so far (the armor started anew).
    void reset();
    bool empty() const { return !Text() && m_files.empty(); }

    // planAttachments for the files spooled.
    std::vector<PlannedFile> plan(bool replace, bool allowHidden = false) const;
    // Moves the files into place under the plan's names. A target is replaced only when the
    // plan found it there; one that has appeared since makes this throw CliError ("already
    // exists") and stays as it is. Reports each file written on standard error unless quiet.
    void commit(const std::vector<PlannedFile>& plan, bool quiet);

private:
    struct Spooled {
        std::string wireName;
        std::unique_ptr<AtomicFile> file;
        bool partial = false;
    };
    void prepareFolder();
    void writeHeld(std::size_t drop);  // writes the held bytes but the last `drop`

    std::filesystem::path m_folder;
    std::string m_folderArgument;
    std::vector<std::filesystem::path> m_madeLevels;  // the folder levels made here, outermost first
    std::shared_ptr<const Folder> m_opened;  // the output folder, opened once it is there
    bool m_folderReady = false;
    std::vector<Spooled> m_files;
    std::optional<Spooled> m_current;
    // The current file's last bytes, not written yet: they may turn out never to have been
    // deciphered. At most kHeldBytes.
    SecretBytes m_held;
    std::size_t m_undeciphered = 0;
    std::optional<CutAttachment> m_cut;
};

} // namespace zelmarin::cli
