// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AttachmentStore.h"

#include "app/CommandGuard.h"
#include "app/WorkFiles.h"
#include "crypto/container.h"
#include "stream/FilePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>
#include <optional>
#include <string_view>
#include <utility>

namespace zelmarin {

namespace {

// What the in-memory folder keeps free for the rest of the session (it is shared, and small).
constexpr quint64 kKeepFree = quint64(16) << 20;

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

// The name as it can be created in `folder`: the rule zelmarin-cli writes attachments by.
QString fittedName(const QString& folder, const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    return QString::fromStdString(FitFileName(std::string_view(utf8.constData(), std::size_t(utf8.size())),
                                              longestFileName(WorkFiles::fsPath(folder))));
}

} // namespace

AttachmentStore::AttachmentStore(FolderRefused folderRefused)
    : m_folderRefused(std::move(folderRefused))
{
}

AttachmentStore::~AttachmentStore()
{
    try {
        clean();
    } catch (...) {
    }
}

QString AttachmentStore::workDirFor(quint64 bytes)
{
    if (FWorkDir.isEmpty()) {
        QString problem;
        FWorkDir = WorkFiles::createPreferredWorkDir(&problem);
        if (FWorkDir.isEmpty()) {
            QString text = QStringLiteral("Unable to create working directory!");
            if (!problem.isEmpty())
                text += QLatin1Char('\n') + problem;
            if (m_folderRefused)
                m_folderRefused(text);
            throw CommandAborted();
        }
    }
    if (!canSpill() || hasRoomFor(FWorkDir, bytes))
        return FWorkDir;
    const QString spill = spillDir();
    return spill.isEmpty() ? FWorkDir : spill;
}

QString AttachmentStore::newFile(quint64 bytes) { return WorkFiles::createUniqueFile(workDirFor(bytes)); }

bool AttachmentStore::canSpill() const
{
    if (FWorkDir.isEmpty())
        return false;
    const QString runtime = WorkFiles::runtimeParent();
    return !runtime.isEmpty() && QFileInfo(FWorkDir).absolutePath() == runtime
        && runtime != QDir::cleanPath(QDir::tempPath());
}

QString AttachmentStore::spillDir()
{
    if (m_spillDir.isEmpty()) {
        const QString parent = WorkFiles::tempParent();
        if (!parent.isEmpty())
            m_spillDir = WorkFiles::createWorkDir(parent);
    }
    return m_spillDir;
}

QString AttachmentStore::storeNewFile(quint64 bytes, const std::function<bool(const QString&)>& fill)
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

QString AttachmentStore::storeBytes(QByteArrayView bytes)
{
    return storeNewFile(quint64(bytes.size()), [bytes](const QString& path) {
        QFile file(path);
        const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly)
            && file.write(bytes.data(), bytes.size()) == bytes.size() && file.flush();
        file.close();
        return written && file.error() == QFileDevice::NoError;
    });
}

QString AttachmentStore::namedCopy(TFileAttach& attach)
{
    if (attach.StoredFile.isEmpty() || !QFileInfo::exists(attach.StoredFile))
        return {};
    const QString path = makeNamedCopy(attach);
    if (!path.isEmpty() || !canSpill() || QFileInfo(attach.StoredFile).absolutePath() == m_spillDir)
        return path;
    // No room beside the stored copy (the in-memory folder is small): the attachment moves to
    // the working folder on disk and its named copy is made there.
    if (spillDir().isEmpty())
        return {};
    const QString moved = WorkFiles::createUniqueFile(m_spillDir);
    if (moved.isEmpty() || !WorkFiles::copyOverFile(attach.StoredFile, moved))
        return {};
    deleteStoredCopy(attach);
    attach.StoredFile = moved;
    return makeNamedCopy(attach);
}

QString AttachmentStore::makeNamedCopy(const TFileAttach& attach)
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

QString AttachmentStore::namedCopyFolder(const TFileAttach& attach)
{
    const QFileInfo stored(attach.StoredFile);
    return stored.dir().filePath(stored.completeBaseName());
}

void AttachmentStore::deleteStoredCopy(const TFileAttach& attach)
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

void AttachmentStore::clean()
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

} // namespace zelmarin
