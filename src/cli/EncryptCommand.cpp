// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/EncryptCommand.h"

#include "cli/AttachmentNames.h"
#include "cli/CliError.h"
#include "cli/Messages.h"
#include "stream/ContainerSource.h"
#include "cli/InputFile.h"
#include "cli/StandardStreams.h"
#include "stream/FilePaths.h"
#include "cli/Limits.h"
#include "cli/OutputFile.h"
#include "cli/Password.h"
#include "stream/Pipeline.h"
#include "crypto/armor.h"
#include "crypto/blowfish.h"
#include "crypto/codepage.h"
#include "crypto/container.h"
#include "crypto/little_endian.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <vector>

namespace zelmarin::cli {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

SecretBytes readMessage(const std::optional<std::string>& messageFile)
{
    if (!messageFile)
        return {};
    const SecretBytes content = readInput(*messageFile, kMessageTextLimit);
    std::string_view text = AsText(content);
    // Editors on Windows like to start UTF-8 files with a byte order mark; it is not part of the text.
    if (text.starts_with(kUtf8Bom))
        text.remove_prefix(kUtf8Bom.size());
    if (text.find('\0') != std::string_view::npos)
        throw CliError("the message holds a zero byte; only text can be sent as the message "
                       "(attach binary data with --attach)");
    return ToWireBytes(ToCrLf(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
}

// Checks every attachment before anything is read, so that a mistake in the last one is
// reported before the password is asked for.
std::vector<AttachmentInput> inspectAttachments(const std::vector<std::string>& names)
{
    std::vector<AttachmentInput> attachments;
    std::map<std::string, std::string> seen;  // folded name as it will arrive -> argument
    for (const std::string& argument : names) {
        AttachmentInput attachment;
        attachment.path = toPath(argument);
        std::error_code error;
        const auto status = fs::status(attachment.path, error);
        if (!fs::exists(status))
            throw CliError("cannot attach '" + argument + "': no such file");
        if (!fs::is_regular_file(status))
            throw CliError("cannot attach '" + argument + "': not a regular file");
        attachment.size = fs::file_size(attachment.path, error);
        if (error)
            throw CliError("cannot attach '" + argument + "': " + error.message());
        if (attachment.size > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
            throw CliError("cannot attach '" + argument + "': an attachment must be smaller than 2 GiB");
        const std::string bareName = displayName(attachment.path.filename());
        if (bareName.empty() || bareName == "." || bareName == "..")
            throw CliError("cannot attach '" + argument + "': it has no file name");
        // The recipient stores every attachment in one folder, often on a file system that
        // ignores letter case: two such names would end up as one file there.
        const std::string arrival = foldCase(SafeFileName(bareName));
        if (const auto it = seen.find(arrival); it != seen.end())
            throw CliError("cannot attach '" + argument + "': it has the same name as '" + it->second +
                           "' (letter case aside); attachments need different names");
        seen.emplace(arrival, argument);
        attachment.wireName = ToWireBytes(bareName);
        attachments.push_back(std::move(attachment));
    }
    return attachments;
}

// Replacing one of the inputs with the encrypted message would lose it for good on a typo.
void refuseOutputOverInput(const std::string& output, const std::vector<AttachmentInput>& attachments,
                           const std::optional<std::string>& messageFile)
{
    std::vector<fs::path> inputs;
    for (const AttachmentInput& attachment : attachments)
        inputs.push_back(attachment.path);
    if (messageFile && *messageFile != "-")
        inputs.push_back(toPath(*messageFile));
    for (const fs::path& input : inputs) {
        std::error_code error;
        if (fs::equivalent(toPath(output), input, error))
            throw CliError("the output '" + output + "' is one of the inputs; it would be replaced");
    }
}

// Refused before the password is asked for: a message larger than any copy of the program
// unpacks would be of no use to the recipient.
void checkMessageSize(const SecretBytes& text, const std::vector<AttachmentInput>& attachments)
{
    if (ContainerSize(text.size(), attachments) > kMaxMessageBytes)
        throw CliError("the message would be larger than " + std::string(kMessageTextLimit.text));
}

// Sends the enciphered message to the output (a file or standard output), piece by piece.
class MessageOutput {
public:
    MessageOutput(std::optional<OutputFile>& file, bool armored) : m_file(file), m_armored(armored) {}

    void write(std::string_view bytes)
    {
        if (m_file)
            m_file->write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        else
            writeStandardOutput(bytes);
    }
    bool armored() const { return m_armored; }
    void piece(Piece& piece)
    {
        if (!m_armored) {
            write(std::string_view(reinterpret_cast<const char*>(piece.bytes.data()), piece.size));
            return;
        }
        if (!m_started)
            write(TArmorBuffer::kHeader);
        m_started = true;
        write(std::string_view(piece.text.get(), piece.textSize));
        if (piece.last)
            write(TArmorBuffer::kFooter);
    }
    bool canRewrite() const { return m_file && m_file->canRewrite(); }
    // Writes the enciphered first block again, over what was written for it.
    void rewriteFirstBlock(std::span<const std::uint8_t> block)
    {
        if (!m_armored) {
            m_file->rewrite(0, block);
            return;
        }
        // The first block's digits open the first data line, right after the header.
        std::string digits(2 * block.size(), '\0');  // a block is less than a line: no line break
        const std::size_t count = TArmorBuffer::EncodeLines(block, true, digits.data());
        m_file->rewrite(TArmorBuffer::kHeader.size(),
                        std::span(reinterpret_cast<const std::uint8_t*>(digits.data()), count));
    }
    void commit()
    {
        if (m_file)
            m_file->commit();
    }

private:
    std::optional<OutputFile>& m_file;
    bool m_armored;
    bool m_started = false;
};

// Enciphers the container piece by piece on every core while the next pieces are read and the
// last ones written. The checksum sits in front of what it covers: into a file, the first block
// is written again at the end with it; to standard output, a pass of its own over the
// attachments works it out first (the second read comes from the page cache), and the second
// pass must come to the same sum, or a file changed in between.
void encryptMessage(const SecretBytes& text, const std::vector<AttachmentInput>& attachments, TBlowfish& cipher,
                    MessageOutput& output)
{
    const bool armored = output.armored();
    SecretBytes filler(kFillerSize);
    RandomFiller(filler);
    const bool rewrite = output.canRewrite();
    const std::uint32_t checksum = rewrite ? 0 : ContainerSource::checksumOf(text, attachments, filler);
    ContainerSource source(text, attachments, filler, checksum);
    SecretBytes firstBlock;  // the container's first 8 bytes, before they are enciphered
    PiecePipeline::Shape shape;
    shape.textBytes = armored ? TArmorBuffer::LinesLength(kPieceBytes, false) : 0;
    PiecePipeline::run(
        shape,
        [&](Piece& piece) {
            piece.size = source.read(piece.bytes);
            piece.last = source.remaining() == 0;
            if (firstBlock.empty())
                firstBlock.assign(piece.bytes.begin(), piece.bytes.begin() + 8);  // a container has 11 bytes or more
            return piece.size > 0;
        },
        [&](Piece& piece) {
            cipher.EncryptBuffer(piece.used());
            if (armored)
                piece.textSize = TArmorBuffer::EncodeLines(piece.used(), piece.last, piece.text.get());
        },
        [&](Piece& piece) { output.piece(piece); });
    if (rewrite) {
        detail::Store32(firstBlock.data(), source.checksum());
        cipher.EncryptBuffer(firstBlock);
        output.rewriteFirstBlock(firstBlock);
    } else if (source.checksum() != checksum) {
        throw CliError("an attachment changed while it was being read: "
                       "what went to standard output is no valid message");
    }
}

} // namespace

int runEncrypt(const EncryptOptions& options)
{
    const bool toStandardOutput = !options.output || *options.output == "-";
    if (options.zlm && toStandardOutput && standardOutputIsTerminal())
        throw CliError("the encrypted file is binary and is not written to a terminal; use --output F");
    const std::vector<AttachmentInput> attachments = inspectAttachments(options.attachments);
    // Like other filters, the message comes through a pipe when no file is named; a person at
    // the terminal who names none sends attachments only.
    std::optional<std::string> messageFile = options.messageFile;
    if (!messageFile && !standardInputIsTerminal())
        messageFile.emplace(1, '-');  // not = "-": GCC 12 warns falsely about that in optimised builds
    const SecretBytes text = readMessage(messageFile);
    checkMessageSize(text, attachments);
    if (!toStandardOutput) {
        refuseOutputOverInput(*options.output, attachments, messageFile);
        OutputFile::checkWritable(toPath(*options.output));  // a mistake shows before the password is asked for
    }

    TBlowfish cipher;
    keyWithPassword(cipher, options.passwordFile, PasswordUse::Encrypt);
    // Only now, with the password known: an interrupted prompt must leave nothing behind.
    std::optional<OutputFile> outputFile;
    if (!toStandardOutput)
        outputFile.emplace(toPath(*options.output));

    if (!options.quiet)
        for (const AttachmentInput& attachment : attachments)
            if (attachment.size == 0)
                say::note("'" + displayName(attachment.path) + "' is empty and is left out (the format has no empty files)");
    MessageOutput output(outputFile, !options.zlm);
    encryptMessage(text, attachments, cipher, output);
    output.commit();
    return kExitOk;
}

} // namespace zelmarin::cli
