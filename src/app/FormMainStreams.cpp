// SPDX-License-Identifier: GPL-3.0-or-later
// Encrypt to File and Decrypt File: the message goes through the pipeline zelmarin-cli uses
// (read, cipher and write at once, a few pieces in memory whatever the attachments' size), on
// threads of its own while the window answers, with progress and Cancel (BackgroundWork).
#include "app/FormMain.h"

#include "app/CommandGuard.h"
#include "app/OnExit.h"
#include "app/StoredRecords.h"
#include "app/WaitCursor.h"
#include "app/WorkFiles.h"
#include "crypto/container.h"
#include "crypto/diagnosis.h"
#include "crypto/diagnosis_stream.h"
#include "crypto/little_endian.h"
#include "stream/ContainerSource.h"
#include "stream/Pipeline.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSaveFile>

#include <optional>

namespace zelmarin {

namespace {

const QString kEncrypting = QStringLiteral("Encrypting to %1...");
const QString kDecrypting = QStringLiteral("Decrypting %1...");
const QString kCannotWrite = QStringLiteral("Cannot write to file!");
const QString kCannotReadAttachment = QStringLiteral("Cannot read the attachment %1: %2");

// A file that could not be read or written to the end: the command says so in its own words.
struct FileFailed {};

// Fills the piece from the file; false at a read error. Short only at the end of the file,
// so that every piece but the last holds whole cipher blocks.
bool readPiece(QFile& file, Piece& piece)
{
    while (piece.size < piece.bytes.size()) {
        const qint64 got =
            file.read(reinterpret_cast<char*>(piece.bytes.data() + piece.size), qint64(piece.bytes.size() - piece.size));
        if (got < 0)
            return false;
        if (got == 0)
            break;
        piece.size += std::size_t(got);
    }
    return true;
}

// Enciphers the container into the file, which replaces an existing one only once every byte
// is written: a cancel or a failure leaves no partial file. The checksum sits in front of what
// it covers, so the first block is written again at the end, as zelmarin-cli does.
bool encipherInto(const QString& path, ContainerSource& source, TBlowfish& cipher, BackgroundWork& work)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    SecretBytes firstBlock;  // the container's first 8 bytes, before they are enciphered
    try {
        PiecePipeline::run(
            {},
            [&](Piece& piece) {
                piece.size = source.read(piece.bytes);
                piece.last = source.remaining() == 0;
                if (firstBlock.empty())
                    firstBlock.assign(piece.bytes.begin(), piece.bytes.begin() + 8);  // 11 bytes or more
                work.throwIfCancelled();
                return piece.size > 0;
            },
            [&](Piece& piece) { cipher.EncryptBuffer(piece.used()); },
            [&](Piece& piece) {
                if (!WorkFiles::writeAll(out, piece.used()))
                    throw FileFailed();
                work.advance(piece.size);
            });
    } catch (const FileFailed&) {
        return false;
    }
    detail::Store32(firstBlock.data(), source.checksum());
    cipher.EncryptBuffer(firstBlock);
    if (!out.seek(0) || !WorkFiles::writeAll(out, firstBlock))
        return false;
    work.throwIfCancelled();
    return out.commit();
}

struct Deciphered {
    UnpackResult unpacked;
    std::uint64_t bytes = 0;  // how many went through the cipher
    std::optional<Diagnosis> diagnosis;  // after a failed check
};

// Deciphers the encrypted file piece by piece into the records; on a failed check, a second
// read says why. Throws FileFailed when the file cannot be read to its end.
Deciphered decipherFile(const QString& path, TBlowfish& cipher, StoredRecords& records, BackgroundWork& work)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileFailed();
    Deciphered result;
    ContainerUnpacker unpacker(records);
    PiecePipeline::run(
        {},
        [&](Piece& piece) {
            if (!readPiece(file, piece))
                throw FileFailed();
            work.throwIfCancelled();
            return piece.size > 0;
        },
        [&](Piece& piece) { cipher.DecryptBuffer(piece.used()); },
        [&](Piece& piece) {
            unpacker.Feed(piece.used());
            result.bytes += piece.size;
            work.advance(piece.size);
        });
    result.unpacked = unpacker.Finish();
    if (result.unpacked.checksumOk)
        return result;
    if (!file.seek(0))
        throw FileFailed();
    EncryptedFileDiagnosisStream diagnosis(cipher);
    SecretBytes buffer(kPieceBytes);
    for (;;) {
        const qint64 got = file.read(reinterpret_cast<char*>(buffer.data()), qint64(buffer.size()));
        if (got < 0)
            throw FileFailed();
        if (got == 0)
            break;
        diagnosis.Feed(std::span(buffer).first(std::size_t(got)));
        work.throwIfCancelled();
    }
    result.diagnosis = diagnosis.Finish();
    return result;
}

} // namespace

BackgroundWork::Outcome TFormMain::runWork(const QString& what, std::uint64_t total,
                                           const std::function<void(BackgroundWork&)>& job)
{
    BackgroundWork work(this, what, total);
    m_work = &work;
    bool finished = false;
    const OnExit after([this, &finished] {
        m_work = nullptr;
        const bool closeNow = m_closeAfterWork && !finished;
        const bool quit = m_quitAfterWork;
        m_closeAfterWork = m_quitAfterWork = false;
        // A job that finished all the same keeps its result: the user sees it and may close
        // again. One that stopped leaves nothing to lose.
        if (closeNow)
            QMetaObject::invokeMethod(
                this,
                [this, quit] {
                    if (close() && quit)
                        QCoreApplication::quit();
                },
                Qt::QueuedConnection);
    });
    const BackgroundWork::Outcome outcome = work.run(job);
    finished = outcome == BackgroundWork::Outcome::Done;
    return outcome;
}

bool TFormMain::writeCryptFile(const QString& path)
{
    const SecretBytes text = memoWireText();
    QStringList captions;
    const std::vector<AttachmentInput> attachments = attachmentInputs(captions);
    SecretBytes filler(kFillerSize);
    RandomFiller(filler);
    ContainerSource source(text, attachments, filler, 0);
    refuseLargeMessage(source.size());
    bool written = false;
    BackgroundWork::Outcome outcome;
    try {
        outcome = runWork(kEncrypting.arg(QFileInfo(path).fileName()), source.size(), [&](BackgroundWork& work) {
            written = encipherInto(path, source, Blowfish1, work);
        });
    } catch (const SourceError& error) {
        const std::size_t index = std::min(error.attachment(), std::size_t(captions.size()));
        const QString name = index < std::size_t(captions.size()) ? captions[qsizetype(index)] : QString();
        throw CommandError(kCannotReadAttachment.arg(name, QString::fromStdString(error.reason())));
    }
    if (outcome == BackgroundWork::Outcome::Cancelled)
        return false;
    if (!written)
        Dialogs::message(this, kCannotWrite);
    return written;
}

bool TFormMain::readCryptFile(const QString& path, bool* checkFailed)
{
    // The size as the folder lists it: an empty file is no message, and nothing happens.
    const qint64 size = StoredFileSize(path);
    if (size < 0)
        return false;
    if (size == 0)
        return true;
    // No copy of the program makes a larger one: it is no message.
    if (quint64(size) > kMaxMessageBytes)
        return false;
    // Sized, so that attachments larger than the in-memory folder holds go to the disk.
    StoredRecords records(workDirFor(quint64(size)));
    Deciphered deciphered;
    try {
        const BackgroundWork::Outcome outcome =
            runWork(kDecrypting.arg(QFileInfo(path).fileName()), quint64(size),
                    [&](BackgroundWork& work) { deciphered = decipherFile(path, Blowfish1, records, work); });
        // Nothing was put in the window; the stored copies go with the records.
        if (outcome == BackgroundWork::Outcome::Cancelled)
            throw CommandAborted();
    } catch (const FileFailed&) {
        return false;
    }
    {
        const DisabledWhile disabled(Memo1);
        const bool restored = restoreChecked(
            deciphered.unpacked.checksumOk, [&deciphered] { return *deciphered.diagnosis; },
            [&](const QString& said) { restoreStored(records, deciphered.unpacked, deciphered.bytes, said); });
        if (checkFailed)
            *checkFailed = !restored;
    }
    caretToStart();
    return true;
}

} // namespace zelmarin
