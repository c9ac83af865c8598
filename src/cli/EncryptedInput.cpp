// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/EncryptedInput.h"

#include "cli/CliError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace zelmarin::cli {

namespace fs = std::filesystem;

namespace {

// Armored text is read a mebibyte at a time; the decoded bytes take half of that.
constexpr std::size_t kRawBytes = std::size_t(1) << 20;
constexpr std::size_t kCarry = 8;  // the most the armor decoder hands back

// The copy of standard input kept for a diagnosis stops where a diagnosis could no longer use
// it: when this much text has come without a single digit of a message (a runaway producer
// such as `yes`), and when the temporary folder would have less than this left for others.
constexpr std::uint64_t kTextBeforeMessage = std::uint64_t(64) << 20;
constexpr std::uint64_t kFreeSpaceMargin = std::uint64_t(1) << 30;
constexpr std::uint64_t kFreeSpaceCheckEvery = std::uint64_t(64) << 20;

} // namespace

CliError noMessageError(bool cutShort)
{
    if (cutShort)
        return CliError("the message is cut short: the input ends after its start banner",
                        "the whole e-mail is needed, down to the end banner");
    return CliError("No encrypted message found",
                    "check that the input is the e-mail or the text that holds the message, from its "
                    "START CUT/COPY HERE line to its END CUT/COPY HERE line; an encrypted file is read "
                    "with --zlm");
}


EncryptedInput::EncryptedInput(const std::string& name, bool armored, const InputLimit& limit)
    : m_armored(armored), m_limit(limit)
{
    if (name == "-") {
        m_file.reset(stdin);
        m_description = "standard input";
        // A copy for a second look, should the checksum not match. Decryption goes on without
        // one when the temporary folder cannot take it.
        try {
            std::error_code error;
            const fs::path folder = fs::temp_directory_path(error);
            if (!error)
                m_copy.emplace(folder / "zelmarin-input", AtomicFile::NewFileMode::Private);
            else
                m_noCopyReason = "the temporary folder is not there";
        } catch (const CliError& error) {
            m_noCopyReason = error.what();
        }
    } else {
        m_description = "'" + name + "'";
        m_file = openInputFile(name, limit).file;
        m_path = toPath(name);
    }
    if (armored)
        readAsText();
    m_decoded.resize(armored ? ArmorStreamDecoder::OutputRoom(kRawBytes + kCarry) : kRawBytes);
    if (armored)
        m_raw.resize(kRawBytes + kCarry);
}

void EncryptedInput::readAsText()
{
    m_mail = std::make_unique<MailInput>(m_file.get(), m_description, m_limit);
    const std::optional<fs::path> text = m_mail->decodedText();
    if (!text) {
        m_start = m_mail->takeStart();
        m_mail.reset();
        return;
    }
    m_file.reset(openFile(*text, "rb"));
    if (!m_file)
        throw CliError("cannot read the text of " + m_description + ": " + systemMessage(errno));
    // The decoded text is what a diagnosis looks at again, whatever the input was.
    m_path = *text;
    m_copy.reset();
    m_noCopyReason.clear();
}

std::size_t EncryptedInput::readRaw(char* into, std::size_t room)
{
    if (m_endOfInput || room == 0)
        return 0;
    std::size_t got = 0;
    if (!m_start.empty()) {
        // What was read to tell what the input is comes first.
        got = std::min(room, m_start.size() - m_startTaken);
        std::memcpy(into, m_start.data() + m_startTaken, got);
        m_startTaken += got;
        if (m_startTaken == m_start.size()) {
            std::string().swap(m_start);
            m_startTaken = 0;
        }
    }
    bool ended = false;
    if (m_start.empty()) {
        // The rest of the room from the file, so that a short input is seen to end at once.
        std::size_t want = room - got;
        if (m_again)
            want = std::size_t(std::min<std::uint64_t>(want, m_againEnd - (m_read + got)));
        const std::size_t more = want ? std::fread(into + got, 1, want, m_file.get()) : 0;
        ended = more < want;
        got += more;
    }
    m_read += got;
    if (!m_again) {
        keepCopy(into, got);
        findBlocks(into, got);
    }
    if (m_read > m_limit.bytes)
        throw CliError(m_description + " is larger than " + std::string(m_limit.text));
    if (ended || (m_again && m_read == m_againEnd)) {
        if (std::ferror(m_file.get()))
            throw CliError("cannot read " + m_description + ": " + systemMessage(errno));
        m_endOfInput = true;
        if (!m_again)
            findBlocks(nullptr, 0);
    }
    return got;
}

void EncryptedInput::dropCopy(std::string reason)
{
    m_copy.reset();
    m_noCopyReason = std::move(reason);
}

void EncryptedInput::keepCopy(const char* bytes, std::size_t count)
{
    // What follows the first armored block is kept too: another message may be chosen there.
    if (!m_copy || count == 0)
        return;
    if (!m_messageSeen && m_copy->size() >= kTextBeforeMessage) {
        dropCopy("more than 64 MiB of text came before the message");
        return;
    }
    if (m_copy->size() / kFreeSpaceCheckEvery != (m_copy->size() + count) / kFreeSpaceCheckEvery ||
        m_copy->size() == 0) {
        const std::optional<std::uint64_t> free = m_copy->freeSpace();
        if (free && *free < kFreeSpaceMargin + kFreeSpaceCheckEvery) {
            dropCopy("the temporary folder is nearly full");
            return;
        }
    }
    try {
        m_copy->write(std::span(reinterpret_cast<const std::uint8_t*>(bytes), count));
    } catch (const CliError& error) {
        dropCopy(error.what());  // a full disk costs the second look, not the decryption
    }
}

std::optional<fs::path> EncryptedInput::wholeInput()
{
    if (m_path)
        return m_path;
    if (!m_copy || !(m_endOfInput || m_again))
        return std::nullopt;
    return m_copy->readablePath();
}

// Counts the messages as the input is read the first time, keeping positions only; a null
// piece is the end of the input.
void EncryptedInput::findBlocks(const char* bytes, std::size_t count)
{
    if (!m_armored || m_blocksCounted)
        return;
    if (bytes)
        m_finder.Feed(std::string_view(bytes, count));
    else
        m_finder.Finish();
    for (const ArmorBlock& block : m_finder.TakeBlocks()) {
        ++m_blockCount;
        if (!m_firstBlock)
            m_firstBlock = block;
        if (m_wantedBlock == 0 || m_wantedBlock == m_blockCount)
            m_chosenBlock = block;
    }
    m_blocksCounted = !bytes;
}

void EncryptedInput::readAgain(std::size_t from, std::size_t to, bool byLines)
{
    const std::optional<fs::path> whole = wholeInput();
    if (!whole)
        throw CliError("cannot read " + m_description + " again: " +
                       (m_noCopyReason.empty() ? std::string("no copy was kept") : m_noCopyReason));
    m_file = openInputFile(displayName(*whole), m_limit).file;
    m_again = true;
    m_endOfInput = false;
    m_read = 0;
    // Read up to the message rather than sought, the same way on every platform.
    for (std::size_t got = 1; m_read < from && got > 0; m_read += got)
        got = std::fread(m_raw.data(), 1, std::min<std::size_t>(kRawBytes, from - m_read), m_file.get());
    if (m_read < from)
        throw CliError("cannot read " + m_description + " again: it has changed");
    m_againEnd = to;
    m_byLines = byLines;
    m_decoder = ArmorStreamDecoder();
    m_lines = ArmorLinesDecoder();
    m_rawSize = 0;
    m_decodedStart = m_decodedEnd = 0;
    m_restartPending = false;
    m_given = 0;
}

void EncryptedInput::chooseBlock(std::size_t number)
{
    m_wantedBlock = number;
    while (readRaw(m_raw.data(), kRawBytes) > 0) {
    }
    if (!m_chosenBlock) {
        if (m_blockCount == 0)
            throw noMessageError(m_finder.CutShort());
        throw CliError("the input holds " + std::to_string(m_blockCount) + (m_blockCount == 1 ? " message" : " messages") +
                           "; there is no message " + std::to_string(number),
                       "use --block 1 to --block " + std::to_string(m_blockCount) + ", or --block last");
    }
    m_chose = true;
    readAgain(m_chosenBlock->from, m_chosenBlock->to, false);
}

bool EncryptedInput::rereadByLines()
{
    if (!m_armored || m_byLines || !m_chosenBlock || !wholeInput())
        return false;
    readAgain(m_chosenBlock->dataFrom, m_chosenBlock->dataTo, true);
    return true;
}

bool EncryptedInput::produce()
{
    m_decodedStart = m_decodedEnd = 0;
    if (!m_armored) {
        m_decodedEnd = readRaw(reinterpret_cast<char*>(m_decoded.data()), m_decoded.size());
        m_messageSeen = m_messageSeen || m_decodedEnd > 0;
        return m_decodedEnd > 0;
    }
    while (m_decodedEnd == 0) {
        if (m_decoder.Ended()) {
            // What follows the block is read and passed over, so that whatever writes into a
            // pipe to us is not cut off.
            while (readRaw(m_raw.data(), kRawBytes) > 0) {
            }
            return false;
        }
        if (m_endOfInput && m_rawSize == 0)
            return false;
        m_rawSize += readRaw(m_raw.data() + m_rawSize, kRawBytes + kCarry - m_rawSize);
        if (m_byLines) {
            // Fed less than a whole buffer: a line held back from the piece before comes out with it.
            const std::size_t take = std::min(m_rawSize, kRawBytes - detail::ArmorLineSplitter::kKeptLine);
            m_decodedEnd = m_lines.Feed(std::string_view(m_raw.data(), take), m_decoded.data());
            std::memmove(m_raw.data(), m_raw.data() + take, m_rawSize - take);
            m_rawSize -= take;
            if (m_endOfInput && m_rawSize == 0)
                m_decodedEnd += m_lines.Finish(m_decoded.data() + m_decodedEnd);
            m_messageSeen = m_messageSeen || m_decodedEnd > 0;
            continue;
        }
        const ArmorStreamDecoder::Step step =
            m_decoder.Feed(std::string_view(m_raw.data(), m_rawSize), m_decoded.data(), m_endOfInput);
        std::memmove(m_raw.data(), m_raw.data() + step.consumed, m_rawSize - step.consumed);
        m_rawSize -= step.consumed;
        m_decodedEnd = step.bytes;
        m_messageSeen = m_messageSeen || step.bytes > 0;
        if (step.restarted)
            m_restartPending = true;
    }
    return true;
}

void EncryptedInput::prime()
{
    if (!m_armored) {
        if (!produce())
            throw CliError(m_description + " is empty: there is nothing to decrypt");
        return;
    }
    const bool found = produce();
    // Where Decode finds no start banner it reads every digit of the text: when the whole
    // input has come and its lines hold no message, whatever digits it found are not one.
    if (!m_again && m_endOfInput && !m_restartPending && m_blockCount == 0 && !m_finder.LongDigitLineSeen())
        throw noMessageError(m_finder.CutShort());
    if (!found && !(rereadByLines() && produce()))
        throw noMessageError(m_blockCount == 0 && m_finder.CutShort());
}

bool EncryptedInput::fill(Piece& piece)
{
    const std::size_t capacity = piece.bytes.size() & ~std::size_t(7);
    auto takeRestart = [&] {
        if (!m_restartPending)
            return;
        m_restartPending = false;
        piece.size = 0;
        piece.restart = true;
        m_given = 0;
    };
    takeRestart();
    while (piece.size < capacity) {
        if (m_decodedStart == m_decodedEnd) {
            if (!m_armored) {
                // The encrypted file's bytes go straight into the piece.
                const std::size_t got = readRaw(reinterpret_cast<char*>(piece.bytes.data() + piece.size),
                                                capacity - piece.size);
                m_messageSeen = m_messageSeen || got > 0;
                piece.size += got;
                if (got == 0)
                    break;
                continue;
            }
            if (!produce())
                break;
            takeRestart();
            continue;
        }
        const std::size_t take = std::min(capacity - piece.size, m_decodedEnd - m_decodedStart);
        std::memcpy(piece.bytes.data() + piece.size, m_decoded.data() + m_decodedStart, take);
        piece.size += take;
        m_decodedStart += take;
    }
    m_given += piece.size;
    return piece.size > 0 || piece.restart;
}

} // namespace zelmarin::cli
