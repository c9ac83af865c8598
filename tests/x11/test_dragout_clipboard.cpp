// SPDX-License-Identifier: GPL-3.0-or-later
// On a real X server, with a real file manager in another process: an attachment dragged out
// of the window into a folder window arrives there, and afterwards the clipboard still works
// for copied text, Copy file and Encrypt to Clipboard, as another program reads it.
#include "fixture.h"
#include "x11_tools.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QToolButton>
#include <QUrl>

#include <optional>

using namespace zelmarin;
using namespace zelmarin::testing;

namespace {

QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;

void keepWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg)
        g_warnings << text;
    g_previousHandler(type, context, text);
}

} // namespace

class TestDragOutClipboard : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AppFixture> m_fx;
    std::unique_ptr<TFormMain> m_window;
    QProcess m_fileManager;

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        g_previousHandler = qInstallMessageHandler(keepWarnings);
    }

    void cleanup()
    {
        if (m_fileManager.state() != QProcess::NotRunning) {
            m_fileManager.terminate();
            if (!m_fileManager.waitForFinished(3000))
                m_fileManager.kill();
            m_fileManager.waitForFinished(2000);
        }
        m_window.reset();
        m_fx.reset();
    }

    void dragToFileManagerLeavesClipboardWorking_data()
    {
        // The pause between the pointer's moves: a quick hand, and one that rests over the folder
        // (the file manager asks for the data again at each move).
        // "at once": the button is let go on the first move over the folder, before the file
        // manager has said whether it takes the files.
        QTest::addColumn<QString>("pause");
        QTest::addColumn<bool>("releaseOnArrival");
        QTest::newRow("quick") << QStringLiteral("0.05") << false;
        QTest::newRow("resting") << QStringLiteral("0.6") << false;
        QTest::newRow("at once") << QStringLiteral("0.05") << true;
    }

    void dragToFileManagerLeavesClipboardWorking()
    {
        QFETCH(QString, pause);
        QFETCH(bool, releaseOnArrival);
        m_fx = std::make_unique<AppFixture>();
        m_window = m_fx->makeWindow();
        const QByteArray noteBytes("seventeen bytes!\n");
        QCOMPARE(m_window->AddFiles({m_fx->makeFile(QStringLiteral("note.txt"), noteBytes)}), 1);
        m_window->ShowFilesPanel();
        auto* memo = control<QPlainTextEdit>(*m_window, "Memo1");
        auto* list = control<QListWidget>(*m_window, "LVFiles");
        memo->setPlainText(QStringLiteral("words to copy"));
        control<QLineEdit>(*m_window, "EPassWord")->setText(QStringLiteral("pw"));
        m_window->move(10, 10);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

        // The file manager's window on the right half of the screen, showing an empty folder.
        const QString folder = m_fx->makeFolder(QStringLiteral("dropped"));
        m_fileManager.start(QStringLiteral("pcmanfm"), {folder});
        QVERIFY(m_fileManager.waitForStarted(5000));
        std::optional<QByteArray> found;
        const QDeadlineTimer appear(20000);
        while (!appear.hasExpired()) {
            found = runTool(QStringLiteral("xdotool"),
                            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                             QStringLiteral("pcmanfm")},
                            3000);
            if (found && !found->trimmed().isEmpty())
                break;
            QTest::qWait(200);
        }
        QVERIFY2(found && !found->trimmed().isEmpty(), "the file manager's window did not appear");
        const QString fmWindow = QString::fromLatin1(found->trimmed().split('\n').last());
        QVERIFY(runTool(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), QStringLiteral("--sync"), fmWindow,
                                                    QStringLiteral("600"), QStringLiteral("500")}));
        QVERIFY(runTool(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QStringLiteral("--sync"), fmWindow,
                                                    QStringLiteral("660"), QStringLiteral("100")}));
        QTest::qWait(500);

        // Press on the attachment's icon, move, and let go over the folder's view.
        const QPoint from = list->viewport()->mapToGlobal(list->visualItemRect(list->item(0)).center());
        const QPoint to(660 + 300, 100 + 280);
        const auto xy = [](QPoint p) { return QStringList{QString::number(p.x()), QString::number(p.y())}; };
        QStringList drag{QStringLiteral("mousemove")};
        drag << xy(from) << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mousedown")
             << QStringLiteral("1") << QStringLiteral("sleep") << QStringLiteral("0.3");
        for (const QPoint& at : {from + QPoint(6, 6), from + QPoint(40, 20)})
            drag << QStringLiteral("mousemove") << xy(at) << QStringLiteral("sleep") << pause;
        if (releaseOnArrival) {
            drag << QStringLiteral("mousemove") << xy(to);
        } else {
            for (const QPoint& at : {to, to + QPoint(5, 5), to + QPoint(8, 3)})
                drag << QStringLiteral("mousemove") << xy(at) << QStringLiteral("sleep") << pause;
            drag << QStringLiteral("sleep") << QStringLiteral("0.3");
        }
        drag << QStringLiteral("mouseup") << QStringLiteral("1");
        QVERIFY(runTool(QStringLiteral("xdotool"), drag, 20000));
        const QString arrived = QDir(folder).filePath(QStringLiteral("note.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(arrived), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(readAll(arrived), noteBytes, 5000);
        // The drop is over for both sides before the clipboard is tried.
        QTest::qWait(500);
        g_warnings.clear();

        // Every step below is the user's own click or key, through the X server: Qt dates its
        // claim to the clipboard by the last input it saw.
        // Copy of selected text.
        fillClipboardFromOutside("from another program");
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("from another program"));
        QVERIFY(clickFromOutside(memo->viewport()));
        QVERIFY(runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")}));
        QTRY_COMPARE(memo->textCursor().selectedText(), QStringLiteral("words to copy"));
        QVERIFY(clickFromOutside(control<QToolButton>(*m_window, "SpeedButton1")));
        QTRY_COMPARE(clipboardFromOutside(), QByteArray("words to copy"));

        // Copy file: the attachment is offered as a file that another program can paste.
        fillClipboardFromOutside("from another program");
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("from another program"));
        QVERIFY(clickFromOutside(list->viewport(), list->visualItemRect(list->item(0)).center()));
        QTRY_VERIFY(list->item(0)->isSelected());
        QVERIFY(clickFromOutside(control<QToolButton>(*m_window, "BtnCopyFile")));
        QTRY_VERIFY(clipboardFromOutside("text/uri-list").contains("/note.txt"));
        const QByteArray uris = clipboardFromOutside("text/uri-list");
        const QString offered = QUrl::fromEncoded(uris.trimmed().split('\n').first().trimmed()).toLocalFile();
        QCOMPARE(readAll(offered), noteBytes);

        // Encrypt to Clipboard of the attachment: no complaint, and the armor is there.
        fillClipboardFromOutside("from another program");
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("from another program"));
        QVERIFY(clickFromOutside(control<QToolButton>(*m_window, "ToolButton18")));
        QTRY_VERIFY(clipboardFromOutside().contains(">>>>>>>>"));
        QCOMPARE(m_fx->dialogs().messages().size(), 0);
        const QByteArray armored = clipboardFromOutside();
        QVERIFY2(armored.contains("<<<<<<<<"), armored.left(200).constData());
        // And it carries the attachment: decrypting it gives the file back.
        QVERIFY(clickFromOutside(control<QToolButton>(*m_window, "ToolButton20")));
        QTRY_COMPARE(m_window->attachmentCount(), 1);
        QCOMPARE(readAll(m_window->attachment(0)->StoredFile), noteBytes);

        for (const QString& warning : std::as_const(g_warnings))
            QVERIFY2(!warning.contains(QLatin1String("selection owner")), qPrintable(warning));
    }
};

ZELMARIN_TEST_MAIN(TestDragOutClipboard)
#include "test_dragout_clipboard.moc"
