// The window without a mouse and without sight: keyboard shortcuts for the commands, buttons
// that Tab reaches, what a screen reader is told about each control, and password boxes that
// show stars.
#include "fixture.h"

#include "app/CheckPwdForm.h"
#include "app/CommandKeys.h"
#include "app/FHelp.h"
#include "app/PrintDialog.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaEnum>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QToolButton>

using namespace zelmarin;
using namespace zelmarin::testing;

namespace {

struct Described {
    const char* name;
    QString accessibleName;
};

// Every icon-only button, with what a screen reader calls it.
const QList<Described> kButtons = {
    {"Button1", QStringLiteral("Encrypt Window")},
    {"Button2", QStringLiteral("Decrypt Window")},
    {"ToolButton18", QStringLiteral("Encrypt to Clipboard")},
    {"ToolButton20", QStringLiteral("Decrypt from Clipboard")},
    {"ToolButton2", QStringLiteral("Encrypt to File")},
    {"ToolButton3", QStringLiteral("Decrypt File")},
    {"ToolButton1", QStringLiteral("Help")},
    {"DoubleCheckBtn", QStringLiteral("Confirm passwords")},
    {"BtnNew", QStringLiteral("Clear")},
    {"OpenBtn", QStringLiteral("Open")},
    {"SaveBtn", QStringLiteral("Save")},
    {"PrintBtn", QStringLiteral("Print")},
    {"SpeedButton2", QStringLiteral("Cut")},
    {"SpeedButton1", QStringLiteral("Copy")},
    {"SpeedButton3", QStringLiteral("Paste")},
    {"SpeedButton4", QStringLiteral("Undo")},
    {"SelAllBtn", QStringLiteral("Select All")},
    {"SpeedButton5", QStringLiteral("Attach Files")},
    {"SpeedButton8", QStringLiteral("Clear All Files")},
    {"BtnCopyFile", QStringLiteral("Copy File")},
    {"BtnPasteFile", QStringLiteral("Paste Files")},
};

QString accessibleText(QObject* object, QAccessible::Text which)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(which) : QStringLiteral("<no interface>");
}

// Every key that the desktop binds to editing text here, in the text area or a line edit.
QList<QKeySequence> editingKeys()
{
    QList<QKeySequence> keys;
    const QMetaEnum standard = QMetaEnum::fromType<QKeySequence::StandardKey>();
    for (int i = 0; i < standard.keyCount(); ++i) {
        const auto which = QKeySequence::StandardKey(standard.value(i));
        // These name commands, not edits; the window's own commands may take them.
        switch (which) {
        case QKeySequence::New:
        case QKeySequence::Open:
        case QKeySequence::Save:
        case QKeySequence::SaveAs:
        case QKeySequence::Print:
        case QKeySequence::HelpContents:
        case QKeySequence::WhatsThis:
            continue;
        default: keys << QKeySequence::keyBindings(which);
        }
    }
    // The line editing keys of X11 desktops, whatever platform the test runs on.
    for (const char* key : {"Ctrl+A", "Ctrl+C", "Ctrl+V", "Ctrl+X", "Ctrl+Z", "Ctrl+Y", "Ctrl+Shift+Z", "Ctrl+D",
                            "Ctrl+E", "Ctrl+K", "Ctrl+U", "Ctrl+H", "Ctrl+Shift+A", "Ctrl+Ins", "Shift+Ins", "Shift+Del"})
        keys << QKeySequence(QString::fromLatin1(key));
    return keys;
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AppFixture> m_fx;
    std::unique_ptr<TFormMain> m_window;

    QPlainTextEdit* memo() const { return control<QPlainTextEdit>(*m_window, "Memo1"); }
    QStringList fileDialogTitles() const
    {
        QStringList titles;
        for (const auto& asked : m_fx->dialogs().fileDialogs())
            titles << asked.request.title;
        return titles;
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<AppFixture>();
        m_window = m_fx->makeWindow();
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        memo()->setFocus();
    }
    void cleanup()
    {
        PrintDialog::setRunner({});
        m_window.reset();
        m_fx.reset();
    }

    void buttonsTellScreenReadersTheirCommand()
    {
        QSet<QString> described;
        for (const Described& expected : kButtons) {
            auto* button = control<QToolButton>(*m_window, expected.name);
            QVERIFY2(button, expected.name);
            QCOMPARE(accessibleText(button, QAccessible::Name), expected.accessibleName);
            QVERIFY(!button->toolTip().isEmpty());
            QCOMPARE(accessibleText(button, QAccessible::Description), button->toolTip());
            described << QString::fromLatin1(expected.name);
        }
        // No button of the window is left out of the table above.
        for (const QToolButton* button : m_window->findChildren<QToolButton*>())
            QVERIFY2(described.contains(button->objectName()), qPrintable(button->objectName()));

        for (const char* name : {"Memo1", "LVFiles"}) {
            auto* widget = control<QWidget>(*m_window, name);
            QVERIFY(!accessibleText(widget, QAccessible::Name).isEmpty());
            QVERIFY(!accessibleText(widget, QAccessible::Description).isEmpty());
        }
        QCOMPARE(accessibleText(control<QWidget>(*m_window, "LVFiles"), QAccessible::Name), QStringLiteral("Attachments"));
    }

    void tabReachesButtonsButClicksLeaveTheFocus()
    {
        auto* encrypt = control<QToolButton>(*m_window, "Button1");
        QVERIFY(encrypt->focusPolicy() & Qt::TabFocus);
        QVERIFY(!(encrypt->focusPolicy() & Qt::ClickFocus));
        QTest::mouseClick(encrypt, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), memo());
    }

    void shortcutsRunTheirCommands()
    {
        // Each key is pressed with the focus in the text area, where the user types.
        control<QLineEdit>(*m_window, "EPassWord")->setText(QStringLiteral("pw"));
        memo()->setPlainText(QStringLiteral("hello"));

        QTest::keySequence(memo(), Keys::encryptWindow());
        QTRY_VERIFY(memo()->toPlainText().contains(QStringLiteral(">>>>>>>>")));
        QTest::keySequence(memo(), Keys::decryptWindow());
        QTRY_COMPARE(memo()->toPlainText(), QStringLiteral("hello"));

        QTest::keySequence(memo(), Keys::encryptToClipboard());
        QTRY_VERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral(">>>>>>>>")));
        QTRY_VERIFY(memo()->toPlainText().isEmpty());
        QTest::keySequence(memo(), Keys::decryptFromClipboard());
        QTRY_COMPARE(memo()->toPlainText(), QStringLiteral("hello"));

        // The commands that ask for a file show which dialog they asked for.
        const QList<std::pair<QKeySequence, QString>> fileCommands = {
            {Keys::encryptToFile(), QStringLiteral("Save Encrypted File")},
            {Keys::decryptFile(), QStringLiteral("Open Encrypted File")},
            {Keys::attachFiles(), QStringLiteral("Open Attachment")},
            {Keys::openText(), QStringLiteral("Open Text File")},
            {Keys::saveText(), QStringLiteral("Save Text File")},
        };
        for (const auto& [keys, title] : fileCommands) {
            m_fx->dialogs().clearRecords();
            QTest::keySequence(memo(), keys);
            QTRY_COMPARE(fileDialogTitles(), QStringList{title});
        }

        bool printAsked = false;
        PrintDialog::setRunner([&printAsked](QWidget*, QPrinter&) { return printAsked = true, false; });
        QTest::keySequence(memo(), Keys::printText());
        QTRY_VERIFY(printAsked);

        QTest::keySequence(memo(), Keys::clearText());
        QTRY_VERIFY(memo()->toPlainText().isEmpty());

        auto* help = m_window->findChild<TFHelp*>();
        QVERIFY(help && !help->isVisible());
        QTest::keySequence(memo(), Keys::help());
        QTRY_VERIFY(help->isVisible());
        help->hide();
    }

    void shortcutsLeaveTheTextAreasKeysAlone()
    {
        const QList<QKeySequence> taken = editingKeys();
        QSet<QString> seen;
        for (const QToolButton* button : m_window->findChildren<QToolButton*>()) {
            const QKeySequence keys = button->shortcut();
            if (keys.isEmpty())
                continue;
            QVERIFY2(!taken.contains(keys), qPrintable(keys.toString()));
            QVERIFY2(!seen.contains(keys.toString()), qPrintable(keys.toString()));
            seen << keys.toString();
        }
        // The six commands, attaching, help and the four text file commands, each in the guide.
        QCOMPARE(seen.size(), 12);
        QFile guide(QStringLiteral(":/help/zelmarin.html"));
        QVERIFY(guide.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(guide.readAll());
        for (const QString& keys : std::as_const(seen))
            QVERIFY2(text.contains(QStringLiteral("<b>%1</b>").arg(keys)), qPrintable(keys));

        // Ctrl+C in the text area still copies the selection, and nothing else runs.
        memo()->setPlainText(QStringLiteral("plain words"));
        memo()->selectAll();
        QTest::keySequence(memo(), QKeySequence(QKeySequence::Copy));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("plain words"));
        QCOMPARE(memo()->toPlainText(), QStringLiteral("plain words"));
        QVERIFY(m_fx->dialogs().messages().isEmpty());
    }

    void attachmentListTakesTheDesktopKeys()
    {
        const QString first = m_fx->makeFile(QStringLiteral("in/first.txt"), QByteArray("one"));
        const QString second = m_fx->makeFile(QStringLiteral("in/second.txt"), QByteArray("two"));
        QCOMPARE(m_window->AddFiles({first, second}), 2);
        m_window->ShowFilesPanel();
        auto* list = control<QListWidget>(*m_window, "LVFiles");
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentRow(1);

        // Ctrl+C puts the selected file on the clipboard, as Copy file does.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keySequence(list, QKeySequence::Copy);
        const QList<QUrl> urls = QGuiApplication::clipboard()->mimeData()->urls();
        QCOMPARE(urls.size(), 1);
        QCOMPARE(QFileInfo(urls.first().toLocalFile()).fileName(), QStringLiteral("second.txt"));

        // Enter opens it with the desktop's program, Delete takes it off the list.
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(m_fx->dialogs().openedUrls().size(), 1);
        QCOMPARE(QFileInfo(m_fx->dialogs().openedUrls().first().toLocalFile()).fileName(),
                 QStringLiteral("second.txt"));
        QTest::keySequence(list, QKeySequence::Delete);
        QCOMPARE(m_window->attachmentCount(), 1);
        QCOMPARE(m_window->attachment(0)->FileName, QStringLiteral("first.txt"));

        // Ctrl+V attaches the files the clipboard names.
        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(second)});
        QGuiApplication::clipboard()->setMimeData(mime);
        QTest::keySequence(list, QKeySequence::Paste);
        QCOMPARE(m_window->attachmentCount(), 2);
        // The text area never got any of these keys.
        QVERIFY(memo()->toPlainText().isEmpty());
    }

    void passwordBoxesShowStars()
    {
        auto* password = control<QLineEdit>(*m_window, "EPassWord");
        QTest::keyClicks(password, QStringLiteral("s3cret"));
        password->insert(QStringLiteral("\u00e9"));
        QCOMPARE(password->text(), QStringLiteral("s3cret\u00e9"));
        QCOMPARE(password->displayText(), QStringLiteral("*******"));

        TCheckPwdForm form;
        auto* confirm = form.findChild<QLineEdit*>(QStringLiteral("EConfirmPwd"));
        QTest::keyClicks(confirm, QStringLiteral("abc"));
        QCOMPARE(confirm->displayText(), QStringLiteral("***"));
    }
};

ZELMARIN_TEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
