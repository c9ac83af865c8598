// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The desktop's own tools, run from a test on a real X server: the input and clipboard of
// another program, made by the X server rather than by Qt.
#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

class QPlainTextEdit;
class QWidget;

namespace zelmarin::testing {

// Runs a desktop tool to its end while this program's event loop goes on, so that a tool
// reading our clipboard is answered; nothing when it fails to start or to end in time.
std::optional<QByteArray> runTool(const QString& program, const QStringList& arguments, int timeoutMs = 10000);

// What another program reads from the clipboard (its text, or the given target).
QByteArray clipboardFromOutside(const char* target = nullptr);

// What another program last put on the clipboard, so that a copy that does nothing shows.
void fillClipboardFromOutside(const QByteArray& text);

// A click of the left button at a point of the widget (its middle by default), made by the
// X server as if by the user.
bool clickFromOutside(QWidget* widget, std::optional<QPoint> at = std::nullopt);

// The object name of the widget with the keyboard focus; empty while none has it (between a
// window's activation and its focus widget, for one).
QString focusName();

// Keys and typing through the X server, as xdotool's arguments ("key ctrl+a", "type text").
bool keysFromOutside(const QStringList& xdotoolArguments);

// The window's first steps by keys through the X server: the password (focus starts in its
// box), Tab Tab to the text area, the text, Ctrl+Shift+E. True once the text area shows the
// armor; a dialog the command opens is for the caller to answer meanwhile.
bool encryptByKeysFromOutside(QPlainTextEdit* memo, const QString& password, const QString& text);

// Answers the next modal dialog as the user would, while it runs its own loop: once it has the
// keyboard, look() sees it first, then the X server types the text into it and Return.
class DialogAnswer : public QObject {
public:
    DialogAnswer(const QString& text, std::function<void(QWidget* dialog)> look);
    bool answered() const { return m_answered; }

private:
    QTimer m_timer;
    bool m_answered = false;
};

} // namespace zelmarin::testing
