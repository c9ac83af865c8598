// The attachment list, the records behind its rows and the private working folder.
//
// Layout of the working folder (in the system's temporary folder, mode 0700):
//   bloXXXX.tmp            stored copy of one attachment, or a scratch file
//   bloXXXX/<FileName>     named copy of the attachment stored as bloXXXX.tmp
// Every named copy lives in a folder of its own, named after its stored copy, so an
// attachment's name can never meet a stored copy, a scratch file or another attachment of
// the same name, while the named copy still carries exactly the attachment's name.
#include "app/FormMain.h"

#include "app/CommandGuard.h"
#include "app/WorkFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMimeDatabase>
#include <QSplitter>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

namespace zelmarin {

namespace {

constexpr int kFileAttachItemType = QListWidgetItem::UserType + 1;
constexpr int kFilesPanelHeight = 83;
constexpr quint64 kKilo = 1024;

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

QString TFormMain::NewWorkFile()
{
    if (FWorkDir.isEmpty()) {
        FWorkDir = WorkFiles::createUniqueDir(QDir::tempPath());
        if (FWorkDir.isEmpty()) {
            Dialogs::message(this, QStringLiteral("Unable to create working directory!"));
            // Closed once the command has unwound; the close finds no folder to clean.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
            throw CommandAborted();
        }
    }
    return WorkFiles::createUniqueFile(FWorkDir);
}

int TFormMain::AddFiles(const QStringList& paths)
{
    int count = 0;
    for (const QString& path : paths) {
        const QFileInfo source(path);
        const QString name = source.fileName();
        // Only regular files: a folder, a missing path or a device or pipe (which could be
        // read forever) is passed over, as is a second file of a name already attached.
        if (name.isEmpty() || !source.isFile() || FFileNames.contains(name, Qt::CaseInsensitive))
            continue;
        const QString stored = NewWorkFile();
        if (stored.isEmpty() || !WorkFiles::copyOverFile(path, stored))
            continue;
        QIcon icon = FSysImages.icon(source);
        if (icon.isNull())
            icon = iconForName(name);
        LVFiles->addItem(new TFileAttachItem(icon, TFileAttach{stored, name}));
        FFileNames.append(name);
        ++count;
        UpdateFilesStatus();
    }
    return count;
}

void TFormMain::AttachBytes(const QString& name, QByteArrayView bytes, bool updateStatus)
{
    // A name from a message may try to reach outside the working folder.
    TFileAttach attach{QString(), WorkFiles::safeFileName(name)};
    const QString stored = NewWorkFile();
    if (!stored.isEmpty()) {
        QFile file(stored);
        bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly)
            && file.write(bytes.data(), bytes.size()) == bytes.size() && file.flush();
        file.close();
        written = written && file.error() == QFileDevice::NoError;
        // Half the bytes must not pass for the attachment: without them the row has no
        // stored copy and the file commands leave it alone.
        if (written)
            attach.StoredFile = stored;
        else
            WorkFiles::removeFile(stored);
    }
    const QIcon icon = iconForName(attach.FileName);
    FFileNames.append(attach.FileName);
    LVFiles->addItem(new TFileAttachItem(icon, std::move(attach)));
    if (updateStatus)
        UpdateFilesStatus();
}

QString TFormMain::NamedCopyPath(const QListWidgetItem* row)
{
    const TFileAttach* attach = FileAttachOf(row);
    if (!attach || attach->StoredFile.isEmpty() || !QFileInfo::exists(attach->StoredFile))
        return {};
    const QString folder = namedCopyFolder(*attach);
    const QString path = QDir(folder).filePath(attach->FileName);
    // The named copy may have been dragged away (moved) or deleted; then it is made again.
    if (QFileInfo::exists(path))
        return path;
    if (!WorkFiles::ensurePrivateDir(folder) || !WorkFiles::copyToNewFile(attach->StoredFile, path))
        return {};
    return path;
}

QString TFormMain::namedCopyFolder(const TFileAttach& attach) const
{
    const QFileInfo stored(attach.StoredFile);
    return stored.dir().filePath(stored.completeBaseName());
}

void TFormMain::LVFilesDeletion(const QListWidgetItem* row)
{
    const TFileAttach* attach = FileAttachOf(row);
    if (!attach || attach->StoredFile.isEmpty())
        return;
    // The named copy's folder belongs to this row alone, with whatever a program that had
    // the file open may have left beside it.
    const QString folder = namedCopyFolder(*attach);
    if (QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink())
        QDir(folder).removeRecursively();
    WorkFiles::removeFile(attach->StoredFile);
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
    while (LVFiles->count() > 0)
        removeRow(LVFiles->item(0));
    UpdateFilesStatus();
    ShowFilesPanel();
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
    if (FWorkDir.isEmpty())
        return;
    const QFileInfoList entries =
        QDir(FWorkDir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            WorkFiles::removeFile(entry.filePath());
    }
    std::error_code error;
    std::filesystem::remove(std::filesystem::path(FWorkDir.toStdU16String()), error);
    if (error)
        throw CommandError(QStringLiteral("I/O error %1").arg(error.value()));
    FWorkDir.clear();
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
