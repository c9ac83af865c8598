// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Icons.h"

#include <QFile>

#include <array>

namespace zelmarin::Icons {

#ifdef ZELMARIN_QT_SVG
QString path(const QString& name) { return QStringLiteral(":/icons/%1.svg").arg(name); }

QIcon fromPath(const QString& path) { return QIcon(path); }
#else
QString path(const QString& name) { return QStringLiteral(":/icons/%1.png").arg(name); }

QIcon fromPath(const QString& path)
{
    QIcon icon(path);
    // QIcon adds only the @Nx file of the primary screen's scale; a window on a second screen of
    // another scale needs the others too.
    const QLatin1String extension(".png");
    if (!path.endsWith(extension))
        return icon;
    const QString stem = path.chopped(extension.size());
    for (const char* suffix : {"@2x.png", "@3x.png"}) {
        const QString scaled = stem + QLatin1String(suffix);
        if (QFile::exists(scaled))
            icon.addFile(scaled);
    }
    return icon;
}
#endif

QIcon icon(const QString& name) { return fromPath(path(name)); }

QString toolbarPicture(int index)
{
    static constexpr std::array<const char*, kToolbarPictureCount> kNames = {
        "encrypt-window", "decrypt-window", "encrypt-clipboard", "decrypt-clipboard",
        "exit",           "help",           "encrypt-file",      "decrypt-file",
    };
    if (index < 0 || index >= kToolbarPictureCount)
        return {};
    return QString::fromLatin1(kNames[static_cast<std::size_t>(index)]);
}

} // namespace zelmarin::Icons
