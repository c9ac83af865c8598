// SPDX-License-Identifier: GPL-3.0-or-later
// On a real Wayland compositor (weston, shown in a window of an X server whose input its seat
// takes): the window starts, takes keys, and its clipboard commands exchange the armor with
// another program through the Wayland clipboard; the Confirm dialog names the window as its
// parent, so that a compositor shows it over the window (where it goes is the compositor's
// choice: weston's own shell places every window by its own rule, parent or not).
#include "fixture.h"
#include "x11_tools.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QToolButton>
#include <QWindow>

using namespace zelmarin;
using namespace zelmarin::testing;

namespace {

// The title each top-level window was given, and the parent each one was given, by the
// requests this program sent, as the compositor logged them ("xdg_toplevel@31.set_title(...)").
struct Toplevels {
    QHash<QString, QString> titles;  // object → title
    QHash<QString, QString> parents; // object → its parent's object
};

Toplevels toplevelRequests(const QByteArray& log)
{
    static const QRegularExpression request(
        QStringLiteral(R"re(rq (xdg_toplevel@\d+)\.(set_title|set_parent)\((?:"(.*)"|(xdg_toplevel@\d+)|nil)\))re"));
    Toplevels found;
    for (const QByteArray& line : log.split('\n')) {
        const QRegularExpressionMatch match = request.match(QString::fromUtf8(line));
        if (!match.hasMatch())
            continue;
        if (match.captured(2) == QLatin1String("set_title"))
            found.titles[match.captured(1)] = match.captured(3);
        else
            found.parents[match.captured(1)] = match.captured(4);
    }
    return found;
}

// A click in the middle of the window, where the compositor shows it (its scene graph says
// where each window's opaque part is), as the user gives it the keyboard back after using
// another program: the clipboard tools take the keyboard for a moment, and weston gives it
// back to no one.
bool clickFromOutside(const QString& title)
{
    const QString graph = QString::fromUtf8(runTool(QStringLiteral("weston-debug"), {QStringLiteral("scene-graph")}).value_or(QByteArray()));
    const qsizetype view = graph.indexOf(QStringLiteral("top-level window '%1'").arg(title));
    static const QRegularExpression opaque(QStringLiteral(R"re(\[opaque: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)\])re"));
    const QRegularExpressionMatch match = opaque.match(graph, std::max<qsizetype>(view, 0));
    if (view < 0 || !match.hasMatch())
        return false;
    const int x = (match.captured(1).toInt() + match.captured(3).toInt()) / 2;
    const int y = (match.captured(2).toInt() + match.captured(4).toInt()) / 2;
    return keysFromOutside({QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
}

QByteArray waylandClipboard()
{
    return runTool(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")}).value_or(QByteArray("<wl-paste failed>"));
}

bool fillWaylandClipboard(const QByteArray& text)
{
    // wl-copy leaves a process of its own behind to serve the text and returns once it is offered.
    QProcess copy;
    copy.start(QStringLiteral("wl-copy"), {});
    if (!copy.waitForStarted(5000))
        return false;
    copy.write(text);
    copy.closeWriteChannel();
    const QDeadlineTimer deadline(10000);
    while (copy.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(20);
    return copy.state() == QProcess::NotRunning && copy.exitCode() == 0;
}

} // namespace

class TestWayland : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland")); }

    void roundTripThroughTheWaylandClipboard()
    {
        AppFixture fx;
        std::unique_ptr<TFormMain> window = fx.makeWindow();
        control<QToolButton>(*window, "DoubleCheckBtn")->setChecked(true);
        auto* memo = control<QPlainTextEdit>(*window, "Memo1");
        // The compositor's log of every request, from before the window exists.
        QProcess protocol;
        protocol.start(QStringLiteral("weston-debug"), {QStringLiteral("proto")});
        QVERIFY(protocol.waitForStarted(5000));
        QByteArray requests;
        // The log begins a moment after the logger starts: a window shown and hidden again
        // until its title is in the log.
        const QDeadlineTimer logging(10000);
        while (!requests.contains("set_title(\"probe\")") && !logging.hasExpired()) {
            QWindow probe;
            probe.setTitle(QStringLiteral("probe"));
            probe.show();
            QTest::qWait(100);
            requests += protocol.readAllStandardOutput();
        }
        QVERIFY2(requests.contains("set_title(\"probe\")"), "the compositor logs none of our requests");
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), 10000);
        QTRY_COMPARE(focusName(), QStringLiteral("EPassWord"));

        QWindow* dialogParent = nullptr;
        const DialogAnswer answer(QStringLiteral("pw"),
                                  [&](QWidget* dialog) { dialogParent = dialog->windowHandle()->transientParent(); });

        QVERIFY(encryptByKeysFromOutside(memo, QStringLiteral("pw"), QStringLiteral("Meet at six.")));
        protocol.kill();
        protocol.waitForFinished(5000);
        QVERIFY(answer.answered());
        QCOMPARE(dialogParent, window->windowHandle());
        requests += protocol.readAllStandardOutput();
        const Toplevels toplevels = toplevelRequests(requests);
        const QString dialogObject = toplevels.titles.key(QStringLiteral("Confirm"));
        QVERIFY2(!dialogObject.isEmpty(), "the compositor saw no window titled Confirm");
        QCOMPARE(toplevels.titles.value(toplevels.parents.value(dialogObject)), window->windowTitle());
        QVERIFY(fx.dialogs().messages().isEmpty());
        const QString armor = memo->toPlainText();

        // Copied by keys, read by another program from the Wayland clipboard.
        QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), 5000);
        QVERIFY(keysFromOutside({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")}));
        QTRY_COMPARE_WITH_TIMEOUT(waylandClipboard(), armor.toUtf8(), 10000);

        // Put there by another program, decrypted by Decrypt from Clipboard.
        QVERIFY(clickFromOutside(window->windowTitle()));
        QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), 5000);
        QVERIFY(keysFromOutside({QStringLiteral("key"), QStringLiteral("ctrl+n")}));
        QTRY_COMPARE(memo->toPlainText(), QString());
        QVERIFY(fillWaylandClipboard(armor.toUtf8() + "\n-- \nsent from elsewhere"));
        QVERIFY(clickFromOutside(window->windowTitle()));
        QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), 5000);
        QVERIFY(keysFromOutside({QStringLiteral("key"), QStringLiteral("ctrl+shift+v")}));
        QTRY_COMPARE_WITH_TIMEOUT(memo->toPlainText(), QStringLiteral("Meet at six."), 10000);
        QVERIFY(fx.dialogs().messages().isEmpty());
    }
};

ZELMARIN_TEST_MAIN(TestWayland)
#include "test_wayland.moc"
