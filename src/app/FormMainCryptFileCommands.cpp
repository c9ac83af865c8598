// SPDX-License-Identifier: GPL-3.0-or-later
// Encrypt to File and Decrypt File, with the file given on the command line that waits for its
// password, and the long work of every encryption: on threads of its own while the window
// answers, with progress and Cancel (BackgroundWork). Encrypt to File and Decrypt File: the
// message goes through the pipeline zelmarin-cli uses (read, cipher and write at once, a few
// pieces in memory whatever the attachments' size). Encrypt Window and Encrypt to Clipboard:
// the message is read, enciphered and armored in memory, since its armor is the result.
#include "app/FormMain.h"

#include "app/CommandGuard.h"
#include "app/FileMessages.h"
#include "app/OnExit.h"
#include "app/StoredRecords.h"
#include "app/WaitCursor.h"
#include "app/WorkFiles.h"
#include "crypto/armor.h"
#include "crypto/container.h"
#include "crypto/diagnosis.h"
#include "crypto/diagnosis_stream.h"
#include "crypto/little_endian.h"
#include "stream/ContainerSource.h"
#include "stream/Pipeline.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStatusBar>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zelmarin {

namespace {

const QString kEncrypting = QStringLiteral("Encrypting to %1...");
const QString kEncryptingMessage = QStringLiteral("Encrypting...");
const QString kDecrypting = QStringLiteral("Decrypting %1...");
const QString kCannotWrite = QStringLiteral("Cannot write to file!");
const QString kCannotOpen = QStringLiteral("Cannot open file!");
const QString kPendingFile = QStringLiteral("Type the password and press Enter to decrypt %1");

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

// Reads the whole container into memory, sets its checksum and enciphers it in place: two
// passes, each counted as progress.
void encipherWhole(ContainerSource& source, TBlowfish& cipher, std::span<std::uint8_t> container, BackgroundWork& work)
{
    for (std::size_t at = 0; at < container.size();) {
        const std::size_t got = source.read(container.subspan(at, std::min(kPieceBytes, container.size() - at)));
        if (got == 0)
            throw std::logic_error("the container ended before its size");
        at += got;
        work.advance(got);
    }
    detail::Store32(container.data(), source.checksum());
    for (std::size_t at = 0; at < container.size(); at += kPieceBytes) {
        cipher.EncryptBuffer(container.subspan(at, std::min(kPieceBytes, container.size() - at)));
        work.advance(std::min(kPieceBytes, container.size() - at));
    }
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

void TFormMain::EncryptToFile()
{
    if (nothingToEncrypt() || !CheckPwd())
        return;
    const QString path = Dialogs::saveFile(this, SaveCryptDialog);
    if (path.isEmpty())
        return;
    SaveCryptDialog.initialName = path;
    setKeyFromPassword();
    if (!writeCryptFile(path))
        return;
    // Only now, with the message safely in its file, is the window emptied: a cancel or a
    // failure leaves it as it was.
    Memo1->clear();
    Clear2Click();
    ShowFilesPanel();
}

void TFormMain::DecryptFromFile()
{
    if (!m_pendingCryptFile.isEmpty() && !m_pendingCryptFailed) {
        decryptCryptFile(m_pendingCryptFile);
        return;
    }
    const QString path = Dialogs::openFile(this, OpenCryptDialog);
    if (path.isEmpty())
        return;
    decryptCryptFile(path);
}

void TFormMain::EPassWordReturn()
{
    if (!m_pendingCryptFile.isEmpty())
        decryptCryptFile(m_pendingCryptFile);
}

void TFormMain::decryptCryptFile(const QString& path)
{
    OpenCryptDialog.initialName = path;
    const bool pending = !m_pendingCryptFile.isEmpty() && path == m_pendingCryptFile;
    if (!pending)
        dropPendingCryptFile();
    // Asked only now: a cancelled open dialog never asks for the password.
    if (!CheckPwd())
        return;
    setKeyFromPassword();
    bool opened = false;
    bool checkFailed = false;
    {
        const WaitCursor wait;
        try {
            opened = readCryptFile(path, &checkFailed);
        } catch (const CommandAborted&) {
            throw;
        } catch (...) {
            opened = false;
        }
    }
    // A failed check is most often a mistyped password: the file waits for the next try.
    if (pending) {
        if (opened && checkFailed)
            m_pendingCryptFailed = true;
        else
            dropPendingCryptFile();
    }
    if (!opened)
        Dialogs::message(this, kCannotOpen);
}

void TFormMain::setPendingCryptFile(const QString& path)
{
    m_pendingCryptFile = path;
    m_pendingCryptFailed = false;
    OpenCryptDialog.initialName = path;
    if (!m_pendingPanel) {
        m_pendingPanel = new QLabel(statusBar());
        m_pendingPanel->setObjectName(QStringLiteral("StatusPendingFile"));
        // Clipped rather than widening the window for a long name; the tip has the whole path.
        m_pendingPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        statusBar()->addWidget(m_pendingPanel, 1);
    }
    m_pendingPanel->setText(kPendingFile.arg(QFileInfo(path).fileName()));
    m_pendingPanel->setToolTip(QDir::toNativeSeparators(path));
    m_pendingPanel->show();
    EPassWord->setFocus();
}

void TFormMain::dropPendingCryptFile()
{
    m_pendingCryptFile.clear();
    m_pendingCryptFailed = false;
    if (m_pendingPanel) {
        m_pendingPanel->clear();
        m_pendingPanel->setToolTip(QString());
        m_pendingPanel->hide();
    }
}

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

// The window's message as a container read piece by piece: the text's wire bytes, the filler
// and the attachments' files, which the source reads when it reaches them.
struct TFormMain::WindowMessage {
    SecretBytes text;
    QStringList captions;  // the rows' names, for an attachment that cannot be read
    std::vector<AttachmentInput> attachments;
    SecretBytes filler = SecretBytes(kFillerSize);
    std::optional<ContainerSource> source;
};

std::unique_ptr<TFormMain::WindowMessage> TFormMain::windowMessage()
{
    auto message = std::make_unique<WindowMessage>();
    message->text = memoWireText();
    message->attachments = attachmentInputs(message->captions);
    RandomFiller(message->filler);
    message->source.emplace(message->text, message->attachments, message->filler, 0);
    refuseLargeMessage(message->source->size());
    return message;
}

BackgroundWork::Outcome TFormMain::runOnMessage(WindowMessage& message, const QString& what, std::uint64_t total,
                                                const std::function<void(BackgroundWork&)>& job)
{
    try {
        return runWork(what, total, job);
    } catch (const SourceError& error) {
        const std::size_t index = std::min(error.attachment(), std::size_t(message.captions.size()));
        const QString name = index < std::size_t(message.captions.size()) ? message.captions[qsizetype(index)] : QString();
        throw CommandError(cannotReadAttachment(name, QString::fromStdString(error.reason())));
    }
}

bool TFormMain::encipherWindow(SecretBytes& container, QByteArray& armored,
                               const std::function<bool(std::uint64_t armorBytes)>& accept,
                               const std::function<void(QByteArray& armored)>& finish)
{
    const std::unique_ptr<WindowMessage> message = windowMessage();
    ContainerSource& source = *message->source;
    const std::uint64_t armorBytes = TArmorBuffer::EncodedLength(std::size_t(source.size()));
    if (!accept(armorBytes))
        return false;
    SecretBytes built(std::size_t(source.size()));
    QByteArray encoded;
    const BackgroundWork::Outcome outcome =
        runOnMessage(*message, kEncryptingMessage, 2 * source.size(), [&](BackgroundWork& work) {
            encipherWhole(source, Blowfish1, built, work);
            encoded = QByteArray(qsizetype(armorBytes), Qt::Uninitialized);
            TArmorBuffer::EncodeTo(built, encoded.data());
            work.throwIfCancelled();
            if (finish)
                finish(encoded);
            work.throwIfCancelled();
        });
    if (outcome == BackgroundWork::Outcome::Cancelled)
        return false;
    container = std::move(built);
    armored = std::move(encoded);
    return true;
}

bool TFormMain::writeCryptFile(const QString& path)
{
    const std::unique_ptr<WindowMessage> message = windowMessage();
    ContainerSource& source = *message->source;
    bool written = false;
    const BackgroundWork::Outcome outcome =
        runOnMessage(*message, kEncrypting.arg(QFileInfo(path).fileName()), source.size(),
                     [&](BackgroundWork& work) { written = encipherInto(path, source, Blowfish1, work); });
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
    StoredRecords records(m_attachmentStore.workDirFor(quint64(size)));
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
