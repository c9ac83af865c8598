// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FileMessages.h"

#include <QDir>

namespace zelmarin {

QString cannotReadFile(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot read the file \"%1\": %2").arg(QDir::toNativeSeparators(path), reason);
}

QString cannotWriteFile(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot write the file \"%1\": %2").arg(QDir::toNativeSeparators(path), reason);
}

QString cannotCreateFileIn(const QString& folder)
{
    return QStringLiteral("Cannot create a file in the working folder \"%1\"").arg(QDir::toNativeSeparators(folder));
}

QString cannotReadAttachment(const QString& name, const QString& reason)
{
    return QStringLiteral("Cannot read the attachment \"%1\": %2").arg(name, reason);
}

} // namespace zelmarin
