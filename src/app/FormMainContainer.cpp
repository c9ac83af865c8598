// SPDX-License-Identifier: GPL-3.0-or-later
// The message container on the window's side: what BuildContainer takes out of the text area
// and the attachment list, and what RestoreContainer puts back.
#include "app/FormMain.h"

#include "app/CommandGuard.h"
#include "app/OnExit.h"
#include "app/WaitCursor.h"
#include "components/GroupedLines.h"
#include "crypto/codepage.h"
#include "crypto/container.h"
#include "crypto/diagnosis.h"

#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

namespace zelmarin {

namespace {

const QString kCorrupt = QStringLiteral("Password incorrect or message corrupt! Attempt to decrypt anyway?");
const QString kRepaired = QStringLiteral("The message was damaged on its way and has been repaired: %1.");
const QString kTooLargeToDisplay = QStringLiteral("The text size is too large to be displayed!");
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

// Plaintext in Qt's strings (and in the names handed to the container) is wiped by hand once
// used; our own buffers are SecretBytes, which wipe themselves. A Qt string shared with another
// (a control's) is left alone: writing to it would only make one more copy.
void wipe(std::string& text) { SecureWipe(text.data(), text.size()); }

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

// Reads exactly out.size() bytes of the stored copy; a copy that ends early is an error,
// since the size written in front of the bytes is already fixed.
void readStoredCopy(const QString& path, const QString& name, std::span<std::uint8_t> out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CommandError(QStringLiteral("Cannot read the attachment %1: %2").arg(name, file.errorString()));
    std::size_t done = 0;
    while (done < out.size()) {
        const qint64 got = file.read(reinterpret_cast<char*>(out.data() + done), qint64(out.size() - done));
        if (got <= 0)
            throw CommandError(QStringLiteral("Cannot read the attachment %1: it is shorter than it was").arg(name));
        done += std::size_t(got);
    }
}

} // namespace

QString TFormMain::memoText() const
{
    // toPlainText() turns no-break spaces into plain spaces; a message carries the text exactly
    // as it stands, so only the line breaks are mapped.
    return m_memoLines->rawText();
}

SecretBytes TFormMain::BuildContainer()
{
    QString text = memoText();
    const OnExit wipeText([&text] { wipe(text); });
    // The recipient's copy ends the text at its first zero byte; a stray one must not cut the
    // rest of the message off.
    text.remove(QChar(u'\0'));
    QByteArray utf8 = text.toUtf8();
    const OnExit wipeUtf8([&utf8] { wipe(utf8); });
    const SecretBytes wireText =
        ToWireBytes(ToCrLf(std::span(reinterpret_cast<const std::uint8_t*>(utf8.constData()), std::size_t(utf8.size()))));

    std::vector<std::string> names;
    const OnExit wipeNames([&names] {
        for (std::string& name : names)
            wipe(name);
    });
    names.reserve(std::size_t(LVFiles->count()));
    std::vector<std::uint64_t> sizes;
    QStringList stored;
    QStringList captions;
    for (int row = 0; row < LVFiles->count(); ++row) {
        const TFileAttach* attach = FileAttachOf(LVFiles->item(row));
        if (!attach)
            continue;
        // Measured once: the same size is written in front of the bytes and read.
        const qint64 size = StoredFileSize(attach->StoredFile);
        // A stored copy that is gone or is no longer a file cannot be sent; leaving it out
        // would send less than the list shows.
        if (size < 0)
            throw CommandError(QStringLiteral("Cannot read the attachment %1.").arg(attach->FileName));
        names.push_back(wireName(attach->FileName));
        sizes.push_back(size > 0 ? std::uint64_t(size) : 0);
        stored << attach->StoredFile;
        captions << attach->FileName;
    }

    SecretBytes container;
    try {
        // An attachment that cannot be read ends the command, and the writer wipes the bytes
        // read so far as it goes.
        ContainerWriter writer(wireText, names, sizes);
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            if (sizes[i] > 0)
                readStoredCopy(stored[qsizetype(i)], captions[qsizetype(i)], writer.FileBytes(i));
        }
        container = writer.Finish();
    } catch (const std::length_error&) {
        throw CommandError(QStringLiteral("The message is too large: every attachment must be smaller than 2 GB."));
    }

    // Only now, with every byte safely in the container, is the window emptied: an attachment
    // that cannot be read ends the command with nothing taken away.
    Memo1->clear();
    Clear2Click();
    ShowFilesPanel();
    return container;
}

bool TFormMain::restoreDiagnosed(std::span<const std::uint8_t> data, const std::function<Diagnosis()>& diagnose)
{
    const UnpackResult unpacked = UnpackContainer(data);
    if (unpacked.checksumOk) {
        restoreUnpacked(unpacked, {});
        return true;
    }
    const Diagnosis diagnosis = diagnose();
    if (diagnosis.repair) {
        RestoreContainer(diagnosis.repair->container);
        const NormalCursorWhileAsking normal;
        Dialogs::ask(this, Dialogs::Kind::Information,
                     kRepaired.arg(QString::fromStdString(RepairText(*diagnosis.repair))), Dialogs::Buttons::Ok);
        return true;
    }
    QString said = QString::fromStdString(DiagnosisText(diagnosis));
    if (!said.isEmpty())
        said[0] = said[0].toUpper();
    restoreUnpacked(unpacked, said + QLatin1Char('.'));
    return false;
}

void TFormMain::RestoreContainer(std::span<const std::uint8_t> data, const QString& diagnosis)
{
    restoreUnpacked(UnpackContainer(data), diagnosis);
}

void TFormMain::restoreUnpacked(const UnpackResult& unpacked, const QString& diagnosis)
{
    if (!unpacked.checksumOk) {
        const NormalCursorWhileAsking normal;
        if (Dialogs::askToReplace(this, Dialogs::Kind::Warning, kCorrupt, diagnosis) != Dialogs::Answer::Yes)
            return;
    }
    // Each text record replaces the one before, so the last one is what the window shows.
    std::optional<QString> text;
    const OnExit wipeText([&text] {
        if (text)
            wipe(*text);
    });
    for (const UnpackedRecord& record : unpacked.records) {
        if (record.kind != UnpackedRecord::Kind::Text)
            continue;
        if (text)
            wipe(*text);
        text = textFromWire(record.bytes);
    }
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
    for (const UnpackedRecord& record : unpacked.records) {
        if (record.kind == UnpackedRecord::Kind::File)
            AttachBytes(fromWire(record.name),
                        QByteArrayView(record.bytes.data(), qsizetype(record.bytes.size())), false);
    }
    // A message cut inside an attachment: what arrived of it is listed under a name that says
    // it is incomplete. The walk ended at the end of the data, where the bytes of a cipher
    // block the cut left were never deciphered.
    QString cutSaid;
    if (const std::optional<CutFile>& cut = unpacked.cutFile) {
        const std::size_t kept = cut->bytes.size() - std::min(cut->bytes.size(), UndecipheredTail(unpacked.walkEnd));
        const QString name = fromWire(cut->name);
        if (kept == 0) {
            cutSaid = kCutAttachmentLost.arg(name, QString::number(cut->size));
        } else {
            AttachBytes(name + kPartialSuffix, QByteArrayView(cut->bytes.data(), qsizetype(kept)), false);
            cutSaid = kCutAttachment.arg(name, QString::number(cut->size - kept), QString::number(cut->size), FFileNames.back());
        }
    }
    // Once for the whole list: the total reads every row's size.
    UpdateFilesStatus();
    // Also after a walk that stopped early, so that the panel always matches the list.
    ShowFilesPanel();
    if (unpacked.tooManyFiles) {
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
