#include "app/Icons.h"

#include <array>

namespace zelmarin::Icons {

QString path(const QString& name) { return QStringLiteral(":/icons/%1.svg").arg(name); }

QIcon icon(const QString& name) { return QIcon(path(name)); }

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
