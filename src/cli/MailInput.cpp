// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/MailInput.h"

#include "cli/CliError.h"
#include "cli/Messages.h"

#include "crypto/mail_text.h"
#include "crypto/text_charset.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <span>
#include <system_error>

namespace zelmarin::cli {

namespace fs = std::filesystem;

namespace {

// Enough to hold the header block of nearly every e-mail, which tells it from other text.
constexpr std::size_t kStartBytes = std::size_t(64) << 10;
constexpr std::size_t kPieceBytes = std::size_t(1) << 20;

// Appends up to count bytes of the file to into; false when the file ended first.
bool readMore(std::FILE* file, std::size_t count, std::string& into, const std::string& description)
{
    while (count > 0) {
        const std::size_t before = into.size();
        const std::size_t want = std::min(count, kPieceBytes);
        into.resize(before + want);
        const std::size_t got = std::fread(into.data() + before, 1, want, file);
        into.resize(before + got);
        count -= got;
        if (got < want) {
            if (std::ferror(file))
                throw CliError("cannot read " + description + ": " + systemMessage(errno));
            return false;
        }
    }
    return true;
}

std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

MailInput::MailInput(std::FILE* file, const std::string& description, const InputLimit& limit)
    : m_description(description), m_limit(limit)
{
    std::string start;
    bool ended = !readMore(file, kStartBytes, start, description);
    if (const Utf16Order order = Utf16OrderMark(start); order != Utf16Order::None) {
        m_start = std::move(start);
        convertUtf16(file, order == Utf16Order::BigEndian, ended);
        return;
    }
    if (!LooksLikeMail(start, ended)) {
        m_start = std::move(start);
        return;
    }
    if (!ended)
        ended = !readMore(file, kMailBytes + 1 - start.size(), start, description);
    if (!ended || start.size() > kMailBytes) {
        say::warning(description + " is an e-mail of more than 64 MiB; it is read as it is, its parts undecoded");
        m_start = std::move(start);
        return;
    }
    decodeMail(start);
}

MailInput::~MailInput() = default;

std::optional<fs::path> MailInput::decodedText() const
{
    if (!m_text)
        return std::nullopt;
    return m_text->readablePath();
}

AtomicFile& MailInput::newText()
{
    std::error_code error;
    const fs::path folder = fs::temp_directory_path(error);
    if (error)
        throw CliError("cannot decode " + m_description + ": the temporary folder is not there");
    m_text = std::make_unique<AtomicFile>(folder / "zelmarin-text", AtomicFile::NewFileMode::Private);
    return *m_text;
}

void MailInput::decodeMail(const std::string& mail)
{
    // Only the text parts are searched: the headers' dates and addresses would pass for digits
    // of a damaged message. Whether the text holds a message at all is for the armor reading
    // to say (it also tells a message cut after its first banner line from none).
    const std::string text = MailText(mail);
    newText().write(bytesOf(text));
}

void MailInput::convertUtf16(std::FILE* file, bool bigEndian, bool ended)
{
    // Converted as it is read: an armored file of any size fits, and memory stays small.
    AtomicFile& text = newText();
    Utf16Decoder decoder(bigEndian);
    std::string raw = std::move(m_start);
    std::string utf8;
    std::uint64_t read = raw.size();
    for (;;) {
        decoder.Feed(raw, utf8);
        if (ended)
            decoder.Finish(utf8);
        text.write(bytesOf(utf8));
        utf8.clear();
        if (ended)
            return;
        raw.clear();
        ended = !readMore(file, kPieceBytes, raw, m_description);
        read += raw.size();
        if (read > m_limit.bytes)
            throw CliError(m_description + " is larger than " + std::string(m_limit.text));
    }
}

} // namespace zelmarin::cli
