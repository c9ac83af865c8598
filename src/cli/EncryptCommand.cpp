#include "cli/EncryptCommand.h"

#include "cli/AttachmentNames.h"
#include "cli/CliError.h"
#include "cli/FileIo.h"
#include "cli/Limits.h"
#include "cli/OutputFile.h"
#include "cli/Password.h"
#include "crypto/armor.h"
#include "crypto/blowfish.h"
#include "crypto/codepage.h"
#include "crypto/container.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <stdexcept>
#include <vector>

namespace zelmarin::cli {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

struct Attachment {
    fs::path path;
    std::string wireName;
    std::uint64_t size = 0;
};

std::string readMessage(const std::optional<std::string>& messageFile)
{
    if (!messageFile)
        return {};
    ByteBuffer content = readInput(*messageFile, kMessageTextLimit);
    std::string_view text = content.text();
    // Editors on Windows like to start UTF-8 files with a byte order mark; it is not part of the text.
    if (text.starts_with(kUtf8Bom))
        text.remove_prefix(kUtf8Bom.size());
    if (text.find('\0') != std::string_view::npos)
        throw CliError("the message holds a zero byte; only text can be sent as the message "
                       "(attach binary data with --attach)");
    return ToWireBytes(ToCrLf(text));
}

// Checks every attachment before anything is read, so that a mistake in the last one is
// reported before the password is asked for.
std::vector<Attachment> inspectAttachments(const std::vector<std::string>& names)
{
    std::vector<Attachment> attachments;
    std::map<std::string, std::string> seen;  // folded name as it will arrive -> argument
    for (const std::string& argument : names) {
        Attachment attachment;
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
void refuseOutputOverInput(const std::string& output, const std::vector<Attachment>& attachments,
                           const std::optional<std::string>& messageFile)
{
    std::vector<fs::path> inputs;
    for (const Attachment& attachment : attachments)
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
void checkMessageSize(const std::string& text, const std::vector<Attachment>& attachments)
{
    std::uint64_t total = kEmptyContainerSize + (text.empty() ? 0 : text.size() + 2);
    for (const Attachment& attachment : attachments)
        if (attachment.size > 0)
            total += 1 + attachment.wireName.size() + 1 + 4 + attachment.size;
    if (total > kMaxMessageBytes)
        throw CliError("the message would be larger than " + std::string(kMessageTextLimit.text));
}

std::vector<std::uint8_t> buildContainer(const std::string& text, const std::vector<Attachment>& attachments,
                                         bool quiet)
{
    std::vector<std::string> names;
    std::vector<std::uint64_t> sizes;
    for (const Attachment& attachment : attachments) {
        names.push_back(attachment.wireName);
        sizes.push_back(attachment.size);
    }
    try {
        ContainerWriter writer(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                              text.size()),
                               names, sizes);
        // Each attachment is read straight into its place in the one container buffer.
        for (std::size_t i = 0; i < attachments.size(); ++i) {
            if (attachments[i].size == 0) {
                if (!quiet)
                    std::fprintf(stderr, "zelmarin-cli: '%s' is empty and is left out (the format has no empty files)\n",
                                 displayName(attachments[i].path).c_str());
                continue;
            }
            readFileInto(attachments[i].path, writer.FileBytes(i));
        }
        return writer.Finish();
    } catch (const std::bad_alloc&) {
        throw CliError("not enough memory for a message of this size");
    } catch (const std::length_error& error) {
        throw CliError(std::string("the message is too large: ") + error.what());
    }
}

void writeOutput(std::optional<OutputFile>& outputFile, std::span<const std::uint8_t> bytes)
{
    if (outputFile) {
        outputFile->write(bytes);
        outputFile->commit();
        return;
    }
    writeStandardOutput(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace

int runEncrypt(const EncryptOptions& options)
{
    const bool toStandardOutput = !options.output || *options.output == "-";
    if (options.zlm && toStandardOutput && standardOutputIsTerminal())
        throw CliError("the encrypted file is binary and is not written to a terminal; use --output F");
    const std::vector<Attachment> attachments = inspectAttachments(options.attachments);
    // Like other filters, the message comes through a pipe when no file is named; a person at
    // the terminal who names none sends attachments only.
    std::optional<std::string> messageFile = options.messageFile;
    if (!messageFile && !standardInputIsTerminal())
        messageFile = "-";
    const std::string text = readMessage(messageFile);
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

    std::vector<std::uint8_t> container = buildContainer(text, attachments, options.quiet);
    cipher.EncryptBuffer(container);
    if (options.zlm) {
        writeOutput(outputFile, container);
        return kExitOk;
    }
    std::string armored = TArmorBuffer::Encode(container);
    std::vector<std::uint8_t>().swap(container);  // the armored text is all that is needed now
    writeOutput(outputFile,
                std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(armored.data()), armored.size()));
    return kExitOk;
}

} // namespace zelmarin::cli
