// SPDX-License-Identifier: GPL-3.0-or-later
// On a real X server with a real window manager: the round trip by keyboard alone, with the
// Confirm dialog that the password check really opens. Keys are typed by the X server; when
// the dialog closes the window manager gives the window back its focus and the keys that
// follow reach the text area. The dialog asks the window manager to offer neither minimise nor
// maximise (openbox keeps minimise on every dialog whatever it is asked: it ignores those
// hints by design; it must still offer neither maximise nor full screen).
#include "fixture.h"
#include "x11_tools.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QToolButton>

using namespace zelmarin;
using namespace zelmarin::testing;

class TestDialogsX : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void roundTripByKeyboardThroughTheConfirmDialog()
    {
        AppFixture fx;
        std::unique_ptr<TFormMain> window = fx.makeWindow();
        control<QToolButton>(*window, "DoubleCheckBtn")->setChecked(true);
        auto* memo = control<QPlainTextEdit>(*window, "Memo1");
        window->move(10, 10);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), 10000);
        QTRY_COMPARE(focusName(), QStringLiteral("EPassWord"));

        // While the dialog runs its own loop, this timer answers it as the user would, after
        // asking the window manager what it lets the user do with it.
        QByteArray allowedActions;
        QByteArray motifHints;
        QString dialogName;
        const DialogAnswer answer(QStringLiteral("pw"), [&](QWidget* dialog) {
            dialogName = dialog->objectName();
            const QString id = QString::number(dialog->winId());
            // The window manager sets what it allows once it manages the window.
            const QDeadlineTimer managed(5000);
            while (!managed.hasExpired()) {
                allowedActions = runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), id,
                                                                   QStringLiteral("_NET_WM_ALLOWED_ACTIONS")})
                                     .value_or(QByteArray());
                if (allowedActions.contains("_NET_WM_ACTION_CLOSE"))
                    break;
                QTest::qWait(100);
            }
            motifHints = runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("-notype"),
                                                            QStringLiteral("32c"), QStringLiteral("_MOTIF_WM_HINTS")})
                             .value_or(QByteArray());
        });

        QVERIFY(encryptByKeysFromOutside(memo, QStringLiteral("pw"), QStringLiteral("Meet at six.")));
        QVERIFY(answer.answered());
        QCOMPARE(dialogName, QStringLiteral("CheckPwdForm"));
        QVERIFY2(allowedActions.contains("_NET_WM_ACTION_CLOSE"), allowedActions.constData());
        for (const char* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                                   "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_ACTION_RESIZE"})
            QVERIFY2(!allowedActions.contains(action), allowedActions.constData());
        // The Motif hints: flags, functions, decorations. The functions count, and name neither
        // all of them, nor minimise, maximise or close.
        const QList<QByteArray> fields = motifHints.mid(motifHints.indexOf('=') + 1).trimmed().split(',');
        QVERIFY2(fields.size() >= 3, motifHints.constData());
        bool ok = false;
        const uint flags = fields[0].trimmed().toUInt(&ok, 0);
        QVERIFY2(ok && (flags & 1), motifHints.constData());
        const uint functions = fields[1].trimmed().toUInt(&ok, 0);
        constexpr uint kAll = 1, kMinimize = 1 << 3, kMaximize = 1 << 4, kClose = 1 << 5;
        QVERIFY2(ok && (functions & (kAll | kMinimize | kMaximize | kClose)) == 0, motifHints.constData());
        QVERIFY(fx.dialogs().messages().isEmpty());

        // No click: the window manager has given the focus back and the text area takes the keys.
        QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), 5000);
        fillClipboardFromOutside("from another program");
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("from another program"));
        QVERIFY(keysFromOutside({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")}));
        QTRY_COMPARE(clipboardFromOutside(), memo->toPlainText().toUtf8());

        QVERIFY(keysFromOutside({QStringLiteral("key"), QStringLiteral("ctrl+n")}));
        QTRY_COMPARE(memo->toPlainText(), QString());
        QVERIFY(keysFromOutside({QStringLiteral("key"), QStringLiteral("ctrl+shift+v")}));
        QTRY_COMPARE(memo->toPlainText(), QStringLiteral("Meet at six."));
        QCOMPARE(QApplication::focusWidget(), memo);
    }
};

ZELMARIN_TEST_MAIN(TestDialogsX)
#include "test_dialogs_x.moc"
