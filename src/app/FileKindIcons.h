// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFileIconProvider>
#include <QIcon>
#include <QString>

namespace zelmarin {

// Icons for attachments: the desktop's icon for the file's type where its icon theme has one,
// else one of the program's own by kind of file, so that a desktop without an icon theme
// still tells a picture from a text or an archive.
class TFileKindIcons : public QFileIconProvider {
public:
    enum class Kind { Text, Image, Archive, Other };

    // The kind, by the file name's extension alone.
    static Kind kindOf(const QString& name);
    // The program's own icon of that kind.
    static QIcon kindIcon(Kind kind);
    // The theme's icon for the name's type, else kindIcon(kindOf(name)).
    static QIcon forName(const QString& name);

    QIcon icon(const QFileInfo& info) const override;
    using QFileIconProvider::icon;
};

} // namespace zelmarin
