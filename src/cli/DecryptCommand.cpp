#include "cli/DecryptCommand.h"

#include "cli/AttachmentPlan.h"
#include "cli/AttachmentNames.h"
#include "cli/CliError.h"
#include "cli/Diagnosis.h"
#include "cli/FileIo.h"
#include "cli/Limits.h"
#include "cli/Password.h"
#include "crypto/armor.h"
#include "crypto/blowfish.h"
#include "crypto/codepage.h"
#include "crypto/container.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace zelmarin::cli {

namespace fs = std::filesystem;

namespace {

bool namesEncryptedFile(const std::string& input)
{
    return input.size() >= 4 && foldCase(input.substr(input.size() - 4)) == ".zlm";
}

std::string inputName(const std::string& input)
{
    return input == "-" ? "standard input" : "'" + input + "'";
}

std::string textForOutput(std::span<const std::uint8_t> wire)
{
    const std::string text = FromWireBytes(std::string_view(reinterpret_cast<const char*>(wire.data()), wire.size()));
#ifdef _WIN32
    return text;  // CR LF is this platform's line break already
#else
    return FromCrLf(text);
#endif
}

// The folder for the attachments, made (0700, with any missing parents) when it is not there.
void prepareOutputFolder(const std::string& name)
{
    const fs::path folder = toPath(name);
    std::error_code error;
    const auto status = fs::status(folder, error);
    if (fs::is_directory(status))
        return;
    if (fs::exists(status))
        throw CliError("the output folder '" + name + "' is not a folder");
    if (error && error != std::errc::no_such_file_or_directory)
        throw CliError("cannot use the output folder '" + name + "': " + error.message());
    // Each missing level is made private: the folder is about to hold decrypted files.
    fs::path made;
    for (const fs::path& part : folder) {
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
        if (error)
            throw CliError("cannot create the output folder '" + name + "': " + error.message());
    }
}

} // namespace

int runDecrypt(const DecryptOptions& options)
{
    const bool encryptedFile = options.zlm || namesEncryptedFile(options.input);
    ByteBuffer input = readInput(options.input, encryptedFile ? kEncryptedFileLimit : kArmoredInputLimit);
    TArmorBuffer armor;
    std::span<std::uint8_t> data;
    if (encryptedFile) {
        if (input.size() == 0)
            throw CliError(inputName(options.input) + " is empty: there is nothing to decrypt");
        data = input.bytes();
    } else {
        try {
            data = armor.Decode(input.text());
        } catch (const std::bad_alloc&) {
            throw CliError("not enough memory to decode " + inputName(options.input));
        }
        if (data.empty())
            throw CliError("No encrypted message found");
    }

    TBlowfish cipher;
    keyWithPassword(cipher, options.passwordFile, PasswordUse::Decrypt);
    cipher.DecryptBuffer(data);
    UnpackResult unpacked = UnpackContainer(data);
    // The armored text as it arrived tells a wrong password from a damaged line.
    MismatchDiagnosis diagnosis;
    if (!unpacked.checksumOk) {
        diagnosis = diagnoseMismatch(encryptedFile ? data : input.bytes(), encryptedFile, cipher);
        if (diagnosis.repaired)
            unpacked = UnpackContainer(*diagnosis.repaired);
    }
    if (!encryptedFile)
        input.release();  // the decoded bytes are all that is needed from here on

    if (!unpacked.checksumOk) {
        if (!options.salvage)
            throw CliError("Password incorrect or message corrupt!\n" + diagnosis.line, kExitBadChecksum);
        if (unpacked.records.empty())
            throw CliError("Password incorrect or message corrupt! Nothing could be recovered.\n" + diagnosis.line,
                           kExitBadChecksum);
        std::fprintf(stderr, "zelmarin-cli: Password incorrect or message corrupt! Unpacking what can be read.\n%s\n",
                     diagnosis.line.c_str());
    }
    if (unpacked.tooManyFiles) {
        const std::string limit = std::to_string(kMaxAttachments);
        if (!options.salvage)
            throw CliError("the message holds more than " + limit +
                           " attachments, more than is unpacked from one message; nothing was written"
                           "\n(use --salvage to write the first " + limit + ")");
        std::fprintf(stderr,
                     "zelmarin-cli: the message holds more than %s attachments; only the first %s are written\n",
                     limit.c_str(), limit.c_str());
    } else if (!unpacked.reachedEnd) {
        // The check matched (or salvage is on) but the parts cannot all be read: a message
        // made wrongly or damaged on purpose, which is no success either.
        if (!options.salvage)
            throw CliError("the message is damaged: its parts cannot all be read; nothing was written"
                           "\n(use --salvage to write what can be read)",
                           kExitBadChecksum);
        std::fputs("zelmarin-cli: the message is damaged after the parts recovered; the rest is lost\n", stderr);
    }

    const UnpackedRecord* text = nullptr;
    std::vector<const UnpackedRecord*> files;
    for (const UnpackedRecord& record : unpacked.records) {
        if (record.kind == UnpackedRecord::Kind::Text)
            text = &record;  // a later text replaces an earlier one
        else
            files.push_back(&record);
    }

    std::optional<AttachmentWriter> attachments;
    if (!files.empty()) {
        prepareOutputFolder(options.outputDir);
        attachments.emplace(planAttachments(files, toPath(options.outputDir), options.force));
    }
    // The text goes first: when it cannot be written, no attachment is put in place.
    if (text)
        writeMessageText(textForOutput(text->bytes));
    if (attachments)
        attachments->commit(options.quiet);
    return kExitOk;
}

} // namespace zelmarin::cli
