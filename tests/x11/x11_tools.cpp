// SPDX-License-Identifier: GPL-3.0-or-later
#include "x11_tools.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QWidget>

namespace zelmarin::testing {

// The process is polled with qWait every 20 ms rather than blocked on, so this program keeps
// handling events meanwhile. A tool that fails to start within 5 s yields nothing.
std::optional<QByteArray> runTool(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return std::nullopt;
    const QDeadlineTimer deadline(timeoutMs);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(20);
    // A tool still running at the deadline is killed and given up to 2 s to end, and its partial
    // output is dropped.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
        return std::nullopt;
    }
    // A crash or a nonzero exit code also yields nothing, so callers can tell a failed tool from
    // one that printed nothing.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// Without a target, xclip reads its default, the text. On failure a marker comes back that no
// expected content equals, so a QTRY_COMPARE keeps retrying instead of matching an empty result.
QByteArray clipboardFromOutside(const char* target)
{
    QStringList arguments{QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")};
    if (target)
        arguments << QStringLiteral("-t") << QLatin1String(target);
    return runTool(QStringLiteral("xclip"), arguments).value_or(QByteArray("<xclip failed>"));
}

// The text goes to xclip on standard input, which runTool cannot give. Closing the write channel
// ends that input, so xclip can take the selection.
void fillClipboardFromOutside(const QByteArray& text)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-i"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    xclip.waitForStarted(5000);
    xclip.write(text);
    xclip.closeWriteChannel();
    xclip.waitForFinished(5000);
}

// With no point given, the widget's own centre is mapped to the screen. For example, (50, 12) in a
// 100×25 button at global (200, 300) gives (250, 312).
bool clickFromOutside(QWidget* widget, std::optional<QPoint> at)
{
    const QPoint global = widget->mapToGlobal(at.value_or(widget->rect().center()));
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(global.x()),
                                               QString::number(global.y()), QStringLiteral("click"),
                                               QStringLiteral("1")})
        .has_value();
}

QString focusName()
{
    const QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QString();
}

bool keysFromOutside(const QStringList& xdotoolArguments)
{
    return runTool(QStringLiteral("xdotool"), xdotoolArguments).has_value();
}

DialogAnswer::DialogAnswer(const QString& text, std::function<void(QWidget* dialog)> look)
{
    // Polled every 100 ms because the dialog runs its own modal loop. The timer acts once, only
    // when a modal widget exists and is the active window, so the typed keys reach the dialog.
    // look() runs before any key, while the dialog is still open.
    connect(&m_timer, &QTimer::timeout, this, [this, text, look = std::move(look)] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (m_answered || !dialog || !dialog->isActiveWindow())
            return;
        m_answered = true;
        m_timer.stop();
        look(dialog);
        keysFromOutside({QStringLiteral("type"), text});
        keysFromOutside({QStringLiteral("key"), QStringLiteral("Return")});
    });
    m_timer.start(100);
}

bool encryptByKeysFromOutside(QPlainTextEdit* memo, const QString& password, const QString& text)
{
    // The short-circuit && makes each step wait for the previous one. Focus must really reach memo
    // after the two Tabs, and the whole text must show before Ctrl+Shift+E. The first false step
    // ends the sequence with false.
    return keysFromOutside({QStringLiteral("type"), password})
        && keysFromOutside({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Tab")})
        && QTest::qWaitFor([&] { return QApplication::focusWidget() == memo; }, 5000)
        && keysFromOutside({QStringLiteral("type"), text})
        && QTest::qWaitFor([&] { return memo->toPlainText() == text; }, 5000)
        && keysFromOutside({QStringLiteral("key"), QStringLiteral("ctrl+shift+e")})
        && QTest::qWaitFor([&] { return memo->toPlainText().contains(QStringLiteral(">>>>>>>>")); }, 15000);
}

} // namespace zelmarin::testing
