// SPDX-License-Identifier: GPL-3.0-or-later
// The attachment list and the records behind its rows; where their bytes are kept is
// AttachmentStore's.
#include "app/FormMain.h"

#include "app/WorkFiles.h"
#include "crypto/container.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMimeDatabase>
#include <QSet>
#include <QSplitter>

#include <algorithm>
#include <memory>

namespace zelmarin {

namespace {

constexpr int kFileAttachItemType = QListWidgetItem::UserType + 1;
constexpr int kFilesPanelHeight = 83;
constexpr quint64 kKilo = 1024;
const QString kAttachingOne = QStringLiteral("Attaching %1...");
const QString kEmptying = QStringLiteral("Removing the attachments...");
const QString kAttachingMany = QStringLiteral("Attaching %1 files...");
const QString kTooLargeToAttach = QStringLiteral("Not attached: %1. A message holds at most 2 GiB in all, and with "
                                                 "this it would hold more; no copy of Zelmarin could open it.");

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

QString TFormMain::NewWorkFile(quint64 bytes) { return m_attachmentStore.newFile(bytes); }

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
        copies.push_back({path, source, m_attachmentStore.workDirFor(size), size, QString()});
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
            copy.stored = m_attachmentStore.storeNewFile(copy.size, [&copy](const QString& file) { return WorkFiles::copyOverFile(copy.path, file); });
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
    const QString stored = m_attachmentStore.storeBytes(bytes);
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
    if (!FileAttachOf(row))
        return {};
    // The list hands out its rows as they are; the store may move the row's stored copy.
    auto* item = static_cast<TFileAttachItem*>(LVFiles->item(LVFiles->row(row)));
    return item ? m_attachmentStore.namedCopy(item->record) : QString();
}

void TFormMain::LVFilesDeletion(const QListWidgetItem* row)
{
    if (const TFileAttach* attach = FileAttachOf(row))
        AttachmentStore::deleteStoredCopy(*attach);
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
            AttachmentStore::deleteStoredCopy(attach);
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

void TFormMain::CleanWorkDir() { m_attachmentStore.clean(); }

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
