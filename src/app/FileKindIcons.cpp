// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FileKindIcons.h"

#include "app/Icons.h"

#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>

namespace zelmarin {

namespace {

bool isArchive(const QMimeType& mime)
{
    static const QStringList kArchives = {
        QStringLiteral("application/zip"),         QStringLiteral("application/x-tar"),
        QStringLiteral("application/gzip"),        QStringLiteral("application/x-bzip2"),
        QStringLiteral("application/x-xz"),        QStringLiteral("application/zstd"),
        QStringLiteral("application/x-7z-compressed"), QStringLiteral("application/vnd.rar"),
        QStringLiteral("application/x-rar"),       QStringLiteral("application/x-compressed-tar"),
        QStringLiteral("application/x-lzma"),      QStringLiteral("application/x-archive"),
        QStringLiteral("application/x-cpio"),      QStringLiteral("application/x-iso9660-image"),
    };
    for (const QString& name : kArchives) {
        if (mime.inherits(name))
            return true;
    }
    return false;
}

} // namespace

TFileKindIcons::Kind TFileKindIcons::kindOf(const QString& name)
{
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (mime.name().startsWith(QLatin1String("image/")))
        return Kind::Image;
    if (isArchive(mime))
        return Kind::Archive;
    // Plain text and everything written as text: source code, HTML, CSV, mail.
    if (!mime.isDefault() && mime.inherits(QStringLiteral("text/plain")))
        return Kind::Text;
    return Kind::Other;
}

QIcon TFileKindIcons::kindIcon(Kind kind)
{
    switch (kind) {
    case Kind::Text: return Icons::icon(QStringLiteral("file-text"));
    case Kind::Image: return Icons::icon(QStringLiteral("file-image"));
    case Kind::Archive: return Icons::icon(QStringLiteral("file-archive"));
    case Kind::Other: break;
    }
    return Icons::icon(QStringLiteral("file-other"));
}

QIcon TFileKindIcons::forName(const QString& name)
{
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // Once per kind of file: without a full icon theme every look-up searches the disk in
    // vain, and thousands of attachments took most of a minute.
    static QHash<QString, QIcon> byType;
    const QString key = QIcon::themeName() + QLatin1Char('/') + mime.name();
    const auto known = byType.constFind(key);
    if (known != byType.cend())
        return *known;
    QIcon icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(mime.genericIconName());
    if (icon.isNull())
        icon = kindIcon(kindOf(name));
    byType.insert(key, icon);
    return icon;
}

QIcon TFileKindIcons::icon(const QFileInfo& info) const
{
    // The bytes lie under a generated name, so the name alone tells the kind.
    return info.isDir() ? QFileIconProvider::icon(info) : forName(info.fileName());
}

} // namespace zelmarin
