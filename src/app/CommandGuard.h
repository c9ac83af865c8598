// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <stdexcept>

class QWidget;

namespace zelmarin {

// An error a command raises for the general error report; the text is shown as it is.
class CommandError : public std::runtime_error {
public:
    explicit CommandError(const QString& text);
    QString text() const;
};

// Ends a command whose failure the user has already been told about; nothing more is shown.
class CommandAborted : public std::exception {
public:
    const char* what() const noexcept override { return "command aborted"; }
};

// The general error report: a message box titled "Zelmarin" with the error icon and the text.
// Never throws.
void reportError(QWidget* parent, const QString& text) noexcept;

// Reports the exception currently being handled (call from a catch block). Never throws.
void reportCurrentException(QWidget* parent) noexcept;

// Runs a command so that no exception can reach Qt's event loop: an error ends the command and
// is shown by the general error report, then the program goes on. Returns whether the command
// ran to its end.
bool runGuarded(QWidget* parent, const std::function<void()>& command) noexcept;

// Connects a signal to a command run through runGuarded, with `context` as receiver and as the
// parent of any error report.
template <typename Sender, typename Signal, typename Command>
QMetaObject::Connection connectCommand(const Sender* sender, Signal signal, QWidget* context, Command command)
{
    return QObject::connect(sender, signal, context, [context, command] { runGuarded(context, command); });
}

} // namespace zelmarin
