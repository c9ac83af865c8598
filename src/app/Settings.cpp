#include "app/Settings.h"

#include <QSettings>
#include <QVariant>

#include <memory>

namespace zelmarin::ConfirmPasswordSetting {

namespace {

const QString kValueName = QStringLiteral("ConfirmPassword");

std::unique_ptr<QSettings> openStore()
{
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorval\\Zelmarin"),
                                       QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quorval"),
                                       QStringLiteral("Zelmarin"));
#endif
}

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
        const auto settings = openStore();
        const QVariant value = settings->value(kValueName);
        bool isNumber = false;
        const qlonglong number = value.toLongLong(&isNumber);
        if (!value.isValid() || !isNumber) {
            store(*settings, false);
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
        const auto settings = openStore();
        return store(*settings, confirm);
    } catch (...) {
        return false;
    }
}

} // namespace zelmarin::ConfirmPasswordSetting
