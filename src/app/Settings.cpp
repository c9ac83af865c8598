// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Settings.h"

#include <QSettings>
#include <QSize>
#include <QVariant>

#include <memory>

namespace zelmarin {

namespace {

#ifdef Q_OS_WIN
const QString kKeyPath = QStringLiteral("SOFTWARE\\Quorval\\Zelmarin");

QString& userKey()
{
    static QString key;
    return key;
}

QString& machineKey()
{
    static QString key;
    return key;
}

std::unique_ptr<QSettings> openStore(QSettings::Scope scope)
{
    const QString& chosen = scope == QSettings::UserScope ? userKey() : machineKey();
    const QString hive = scope == QSettings::UserScope ? QStringLiteral("HKEY_CURRENT_USER\\")
                                                       : QStringLiteral("HKEY_LOCAL_MACHINE\\");
    return std::make_unique<QSettings>(chosen.isEmpty() ? hive + kKeyPath : chosen, QSettings::NativeFormat);
}
#else
std::unique_ptr<QSettings> openStore(QSettings::Scope scope)
{
    auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, scope, QStringLiteral("Quorval"),
                                                QStringLiteral("Zelmarin"));
    // The machine-wide value is looked up on its own, after the user's.
    settings->setFallbacksEnabled(false);
    return settings;
}
#endif

} // namespace

namespace ConfirmPasswordSetting {

namespace {

const QString kValueName = QStringLiteral("ConfirmPassword");

bool store(QSettings& settings, bool confirm)
{
    // An int is written as REG_DWORD by the registry backend.
    settings.setValue(kValueName, confirm ? 1 : 0);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace

bool read()
{
    try {
        const auto user = openStore(QSettings::UserScope);
        QVariant value = user->value(kValueName);
        if (!value.isValid())
            value = openStore(QSettings::SystemScope)->value(kValueName);
        bool isNumber = false;
        const qlonglong number = value.toLongLong(&isNumber);
        if (!value.isValid() || !isNumber) {
            store(*user, false);
            return false;
        }
        return (number & 0xFF) != 0;
    } catch (...) {
        return false;
    }
}

bool write(bool confirm)
{
    try {
        const auto user = openStore(QSettings::UserScope);
        return store(*user, confirm);
    } catch (...) {
        return false;
    }
}

void setRegistryKeys(const QString& user, const QString& machine)
{
#ifdef Q_OS_WIN
    userKey() = user;
    machineKey() = machine;
#else
    Q_UNUSED(user);
    Q_UNUSED(machine);
#endif
}

} // namespace ConfirmPasswordSetting

namespace GuideSizeSetting {

namespace {

const QString kWidthName = QStringLiteral("HelpWidth");
const QString kHeightName = QStringLiteral("HelpHeight");

} // namespace

QSize read()
{
    try {
        const auto user = openStore(QSettings::UserScope);
        bool wide = false;
        bool high = false;
        const QSize size(user->value(kWidthName).toInt(&wide), user->value(kHeightName).toInt(&high));
        return wide && high && size.width() > 0 && size.height() > 0 ? size : QSize();
    } catch (...) {
        return {};
    }
}

bool write(const QSize& size)
{
    try {
        const auto user = openStore(QSettings::UserScope);
        // Two integers, as the registry keeps them (REG_DWORD), rather than a serialised size.
        user->setValue(kWidthName, size.width());
        user->setValue(kHeightName, size.height());
        user->sync();
        return user->status() == QSettings::NoError;
    } catch (...) {
        return false;
    }
}

} // namespace GuideSizeSetting

} // namespace zelmarin
