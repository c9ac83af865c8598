// SPDX-License-Identifier: GPL-3.0-or-later
// The commands on attachments: open, save, properties, and copy and paste as files.
// Each works on the selected row's named copy; a row without a stored copy has no file to
// give, so every one of them leaves it alone.
#include "app/FormMain.h"

#include "app/FProperties.h"
#include "app/WorkFiles.h"
#include "components/ClipboardFileNames.h"
#include "components/DragDropFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <new>

#include <cstring>

namespace zelmarin {

namespace {

const QString kSaving = QStringLiteral("Saving %1...");

// Copies `source` to `target` through a temporary file beside it that replaces `target` only
// once every byte is written, so a failure never leaves an existing file cut short. Unbuffered:
// a buffered QSaveFile can report a write the disk cut short as committed. Returns the system's
// reason for a failure ("Permission denied"), empty when the file is saved.
QString copyReplacing(const QString& source, const QString& target, const std::function<void(qint64)>& copied)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    // QSaveFile words this one itself; the system's own words are the ones to show (the C
    // library's: on Windows qt_error_string reads the number as a Windows error code).
    if (QFileInfo(target).isDir())
        return QString::fromLocal8Bit(std::strerror(EISDIR));
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return out.errorString();
    if (WorkFiles::copyContents(in, out, copied)) {
        if (out.commit())
            return {};
        return out.errorString();
    }
    const QString reason = in.error() != QFileDevice::NoError ? in.errorString() : out.errorString();
    out.cancelWriting();
    return reason;
}

} // namespace

void TFormMain::Open1Click()
{
    const QString path = NamedCopyPath(selectedRow());
    // What the desktop does with a file it has no program for is its own affair.
    if (!path.isEmpty())
        Dialogs::openUrl(QUrl::fromLocalFile(path));
}

void TFormMain::SaveAs1Click()
{
    const QString source = NamedCopyPath(selectedRow());
    if (source.isEmpty())
        return;
    SaveAttachDlg.initialName = QFileInfo(source).fileName();
    const QString target = Dialogs::saveFile(this, SaveAttachDlg);
    if (target.isEmpty())
        return;
    QString reason;
    try {
        // On a thread of its own: a large attachment takes a while, and the window answers
        // meanwhile. Cancel leaves the target as it was (the copy beside it goes).
        const BackgroundWork::Outcome outcome =
            runWork(kSaving.arg(QFileInfo(target).fileName()), quint64(std::max<qint64>(QFileInfo(source).size(), 0)),
                    [&](BackgroundWork& work) {
                        reason = copyReplacing(source, target, [&work](qint64 bytes) { work.advance(quint64(bytes)); });
                    });
        if (outcome == BackgroundWork::Outcome::Cancelled)
            return;
    } catch (const std::bad_alloc&) {
        reason = QString::fromLocal8Bit(std::strerror(ENOMEM));
    } catch (...) {
        reason = QString::fromLocal8Bit(std::strerror(EIO));
    }
    // Windows ends its sentences with a full stop, which the exclamation mark follows.
    while (reason.endsWith(QLatin1Char('.')) || reason.endsWith(QLatin1Char(' ')))
        reason.chop(1);
    // The system's own words, so that the user knows whether to free space, pick another folder
    // or ask for rights.
    if (!reason.isEmpty())
        Dialogs::message(this, QStringLiteral("Zelmarin was unable to save the file due to %1!").arg(reason));
}

void TFormMain::Properties1Click()
{
    const QString path = NamedCopyPath(selectedRow());
    if (!path.isEmpty())
        FProperties->ShowFileProperties(path);
}

bool TFormMain::CopySelectedFile()
{
    QListWidgetItem* row = selectedRow();
    if (row == nullptr)
        return false;
    const QString path = NamedCopyPath(row);
    if (path.isEmpty())
        return false;
    DragDropFuncs->FileList().clear();
    DragDropFuncs->FileList().append(QDir::toNativeSeparators(path));
    // A clipboard that refuses leaves its old contents; there is nothing to tell the user.
    DragDropFuncs->CopyToClipboard();
    return true;
}

void TFormMain::BtnCopyFileClick() { CopySelectedFile(); }

void TFormMain::Copy2Click() { CopySelectedFile(); }

bool TFormMain::PasteFiles() { return attachNamedFiles(ClipboardFileNames()); }

bool TFormMain::attachNamedFiles(const QStringList& names)
{
    if (names.isEmpty())
        return false;
    if (AddFiles(names) > 0)
        ShowFilesPanel();
    return true;
}

void TFormMain::BtnPasteFileClick() { PasteFiles(); }

void TFormMain::Paste2Click() { PasteFiles(); }

} // namespace zelmarin
