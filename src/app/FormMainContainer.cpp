// SPDX-License-Identifier: GPL-3.0-or-later
// The message container on the window's side: what goes into a message from the text area
// and the attachment list, and what RestoreContainer puts back.
#include "app/FormMain.h"

#include "app/CommandGuard.h"
#include "app/FileMessages.h"
#include "app/OnExit.h"
#include "app/StoredRecords.h"
#include "app/WaitCursor.h"
#include "app/WorkFiles.h"
#include "components/GroupedLines.h"
#include "crypto/codepage.h"
#include "crypto/container.h"
#include "crypto/diagnosis.h"
#include "stream/ContainerSource.h"
#include "stream/FilePaths.h"

#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zelmarin {

namespace {

const QString kCorrupt = QStringLiteral("Password incorrect or message corrupt! Attempt to decrypt anyway?");
const QString kRepaired = QStringLiteral("The message was damaged on its way and has been repaired: %1.");
const QColor kDecryptedColor(0, 0, 255);
const QString kFilesLeftOut = QStringLiteral("This message holds more than %1 attachments. Only the first %1 have been "
                                             "unpacked; the others were left out.")
                                  .arg(kMaxAttachments);
const QString kPartialSuffix = QStringLiteral(".partial");
const QString kCutAttachment = QStringLiteral("The attachment %1 is incomplete: %2 of %3 bytes are missing. What arrived "
                                              "is in the list as %4.");
const QString kCutAttachmentLost = QStringLiteral("The attachment %1 is incomplete: none of its %2 bytes arrived.");

std::string wireName(const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    return ToWireBytes(std::string_view(utf8.constData(), utf8.size()));
}

// Plaintext in Qt's strings is wiped by hand once used; our own buffers are SecretBytes, which
// wipe themselves. A Qt string shared with another (a control's) is left alone: writing to it
// would only make one more copy.
void wipe(QByteArray& bytes)
{
    if (bytes.isDetached())
        SecureWipe(bytes.data(), std::size_t(bytes.size()));
}

void wipe(QString& text)
{
    if (text.isDetached())
        SecureWipe(text.data(), std::size_t(text.size()) * sizeof(QChar));
}

QString fromWire(std::string_view wire) { return QString::fromStdString(FromWireBytes(wire)); }

QString textFromWire(std::span<const std::uint8_t> wire)
{
    const SecretBytes lines = FromCrLf(FromWireBytes(wire));
    const std::string_view text = AsText(lines);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

SecretBytes TFormMain::memoWireText()
{
    QString text = memoText();
    const OnExit wipeText([&text] { wipe(text); });
    // The recipient's copy ends the text at its first zero byte; a stray one must not cut the
    // rest of the message off.
    text.remove(QChar(u'\0'));
    QByteArray utf8 = text.toUtf8();
    const OnExit wipeUtf8([&utf8] { wipe(utf8); });
    return ToWireBytes(
        ToCrLf(std::span(reinterpret_cast<const std::uint8_t*>(utf8.constData()), std::size_t(utf8.size()))));
}

std::vector<AttachmentInput> TFormMain::attachmentInputs(QStringList& captions) const
{
    std::vector<AttachmentInput> inputs;
    for (int row = 0; row < LVFiles->count(); ++row) {
        const TFileAttach* attach = FileAttachOf(LVFiles->item(row));
        if (!attach)
            continue;
        // Measured once: the same size is written in front of the bytes and read.
        const qint64 size = StoredFileSize(attach->StoredFile);
        // A stored copy that is gone or is no longer a file cannot be sent; leaving it out
        // would send less than the list shows.
        if (size < 0)
            throw CommandError(cannotReadAttachment(attach->FileName, QStringLiteral("it is no longer in the working folder")));
        inputs.push_back({WorkFiles::fsPath(attach->StoredFile), wireName(attach->FileName), std::uint64_t(size)});
        captions << attach->FileName;
    }
    return inputs;
}

void TFormMain::refuseLargeMessage(std::uint64_t containerBytes)
{
    // No copy of the program could unpack a larger one.
    if (containerBytes > kMaxMessageBytes)
        throw CommandError(QStringLiteral("The message is too large: all it holds together must be smaller than 2 GiB."));
}

std::size_t TFormMain::wireNameBytes(const QString& name) { return wireName(name).size(); }

quint64 TFormMain::attachmentsMessageBytes() const
{
    quint64 total = kEmptyContainerSize;
    for (int row = 0; row < LVFiles->count(); ++row) {
        const TFileAttach* attach = FileAttachOf(LVFiles->item(row));
        const qint64 size = attach ? StoredFileSize(attach->StoredFile) : -1;
        if (size > 0)
            total += FileRecordSize(wireNameBytes(attach->FileName), quint64(size));
    }
    return total;
}

QString TFormMain::memoText() const
{
    // toPlainText() turns no-break spaces into plain spaces; a message carries the text exactly
    // as it stands, so only the line breaks are mapped.
    return m_memoLines->rawText();
}

bool TFormMain::restoreDiagnosed(std::span<const std::uint8_t> data, const std::function<Diagnosis()>& diagnose)
{
    const UnpackResult unpacked = UnpackContainer(data);
    return restoreChecked(unpacked.checksumOk, diagnose,
                          [this, &unpacked](const QString& said) { restoreUnpacked(unpacked, said); });
}

bool TFormMain::restoreChecked(bool checksumOk, const std::function<Diagnosis()>& diagnose,
                               const std::function<void(const QString&)>& restore)
{
    const CheckedMessage checked = CheckDiagnoseMend(checksumOk, [&] { return std::optional(diagnose()); });
    if (checked.outcome == CheckedMessage::Outcome::Passed) {
        restore({});
        return true;
    }
    if (checked.outcome == CheckedMessage::Outcome::Mended) {
        const ArmorRepair& repair = *checked.diagnosis->repair;
        RestoreContainer(repair.container);
        const NormalCursorWhileAsking normal;
        Dialogs::ask(this, Dialogs::Kind::Information, kRepaired.arg(QString::fromStdString(RepairText(repair))),
                     Dialogs::Buttons::Ok);
        return true;
    }
    QString said = QString::fromStdString(DiagnosisText(*checked.diagnosis));
    if (!said.isEmpty())
        said[0] = said[0].toUpper();
    restore(said + QLatin1Char('.'));
    return false;
}

void TFormMain::RestoreContainer(std::span<const std::uint8_t> data, const QString& diagnosis)
{
    restoreUnpacked(UnpackContainer(data), diagnosis);
}

// A deciphered message as the window takes it in, whether it was held whole or stored piece
// by piece: the steps are the same, only where the bytes lie differs.
struct TFormMain::ArrivedMessage {
    bool checksumOk = false;
    bool tooManyFiles = false;
    std::function<std::optional<QString>()> text;  // the last text record, if any
    std::function<void()> attachFiles;             // a row for each complete attachment
    std::function<QString()> attachCut;            // the cut attachment's row; what to tell (empty: none)
};

void TFormMain::restoreUnpacked(const UnpackResult& unpacked, const QString& diagnosis)
{
    ArrivedMessage message;
    message.checksumOk = unpacked.checksumOk;
    message.tooManyFiles = unpacked.tooManyFiles;
    message.text = [&unpacked] {
        // Each text record replaces the one before, so the last one is what the window shows.
        std::optional<QString> text;
        for (const UnpackedRecord& record : unpacked.records) {
            if (record.kind != UnpackedRecord::Kind::Text)
                continue;
            if (text)
                wipe(*text);
            text = textFromWire(record.bytes);
        }
        return text;
    };
    message.attachFiles = [this, &unpacked] {
        for (const UnpackedRecord& record : unpacked.records) {
            if (record.kind == UnpackedRecord::Kind::File)
                AttachBytes(fromWire(record.name),
                            QByteArrayView(record.bytes.data(), qsizetype(record.bytes.size())), false);
        }
    };
    message.attachCut = [this, &unpacked] {
        // The walk ended at the end of the data, where the bytes of a cipher block the cut left
        // were never deciphered.
        const std::optional<CutFile>& cut = unpacked.cutFile;
        if (!cut)
            return QString();
        const std::size_t kept = cut->bytes.size() - std::min(cut->bytes.size(), UndecipheredTail(unpacked.walkEnd));
        const QString name = fromWire(cut->name);
        if (kept == 0)
            return kCutAttachmentLost.arg(name, QString::number(cut->size));
        AttachBytes(name + kPartialSuffix, QByteArrayView(cut->bytes.data(), qsizetype(kept)), false);
        return kCutAttachment.arg(name, QString::number(cut->size - kept), QString::number(cut->size), FFileNames.back());
    };
    restoreArrived(message, diagnosis);
}

void TFormMain::restoreStored(StoredRecords& records, const UnpackResult& unpacked, std::uint64_t deciphered,
                              const QString& diagnosis)
{
    ArrivedMessage message;
    message.checksumOk = unpacked.checksumOk;
    message.tooManyFiles = unpacked.tooManyFiles;
    message.text = [&records] {
        std::optional<QString> text;
        if (records.Text())
            text = textFromWire(*records.Text());
        return text;
    };
    message.attachFiles = [this, &records] {
        // The stored copies become the rows' own.
        records.keep();
        for (const StoredRecords::File& file : records.files())
            if (!file.cut)
                attachStored(fromWire(file.name), file.stored);
    };
    message.attachCut = [this, &records, deciphered] {
        if (records.files().empty() || !records.files().back().cut)
            return QString();
        const StoredRecords::File& cut = records.files().back();
        // The bytes of a cipher block the cut left were never deciphered.
        const std::uint64_t kept = cut.arrived - std::min<std::uint64_t>(cut.arrived, UndecipheredTail(deciphered));
        const QString name = fromWire(cut.name);
        if (kept == 0 || !records.shortenCut(kept)) {
            WorkFiles::removeFile(cut.stored);
            if (kept == 0)
                return kCutAttachmentLost.arg(name, QString::number(cut.size));
        }
        attachStored(name + kPartialSuffix, cut.stored);
        return kCutAttachment.arg(name, QString::number(cut.size - kept), QString::number(cut.size), FFileNames.back());
    };
    restoreArrived(message, diagnosis);
}

void TFormMain::restoreArrived(const ArrivedMessage& message, const QString& diagnosis)
{
    if (!message.checksumOk) {
        const NormalCursorWhileAsking normal;
        if (Dialogs::askToReplace(this, Dialogs::Kind::Warning, kCorrupt, diagnosis) != Dialogs::Answer::Yes)
            return;
    }
    std::optional<QString> text = message.text();
    const OnExit wipeText([&text] {
        if (text)
            wipe(*text);
    });
    // Checked before anything is emptied, so the message source is still there to try again.
    if (text && text->size() > kMaxTextLength) {
        const NormalCursorWhileAsking normal;
        Dialogs::message(this, kTooLargeToDisplay);
        return;
    }

    Clear2Click();
    // One edit of the text area, so that Undo brings back what it held: the armored text is not
    // lost to the garbage of a mistyped password.
    m_memoLines->replaceText(text ? QStringView(*text) : QStringView());
    if (text)
        setMemoColor(kDecryptedColor);
    message.attachFiles();
    // A message cut inside an attachment: what arrived of it is listed under a name that says
    // it is incomplete.
    const QString cutSaid = message.attachCut();
    // Once for the whole list: the total reads every row's size.
    UpdateFilesStatus();
    // Also after a walk that stopped early, so that the panel always matches the list.
    ShowFilesPanel();
    if (message.tooManyFiles) {
        const NormalCursorWhileAsking normal;
        Dialogs::ask(this, Dialogs::Kind::Information, kFilesLeftOut, Dialogs::Buttons::Ok);
    }
    if (!cutSaid.isEmpty()) {
        const NormalCursorWhileAsking normal;
        Dialogs::ask(this, Dialogs::Kind::Information, cutSaid, Dialogs::Buttons::Ok);
    }
}

void TFormMain::undoBuildContainer(std::span<std::uint8_t> container, bool enciphered) noexcept
{
    try {
        if (enciphered)
            Blowfish1.DecryptBuffer(container);
        // Our own container: every attachment the user had comes back, however many.
        const UnpackResult unpacked = UnpackContainer(container, std::numeric_limits<std::size_t>::max());
        for (const UnpackedRecord& record : unpacked.records) {
            if (record.kind == UnpackedRecord::Kind::Text) {
                QString text = textFromWire(record.bytes);
                m_memoLines->setText(text);
                wipe(text);
            } else
                AttachBytes(fromWire(record.name),
                            QByteArrayView(record.bytes.data(), qsizetype(record.bytes.size())), false);
        }
    } catch (...) {
        // Whatever could be put back is back; the command's own message follows.
    }
    try {
        UpdateFilesStatus();
        ShowFilesPanel();
    } catch (...) {
    }
}

} // namespace zelmarin
