// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/DecryptCommand.h"

#include "cli/AttachmentSpool.h"
#include "cli/AttachmentNames.h"
#include "cli/CliError.h"
#include "cli/EncryptedInput.h"
#include "cli/InputFile.h"
#include "cli/StandardStreams.h"
#include "stream/FilePaths.h"
#include "cli/Limits.h"
#include "cli/Messages.h"
#include "cli/Password.h"
#include "stream/Pipeline.h"
#include "crypto/blowfish.h"
#include "crypto/codepage.h"
#include "crypto/container.h"
#include "crypto/container_stream.h"
#include "crypto/diagnosis.h"
#include "crypto/diagnosis_stream.h"

#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace zelmarin::cli {

namespace fs = std::filesystem;

namespace {

bool namesEncryptedFile(const std::string& input)
{
    return input.size() >= 4 && foldCase(input.substr(input.size() - 4)) == ".zlm";
}

SecretBytes textForOutput(const SecretBytes& wire)
{
#ifdef _WIN32
    return FromWireBytes(wire);  // CR LF is this platform's line break already
#else
    return FromCrLf(FromWireBytes(wire));
#endif
}

// The diagnosis of the input read in pieces, in a few pieces' memory whatever its size, and
// without a mend (which needs the message whole). None when the input cannot be read again.
std::optional<Diagnosis> diagnoseInPieces(std::FILE* file, bool encryptedFile, TBlowfish& cipher)
{
    std::vector<char> piece(256 * 1024);
    ArmorDiagnosisStream armor(cipher);
    EncryptedFileDiagnosisStream encrypted(cipher);
    for (std::size_t got; (got = std::fread(piece.data(), 1, piece.size(), file)) > 0;) {
        if (encryptedFile)
            encrypted.Feed({reinterpret_cast<const std::uint8_t*>(piece.data()), got});
        else
            armor.Feed({piece.data(), got});
    }
    if (std::ferror(file))
        return std::nullopt;
    return encryptedFile ? encrypted.Finish() : armor.Finish();
}

// A second look at an input whose check failed, read again from where it came (the file, or
// the copy of standard input): the armored text as it arrived tells a wrong password from a
// damaged line. Text of up to kMendedTextBytes is held whole, so that a damaged line may be
// mended; anything larger, or what memory does not allow to hold, is looked at in pieces.
// None when no copy of standard input was kept or the input cannot be read again.
std::optional<Diagnosis> diagnoseInput(EncryptedInput& input, bool encryptedFile, TBlowfish& cipher)
{
    const std::optional<fs::path> whole = input.wholeInput();
    if (!whole)
        return std::nullopt;
    const std::string name = displayName(*whole);
    const InputLimit& limit = encryptedFile ? kEncryptedFileLimit : kArmoredInputLimit;
    const InputFile opened = openInputFile(name, limit);
    std::optional<Diagnosis> diagnosis;
    if (!encryptedFile && opened.size && *opened.size <= kMendedTextBytes) {
        try {
            diagnosis = DiagnoseArmor(AsText(readInput(name, limit)), cipher);
        } catch (const std::bad_alloc&) {
            // Diagnosed in pieces below: the user still learns what went wrong.
        }
    }
    if (!diagnosis)
        diagnosis = diagnoseInPieces(opened.file.get(), encryptedFile, cipher);
    return diagnosis;
}

// The line after the mismatch message: what the diagnosis found, or why there was none.
std::string diagnosisLine(const std::optional<Diagnosis>& diagnosis, const EncryptedInput& input)
{
    if (diagnosis)
        return say::prefixed("Diagnosis: " + DiagnosisText(*diagnosis));
    if (!input.chose() && !input.whyNoCopy().empty())
        return say::prefixed("no diagnosis, as no copy of standard input was kept: " + input.whyNoCopy());
    return {};
}

// A wrong password or a damaged message: everything unpacked so far is deleted with the spool,
// unless --salvage keeps what could be read (then this returns).
void checksumMismatch(const AttachmentSpool& spool, const DecryptOptions& options, const std::string& diagnosis)
{
    const std::string said = diagnosis.empty() ? std::string() : "\n" + diagnosis;
    if (!options.salvage)
        throw CliError("Password incorrect or message corrupt!" + said, kExitBadChecksum);
    if (spool.empty())
        throw CliError("Password incorrect or message corrupt! Nothing could be recovered." + said, kExitBadChecksum);
    say::warning("Password incorrect or message corrupt! Unpacking what can be read." + said);
}

// What became of the attachment that the end of the message cut. Said even with --quiet: the
// file is not whole, or not there at all.
std::string cutNote(const CutAttachment& cut, const std::vector<PlannedFile>& plan)
{
    const std::string said = "'" + cut.name + "' is incomplete: ";
    if (cut.arrived == 0)
        return said + "none of its " + std::to_string(cut.size) + " bytes arrived, so nothing of it was written";
    const std::uint64_t missing = cut.size - cut.arrived;
    return said + std::to_string(missing) + " of " + std::to_string(cut.size) +
           (missing == 1 ? " bytes is missing" : " bytes are missing") + "; what arrived is in '" +
           displayName(plan.back().target) + "'";
}

// Puts the text and the attachments of a checked (or salvaged) message in place.
int finishDecrypt(const UnpackResult& unpacked, AttachmentSpool& spool, const DecryptOptions& options)
{
    if (unpacked.tooManyFiles) {
        const std::string limit = std::to_string(kMaxAttachments);
        if (!options.salvage)
            throw CliError("the message holds more than " + limit +
                               " attachments, more than is unpacked from one message; nothing was written",
                           "use --salvage to write the first " + limit);
        say::warning("the message holds more than " + limit + " attachments; only the first " + limit +
                     " are written");
    } else if (!unpacked.reachedEnd) {
        // The check matched (or salvage is on) but the parts cannot all be read: a message
        // made wrongly or damaged on purpose, which is no success either.
        if (!options.salvage)
            throw CliError("the message is damaged: its parts cannot all be read; nothing was written",
                           "use --salvage to write what can be read", kExitBadChecksum);
        say::warning("the message is damaged after the parts recovered; the rest is lost");
    }
    const std::vector<PlannedFile> plan = spool.plan(options.force, options.allowHidden);
    // The text goes first: when it cannot be written, no attachment is put in place.
    if (const std::optional<SecretBytes>& text = spool.Text())
        writeMessageText(AsText(textForOutput(*text)));
    spool.commit(plan, options.quiet);
    // Only a salvage gets here with a cut attachment: the walk did not reach the end.
    if (const std::optional<CutAttachment>& cut = spool.cut())
        say::warning(cutNote(*cut, plan));
    return kExitOk;
}

// Deciphers the enciphered message that the source gives piece by piece (on every core) and
// unpacks it into the spool as it comes. A piece marked restart voids what came before it.
UnpackResult decipherAndUnpack(const PiecePipeline::Source& source, TBlowfish& cipher, AttachmentSpool& spool)
{
    std::optional<ContainerUnpacker> unpacker(std::in_place, spool);
    std::uint64_t fed = 0;
    PiecePipeline::run(
        {}, source, [&](Piece& piece) { cipher.DecryptBuffer(piece.used()); },
        [&](Piece& piece) {
            if (piece.restart) {
                spool.reset();
                unpacker.emplace(spool);
                fed = 0;
            }
            unpacker->Feed(piece.used());
            fed += piece.size;
        });
    spool.setUndecipheredTail(UndecipheredTail(fed));
    return unpacker->Finish();
}

} // namespace

int runDecrypt(const DecryptOptions& options)
{
    const bool encryptedFile = options.zlm || namesEncryptedFile(options.input);
    EncryptedInput input(options.input, !encryptedFile, encryptedFile ? kEncryptedFileLimit : kArmoredInputLimit);
    if (!encryptedFile && (options.block > 1 || options.blockLast))
        input.chooseBlock(options.blockLast ? 0 : options.block);
    input.prime();

    TBlowfish cipher;
    keyWithPassword(cipher, options.passwordFile, PasswordUse::Decrypt);
    AttachmentSpool firstSpool(toPath(options.outputDir), options.outputDir);
    const auto fill = [&](Piece& piece) { return input.fill(piece); };
    UnpackResult unpacked = decipherAndUnpack(fill, cipher, firstSpool);
    if (input.given() == 0)
        throw noMessageError(false);  // a later start banner with nothing after it
    if (input.blockCount() > 1 && options.block == 0 && !options.blockLast) {
        say::note("the input holds " + std::to_string(input.blockCount()) + " messages; this is the first");
        say::hint("use --block 2 or --block last for another");
    }
    // The armor's own reading failed the check: the message read by its lines may pass (its
    // banners split by a wrap, its quoting marks holding runs of '>').
    std::optional<AttachmentSpool> byLines;
    if (!unpacked.checksumOk && !encryptedFile && input.rereadByLines()) {
        byLines.emplace(toPath(options.outputDir), options.outputDir);
        const UnpackResult again = decipherAndUnpack(fill, cipher, *byLines);
        if (again.checksumOk)
            unpacked = again;
        else
            byLines.reset();
    }
    AttachmentSpool& spool = byLines ? *byLines : firstSpool;
    const CheckedMessage checked = CheckDiagnoseMend(unpacked.checksumOk, [&]() -> std::optional<Diagnosis> {
        // The diagnosis reads the whole input, which would speak of the first message.
        return input.chose() ? std::nullopt : diagnoseInput(input, encryptedFile, cipher);
    });
    if (checked.outcome == CheckedMessage::Outcome::Mended) {
        // Mended: what the damaged message left in the spool goes, the whole one comes in.
        const ArmorRepair& repair = *checked.diagnosis->repair;
        say::note("Repaired: " + RepairText(repair));
        spool.reset();
        ContainerUnpacker unpacker(spool);
        unpacker.Feed(repair.container);
        spool.setUndecipheredTail(UndecipheredTail(repair.container.size()));
        unpacked = unpacker.Finish();
    } else if (checked.outcome == CheckedMessage::Outcome::Failed) {
        checksumMismatch(spool, options, diagnosisLine(checked.diagnosis, input));
    }
    return finishDecrypt(unpacked, spool, options);
}

} // namespace zelmarin::cli
