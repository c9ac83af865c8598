// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/ClipboardFileNames.h"

#include "components/FileListBlock.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace zelmarin {

namespace {

// Keeps, in their original order, only the URLs that are local files with a non-empty path. All
// others are dropped without notice.
QStringList localFiles(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(url.toLocalFile());
    }
    return paths;
}

// The first line names the operation and each later line is a URL. Lines are trimmed, so a
// trailing carriage return or a blank last line adds nothing.
QStringList gnomeCopiedFiles(const QByteArray& data)
{
    QList<QByteArray> lines = data.split('\n');
    if (lines.isEmpty())
        return {};
    lines.removeFirst();  // "copy" or "cut"
    QList<QUrl> urls;
    for (const QByteArray& line : lines) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            urls.append(QUrl::fromEncoded(trimmed));
    }
    return localFiles(urls);
}

} // namespace

// Tries the URL list, then the GNOME list, then the file-list block. The first one that yields
// paths is returned; one with no local paths falls through to the next.
QStringList fileNamesFromMimeData(const QMimeData* mime)
{
    if (mime == nullptr)
        return {};
    if (mime->hasUrls()) {
        const QStringList paths = localFiles(mime->urls());
        if (!paths.isEmpty())
            return paths;
    }
    const QString gnome = QString::fromLatin1(kGnomeCopiedFilesMimeType);
    if (mime->hasFormat(gnome)) {
        const QStringList paths = gnomeCopiedFiles(mime->data(gnome));
        if (!paths.isEmpty())
            return paths;
    }
    const QString hdrop = QString::fromLatin1(kHDropMimeType);
    if (mime->hasFormat(hdrop)) {
        // Whatever list parseFileListBlock yields is returned as it is, even when it is empty.
        if (const auto paths = parseFileListBlock(mime->data(hdrop)))
            return *paths;
    }
    return {};
}

QStringList ClipboardFileNames()
{
    // Without a QGuiApplication there is no clipboard to ask, so the result is empty.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    return fileNamesFromMimeData(QGuiApplication::clipboard()->mimeData());
}

} // namespace zelmarin
