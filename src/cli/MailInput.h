// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/AtomicFile.h"
#include "cli/InputFile.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace zelmarin::cli {

// Armored input that is not read as it is: a saved e-mail (a message, an mbox, a Maildir file)
// is read as the decoded text of its text parts, and a UTF-16 file (with its byte-order mark)
// as UTF-8. The start of the input decides. The text read instead is a private temporary file;
// an e-mail is held whole while it is decoded, so one of more than kMailBytes is read as it is.
class MailInput {
public:
    static constexpr std::size_t kMailBytes = std::size_t(64) << 20;

    // Reads the start of the file, and all of it when it is an e-mail or UTF-16 text. Throws
    // CliError when it cannot be read, or is an e-mail without an encrypted message in it.
    MailInput(std::FILE* file, const std::string& description, const InputLimit& limit);
    ~MailInput();
    MailInput(const MailInput&) = delete;
    MailInput& operator=(const MailInput&) = delete;

    // The text to read instead of the input; none when the input is read as it is.
    std::optional<std::filesystem::path> decodedText() const;
    // Otherwise: the bytes already read from the start, which come before the rest.
    std::string takeStart() { return std::move(m_start); }

private:
    void decodeMail(const std::string& mail);
    void convertUtf16(std::FILE* file, bool bigEndian, bool ended);
    AtomicFile& newText();

    std::string m_description;
    InputLimit m_limit;
    std::unique_ptr<AtomicFile> m_text;
    std::string m_start;
};

} // namespace zelmarin::cli
