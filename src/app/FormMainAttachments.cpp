// SPDX-License-Identifier: GPL-3.0-or-later
// The attachment list, the records behind its rows and the private working folder.
//
// Layout of a working folder (mode 0700):
//   owner                  which run made the folder, so that a later run can remove it
//                          once this one has ended without cleaning up
//   bloXXXX.tmp            stored copy of one attachment, or a scratch file
//   bloXXXX/<FileName>     named copy of the attachment stored as bloXXXX.tmp
// Every named copy lives in a folder of its own, named after its stored copy, so an
// attachment's name can never meet a stored copy, a scratch file or another attachment of
// the same name, while the named copy still carries exactly the attachment's name (shortened
// only when the file system takes no name that long).
//
// The working folder lies in the per-user runtime folder when there is one (in memory, never
// on disk) and in the system's temporary folder otherwise, inside a private folder of this
// user's there when others may write to it (WorkFiles::tempParent). The runtime folder is
// small: an attachment that does not fit there goes to a second working folder on disk.
#include "app/FormMain.h"

#include "app/CommandGuard.h"
#include "app/WorkFiles.h"
#include "crypto/container.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMimeDatabase>
#include <QSet>
#include <QSplitter>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace zelmarin {

namespace {

constexpr int kFileAttachItemType = QListWidgetItem::UserType + 1;
constexpr int kFilesPanelHeight = 83;
constexpr quint64 kKilo = 1024;
// What the in-memory folder keeps free for the rest of the session (it is shared, and small).
constexpr quint64 kKeepFree = quint64(16) << 20;
const QString kAttachingOne = QStringLiteral("Attaching %1...");
const QString kEmptying = QStringLiteral("Removing the attachments...");
const QString kAttachingMany = QStringLiteral("Attaching %1 files...");
const QString kTooLargeToAttach = QStringLiteral("Not attached: %1. A message holds at most 2 GiB in all, and with "
                                                 "this it would hold more; no copy of Zelmarin could open it.");

// Whether `bytes` fit in the folder's file system twice (the stored copy and, later, its named
// copy) with room to spare. A file system that cannot tell is tried.
bool hasRoomFor(const QString& folder, quint64 bytes)
{
    const std::optional<quint64> free = WorkFiles::freeSpace(folder);
    if (!free)
        return true;
    const quint64 twice = bytes > (std::numeric_limits<quint64>::max() - kKeepFree) / 2
        ? std::numeric_limits<quint64>::max()
        : 2 * bytes + kKeepFree;
    return *free >= twice;
}

// The name as it can be created in `folder`: FitFileName to the folder's longest name.
QString fittedName(const QString& folder, const QString& name)
{
    std::size_t maxBytes = kMaxFileNameBytes;
#if defined(Q_OS_UNIX) && defined(_PC_NAME_MAX)
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    if (limit > 0)
        maxBytes = std::size_t(limit);
#else
    Q_UNUSED(folder);
#endif
    const QByteArray utf8 = name.toUtf8();
    return QString::fromStdString(FitFileName(std::string_view(utf8.constData(), std::size_t(utf8.size())), maxBytes));
}

// A row of the attachment list; it owns its record.
class TFileAttachItem : public QListWidgetItem {
public:
    TFileAttachItem(const QIcon& icon, TFileAttach attach)
        : QListWidgetItem(icon, attach.FileName, nullptr, kFileAttachItemType)
        , record(std::move(attach))
    {
    }

    TFileAttach record;
};

} // namespace

QString TFormMain::NewWorkFile(quint64 bytes) { return WorkFiles::createUniqueFile(workDirFor(bytes)); }

QString TFormMain::workDirFor(quint64 bytes)
{
    if (FWorkDir.isEmpty()) {
        QString problem;
        FWorkDir = WorkFiles::createPreferredWorkDir(&problem);
        if (FWorkDir.isEmpty()) {
            QString text = QStringLiteral("Unable to create working directory!");
            if (!problem.isEmpty())
                text += QLatin1Char('\n') + problem;
            Dialogs::message(this, text);
            // Closed once the command has unwound; the close finds no folder to clean.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
            throw CommandAborted();
        }
    }
    if (!canSpill() || hasRoomFor(FWorkDir, bytes))
        return FWorkDir;
    const QString spill = spillDir();
    return spill.isEmpty() ? FWorkDir : spill;
}

bool TFormMain::canSpill() const
{
    if (FWorkDir.isEmpty())
        return false;
    const QString runtime = WorkFiles::runtimeParent();
    return !runtime.isEmpty() && QFileInfo(FWorkDir).absolutePath() == runtime
        && runtime != QDir::cleanPath(QDir::tempPath());
}

QString TFormMain::spillDir()
{
    if (m_spillDir.isEmpty()) {
        const QString parent = WorkFiles::tempParent();
        if (!parent.isEmpty())
            m_spillDir = WorkFiles::createWorkDir(parent);
    }
    return m_spillDir;
}

QString TFormMain::storeNewFile(quint64 bytes, const std::function<bool(const QString&)>& fill)
{
    QString dir = workDirFor(bytes);
    for (;;) {
        const QString stored = WorkFiles::createUniqueFile(dir);
        if (!stored.isEmpty() && fill(stored))
            return stored;
        if (!stored.isEmpty())
            WorkFiles::removeFile(stored);
        // The in-memory folder filled up after all: the file goes to disk rather than be lost.
        if (!canSpill() || dir == m_spillDir || spillDir().isEmpty())
            return {};
        dir = m_spillDir;
    }
}

int TFormMain::AddFiles(const QStringList& paths)
{
    struct Copy {
        QString path;
        QFileInfo source;
        QString dir;     // where the stored copy goes
        quint64 size;
        QString stored;  // made on the work's thread; empty when it could not be made
    };
    std::vector<Copy> copies;
    quint64 total = 0;
    // Summed once for the whole call: re-reading every row after each file made adding
    // thousands of files cost the square of their number.
    quint64 messageBytes = attachmentsMessageBytes();
    QSet<QString> taken;
    for (const QString& name : std::as_const(FFileNames))
        taken.insert(name.toCaseFolded());
    QStringList refused;
    for (const QString& path : paths) {
        const QFileInfo source(path);
        const QString name = source.fileName();
        // Only regular files: a folder, a missing path or a device or pipe (which could be
        // read forever) is passed over, as is a second file of a name already attached.
        if (name.isEmpty() || !source.isFile() || taken.contains(name.toCaseFolded()))
            continue;
        const quint64 size = quint64(std::max<qint64>(source.size(), 0));
        // Refused now, before it is copied: no copy of the program could unpack the message.
        const quint64 record = FileRecordSize(wireNameBytes(name), size);
        if (messageBytes + record > kMaxMessageBytes) {
            refused << name;
            continue;
        }
        messageBytes += record;
        taken.insert(name.toCaseFolded());
        copies.push_back({path, source, workDirFor(size), size, QString()});
        total += size;
    }
    if (!refused.isEmpty())
        Dialogs::message(this, kTooLargeToAttach.arg(refused.join(QStringLiteral(", "))));
    if (copies.empty())
        return 0;

    // The copies are made on a thread of their own, so the window answers meanwhile.
    const QString what = copies.size() == 1 ? kAttachingOne.arg(copies.front().source.fileName())
                                            : kAttachingMany.arg(copies.size());
    const auto removeCopies = [&copies] {
        for (const Copy& copy : copies)
            if (!copy.stored.isEmpty())
                WorkFiles::removeFile(copy.stored);
    };
    try {
        const BackgroundWork::Outcome outcome = runWork(what, total, [&copies](BackgroundWork& work) {
            for (Copy& copy : copies) {
                work.throwIfCancelled();
                copy.stored = WorkFiles::createUniqueFile(copy.dir);
                if (!copy.stored.isEmpty()
                    && !WorkFiles::copyOverFile(copy.path, copy.stored, [&work](qint64 bytes) { work.advance(quint64(bytes)); }))
                    copy.stored.clear();
            }
        });
        // Cancelled: no part of any file stays, and the list is as it was.
        if (outcome == BackgroundWork::Outcome::Cancelled) {
            removeCopies();
            return 0;
        }
    } catch (...) {
        removeCopies();
        throw;
    }

    int count = 0;
    for (Copy& copy : copies) {
        // The in-memory folder filled up after all: the file goes to disk rather than be lost.
        if (copy.stored.isEmpty())
            copy.stored = storeNewFile(copy.size, [&copy](const QString& file) { return WorkFiles::copyOverFile(copy.path, file); });
        if (copy.stored.isEmpty())
            continue;
        const QString name = copy.source.fileName();
        QIcon icon = FSysImages.icon(copy.source);
        if (icon.isNull())
            icon = iconForName(name);
        LVFiles->addItem(new TFileAttachItem(icon, TFileAttach{copy.stored, name}));
        FFileNames.append(name);
        ++count;
    }
    if (count > 0)
        UpdateFilesStatus();
    return count;
}

void TFormMain::AttachBytes(const QString& name, QByteArrayView bytes, bool updateStatus)
{
    // Half the bytes must not pass for the attachment: without them the row has no stored
    // copy and the file commands leave it alone.
    const QString stored = storeNewFile(quint64(bytes.size()), [bytes](const QString& path) {
        QFile file(path);
        const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly)
            && file.write(bytes.data(), bytes.size()) == bytes.size() && file.flush();
        file.close();
        return written && file.error() == QFileDevice::NoError;
    });
    attachStored(name, stored);
    if (updateStatus)
        UpdateFilesStatus();
}

void TFormMain::attachStored(const QString& name, const QString& stored)
{
    // A name from a message may try to reach outside the working folder.
    TFileAttach attach{stored, WorkFiles::safeFileName(name)};
    const QIcon icon = iconForName(attach.FileName);
    FFileNames.append(attach.FileName);
    LVFiles->addItem(new TFileAttachItem(icon, std::move(attach)));
}

QString TFormMain::NamedCopyPath(const QListWidgetItem* row)
{
    const TFileAttach* attach = FileAttachOf(row);
    if (!attach || attach->StoredFile.isEmpty() || !QFileInfo::exists(attach->StoredFile))
        return {};
    const QString path = makeNamedCopy(*attach);
    if (!path.isEmpty() || !canSpill() || QFileInfo(attach->StoredFile).absolutePath() == m_spillDir)
        return path;
    // No room beside the stored copy (the in-memory folder is small): the attachment moves to
    // the working folder on disk and its named copy is made there.
    auto* item = static_cast<TFileAttachItem*>(LVFiles->item(LVFiles->row(row)));
    if (!item || spillDir().isEmpty())
        return {};
    const QString moved = WorkFiles::createUniqueFile(m_spillDir);
    if (moved.isEmpty() || !WorkFiles::copyOverFile(item->record.StoredFile, moved))
        return {};
    LVFilesDeletion(item);
    item->record.StoredFile = moved;
    return makeNamedCopy(item->record);
}

QString TFormMain::makeNamedCopy(const TFileAttach& attach) const
{
    const QString folder = namedCopyFolder(attach);
    // A name longer than the file system takes is shortened for the copy alone; the row and
    // the message keep the whole name.
    const QString path = QDir(folder).filePath(fittedName(QFileInfo(attach.StoredFile).absolutePath(), attach.FileName));
    // The named copy may have been dragged away (moved) or deleted; then it is made again.
    if (QFileInfo::exists(path))
        return path;
    if (!WorkFiles::ensurePrivateDir(folder) || !WorkFiles::copyToNewFile(attach.StoredFile, path))
        return {};
    return path;
}

QString TFormMain::namedCopyFolder(const TFileAttach& attach)
{
    const QFileInfo stored(attach.StoredFile);
    return stored.dir().filePath(stored.completeBaseName());
}

void TFormMain::deleteStoredCopy(const TFileAttach& attach)
{
    if (attach.StoredFile.isEmpty())
        return;
    // The named copy's folder belongs to this row alone, with whatever a program that had
    // the file open may have left beside it.
    const QString folder = namedCopyFolder(attach);
    if (QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink())
        QDir(folder).removeRecursively();
    WorkFiles::removeFile(attach.StoredFile);
}

void TFormMain::LVFilesDeletion(const QListWidgetItem* row)
{
    if (const TFileAttach* attach = FileAttachOf(row))
        deleteStoredCopy(*attach);
}

void TFormMain::removeRow(QListWidgetItem* row)
{
    if (const TFileAttach* attach = FileAttachOf(row)) {
        const auto it = std::find_if(FFileNames.cbegin(), FFileNames.cend(), [attach](const QString& name) {
            return name.compare(attach->FileName, Qt::CaseInsensitive) == 0;
        });
        if (it != FFileNames.cend())
            FFileNames.removeAt(it - FFileNames.cbegin());
    }
    LVFilesDeletion(row);
    // The list hands the row over; it goes with its record.
    std::unique_ptr<QListWidgetItem> taken(LVFiles->takeItem(LVFiles->row(row)));
}

void TFormMain::Clear1Click()
{
    const QList<QListWidgetItem*> selected = LVFiles->selectedItems();
    if (selected.isEmpty())
        return;
    removeRow(selected.first());
    UpdateFilesStatus();
    if (LVFiles->count() == 0)
        ShowFilesPanel();
}

void TFormMain::Clear2Click()
{
    if (LVFiles->count() == 0)
        return;
    // All rows at once: one by one, each removal would shift the rest of the list and the
    // names, which for thousands of rows costs more than deleting their files.
    std::vector<TFileAttach> gone;
    gone.reserve(std::size_t(LVFiles->count()));
    for (int row = 0; row < LVFiles->count(); ++row)
        if (const TFileAttach* attach = FileAttachOf(LVFiles->item(row)))
            gone.push_back(*attach);
    FFileNames.clear();
    LVFiles->clear();
    UpdateFilesStatus();
    ShowFilesPanel();
    const auto deleteAll = [&gone](BackgroundWork* work) {
        for (const TFileAttach& attach : gone) {
            deleteStoredCopy(attach);
            if (work)
                work->advance(1);
        }
    };
    if (m_work) {
        deleteAll(nullptr);
        return;
    }
    // Thousands of files take seconds to delete on a busy disk: the list is empty at once and
    // the files go on a thread of their own. What a cancel leaves in the private working
    // folder goes when the window closes, with the folder.
    runWork(kEmptying, gone.size(), [&deleteAll](BackgroundWork& work) { deleteAll(&work); });
}

void TFormMain::UpdateFilesStatus()
{
    if (LVFiles->count() == 0) {
        m_summaryPanel->setText(QStringLiteral("0 Files"));
        return;
    }
    const quint64 total = TotalFilesSize();
    const quint64 kilo = total / kKilo;
    // From the whole kilobytes, not the bytes: 1535 KB and 1023 bytes read 1.50 MB.
    const double mega = static_cast<double>(kilo) / kKilo;
    QString text;
    if (kilo == 0 && total > 0) {
        text = QStringLiteral("%1 Bytes").arg(total);
    } else if (mega >= 1.0) {
        // Two decimals with the user's decimal separator, and no digit grouping.
        text = QString::number(mega, 'f', 2).replace(QLatin1Char('.'), QLocale().decimalPoint())
            + QStringLiteral(" MB");
    } else {
        text = QStringLiteral("%1 KB").arg(kilo);
    }
    m_summaryPanel->setText(text);
}

void TFormMain::ShowFilesPanel()
{
    const bool show = LVFiles->count() > 0;
    if (show == !PFiles->isHidden())
        return;
    PFiles->setVisible(show);
    SplitFiles->setVisible(show);
    if (show) {
        const int rest = m_workArea->height() - kFilesPanelHeight - m_workArea->handleWidth();
        m_workArea->setSizes({std::max(rest, PFiles->minimumHeight()), kFilesPanelHeight});
    }
}

quint64 TFormMain::TotalFilesSize() const
{
    quint64 total = 0;
    for (int row = 0; row < LVFiles->count(); ++row) {
        const TFileAttach* attach = FileAttachOf(LVFiles->item(row));
        const qint64 size = attach ? StoredFileSize(attach->StoredFile) : -1;
        if (size > 0)
            total += static_cast<quint64>(size);
    }
    return total;
}

qint64 TFormMain::StoredFileSize(const QString& path) { return WorkFiles::fileSize(path); }

void TFormMain::CleanWorkDir()
{
    // Both folders are emptied even when the first cannot be removed.
    int firstError = 0;
    for (QString* dir : {&m_spillDir, &FWorkDir}) {
        if (dir->isEmpty())
            continue;
        int error = 0;
        if (WorkFiles::removeWorkDir(*dir, &error))
            dir->clear();
        else if (firstError == 0)
            firstError = error != 0 ? error : -1;
    }
    if (firstError != 0)
        throw CommandError(QStringLiteral("I/O error %1").arg(firstError));
}

void TFormMain::SpeedButton5Click()
{
    const QStringList files = Dialogs::openFiles(this, OpenDialog2);
    if (!files.isEmpty() && AddFiles(files) > 0)
        ShowFilesPanel();
}

int TFormMain::attachmentCount() const { return LVFiles->count(); }

const TFileAttach* TFormMain::attachment(int row) const { return FileAttachOf(LVFiles->item(row)); }

const TFileAttach* TFormMain::FileAttachOf(const QListWidgetItem* row)
{
    if (!row || row->type() != kFileAttachItemType)
        return nullptr;
    return &static_cast<const TFileAttachItem*>(row)->record;
}

QIcon TFormMain::iconForName(const QString& name) const
{
    // By the name alone: the bytes lie under a generated name that says nothing of their kind.
    // Without an icon theme, one of the program's own icons by kind of file.
    return TFileKindIcons::forName(name);
}

} // namespace zelmarin
