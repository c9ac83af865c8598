// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/AtomicFile.h"
#include "cli/CliError.h"
#include "cli/InputFile.h"
#include "cli/MailInput.h"
#include "stream/Pipeline.h"
#include "crypto/armor_blocks.h"
#include "crypto/armor_stream.h"
#include "stream/FilePaths.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelmarin::cli {

// The error for an input that holds no message: one cut short right after its start banner, or
// none at all (with what to check).
CliError noMessageError(bool cutShort);

// The enciphered message of a decryption, read a piece at a time from a file or standard
// input: the encrypted file's bytes as they are, or the bytes of the armored text, decoded by
// the armor's exact rules as the text arrives.
class EncryptedInput {
public:
    EncryptedInput(const std::string& name, bool armored, const InputLimit& limit);

    // Reads up to the first enciphered byte, so that an input without a message is refused
    // before the password is asked for: throws CliError ("... is empty", "No encrypted
    // message found").
    void prime();
    // Fills the piece with the next bytes: whole 8-byte blocks but at the end. Sets
    // piece.restart when a new start banner made everything before void. False at the end.
    bool fill(Piece& piece);
    // Bytes given since the last new start (0: the armor held no message after all).
    std::uint64_t given() const { return m_given; }
    // Once everything has been read: the whole input again, for a second look after a
    // checksum mismatch. The file itself, or the copy kept of standard input (a private
    // temporary file, deleted with this object); none when no copy could be kept.
    std::optional<std::filesystem::path> wholeInput();
    // Why standard input has no copy for a second look (empty when it has one, or when the
    // input is a file).
    const std::string& whyNoCopy() const { return m_noCopyReason; }

    // Armored input holding several messages: reads all of it first and then only the
    // message with this number (from 1 at the top; 0 for the last), which prime() then reads.
    // Throws CliError when there is no such message or the input cannot be read twice.
    void chooseBlock(std::size_t number);
    // Once everything has been read: the messages found in the armored input by their lines.
    std::size_t blockCount() const { return m_blockCount; }
    // chooseBlock picked the message.
    bool chose() const { return m_chose; }
    // After a failed check: reads the chosen message (the first by default) again by its
    // lines, for fill() to give anew. False when that reading has nothing to offer (no block
    // found, or no second look at the input).
    bool rereadByLines();

private:
    // Armored text that comes as an e-mail or as UTF-16 is read as the text it holds.
    void readAsText();
    // Reads and (for armor) decodes more into m_decoded; false at the end of the input.
    bool produce();
    std::size_t readRaw(char* into, std::size_t room);

    void keepCopy(const char* bytes, std::size_t count);
    void findBlocks(const char* bytes, std::size_t count);
    void readAgain(std::size_t from, std::size_t to, bool byLines);

    void dropCopy(std::string reason);

    // The text read instead of an e-mail or UTF-16 input. Declared before the file that reads
    // it, so that the file is closed first: Windows deletes no file that is still open.
    std::unique_ptr<MailInput> m_mail;
    FileHandle m_file;
    std::optional<std::filesystem::path> m_path;  // the input file
    std::optional<AtomicFile> m_copy;             // of standard input, which cannot be read twice
    std::string m_start;                          // bytes read to tell what the input is, read first
    std::size_t m_startTaken = 0;
    std::string m_noCopyReason;
    std::string m_description;  // "'F'" or "standard input"
    bool m_armored;
    InputLimit m_limit;
    std::uint64_t m_read = 0;
    bool m_endOfInput = false;
    ArmorStreamDecoder m_decoder;
    std::vector<char> m_raw;     // armored text read, not yet decoded (the front is what the last piece left)
    std::size_t m_rawSize = 0;
    std::vector<std::uint8_t> m_decoded;  // enciphered bytes not yet given
    std::size_t m_decodedStart = 0, m_decodedEnd = 0;
    bool m_restartPending = false;
    std::uint64_t m_given = 0;
    bool m_messageSeen = false;  // a byte of a message has been read (for armor: decoded)
    // The messages of armored input found by their lines as it is read the first time; only
    // the one wanted (0: the last) and the first are kept.
    ArmorBlockFinder m_finder;
    std::size_t m_blockCount = 0;
    std::size_t m_wantedBlock = 1;
    std::optional<ArmorBlock> m_firstBlock, m_chosenBlock;
    bool m_blocksCounted = false;
    bool m_chose = false;  // chooseBlock was called
    // Reading again (a chosen message, or by lines): the input up to this position only.
    bool m_again = false;
    std::uint64_t m_againEnd = 0;
    bool m_byLines = false;
    ArmorLinesDecoder m_lines;
};

} // namespace zelmarin::cli
