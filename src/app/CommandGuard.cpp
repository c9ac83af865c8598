// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandGuard.h"

#include "components/Dialogs.h"

#include <QWidget>

namespace zelmarin {

CommandError::CommandError(const QString& text)
    : std::runtime_error(text.toStdString())
{
}

QString CommandError::text() const { return QString::fromStdString(what()); }

void reportError(QWidget* parent, const QString& text) noexcept
{
    try {
        Dialogs::errorReport(parent, text);
    } catch (...) {
        // Nothing is left to tell the user with; the program goes on.
    }
}

void reportCurrentException(QWidget* parent) noexcept
{
    try {
        try {
            throw;
        } catch (const CommandAborted&) {
        } catch (const std::bad_alloc&) {
            reportError(parent, QStringLiteral("Out of memory"));
        } catch (const std::exception& e) {
            reportError(parent, QString::fromUtf8(e.what()));
        } catch (...) {
            reportError(parent, QStringLiteral("Unknown error"));
        }
    } catch (...) {
        // Even the text could not be made; the program goes on.
    }
}

bool runGuarded(QWidget* parent, const std::function<void()>& command) noexcept
{
    try {
        command();
        return true;
    } catch (...) {
        reportCurrentException(parent);
        return false;
    }
}

} // namespace zelmarin
