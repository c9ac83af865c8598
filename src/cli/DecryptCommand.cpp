#include "cli/DecryptCommand.h"

#include "cli/AttachmentPlan.h"
#include "cli/AttachmentNames.h"
#include "cli/CliError.h"
#include "cli/FileIo.h"
#include "cli/Password.h"
#include "crypto/armor.h"
#include "crypto/blowfish.h"
#include "crypto/codepage.h"
#include "crypto/container.h"

#include <cstdio>
#include <memory>
#include <new>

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

} // namespace

int runDecrypt(const DecryptOptions& options)
{
    const bool encryptedFile = options.zlm || namesEncryptedFile(options.input);
    ByteBuffer input = readInput(options.input);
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
        input.release();  // the decoded bytes are all that is needed from here on
    }

    TBlowfish cipher;
    keyWithPassword(cipher, options.passwordFile, PasswordUse::Decrypt);
    cipher.DecryptBuffer(data);
    const UnpackResult unpacked = UnpackContainer(data);

    if (!unpacked.checksumOk) {
        if (!options.salvage)
            throw CliError("Password incorrect or message corrupt!", kExitBadChecksum);
        if (unpacked.records.empty())
            throw CliError("Password incorrect or message corrupt! Nothing could be recovered.", kExitBadChecksum);
        std::fputs("zelmarin-cli: Password incorrect or message corrupt! Unpacking what can be read.\n", stderr);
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
    } else if (!unpacked.reachedEnd)
        std::fputs("zelmarin-cli: the message is damaged after the parts recovered; the rest is lost\n", stderr);

    const UnpackedRecord* text = nullptr;
    std::vector<const UnpackedRecord*> files;
    for (const UnpackedRecord& record : unpacked.records) {
        if (record.kind == UnpackedRecord::Kind::Text)
            text = &record;  // a later text replaces an earlier one
        else
            files.push_back(&record);
    }

    const fs::path folder = toPath(options.outputDir);
    if (!files.empty()) {
        std::error_code error;
        if (!fs::is_directory(folder, error))
            throw CliError("the output folder '" + options.outputDir + "' does not exist");
        writeAttachments(planAttachments(files, folder, options.force));
    }
    if (text)
        writeStandardOutput(textForOutput(text->bytes));
    return kExitOk;
}

} // namespace zelmarin::cli
