// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QListWidget>
#include <QMetaEnum>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

using namespace zelmarin;
using namespace zelmarin::testing;

namespace {

// Pairs a button's object name with the accessible name a screen reader should announce for it.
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
    {"GeneratePwdBtn", QStringLiteral("Generate Passphrase")},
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
    // Without an accessibility interface the placeholder text is returned. A comparison then fails
    // and shows a readable value.
    return face ? face->text(which) : QStringLiteral("<no interface>");
}

// Every key that the desktop binds to editing text here, in the text area or a line edit.
QList<QKeySequence> editingKeys()
{
    QList<QKeySequence> keys;
    // Walks every StandardKey enumerator through QMetaEnum and collects all of this platform's
    // bindings for each. A key with no binding adds nothing, and one with several adds them all.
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

// init gives each test a shown, active window with the focus in the text area. cleanup restores
// the print dialog runner, stops the typing timer and destroys the window before the fixture.
class TestKeyboard : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AppFixture> m_fx;
    std::unique_ptr<TFormMain> m_window;
    // Polls every 10 ms for a modal dialog to type into; it is armed by typeIntoNextDialog.
    QTimer m_typist;

    QPlainTextEdit* memo() const { return control<QPlainTextEdit>(*m_window, "Memo1"); }
    QLineEdit* password() const { return control<QLineEdit>(*m_window, "EPassWord"); }
    QListWidget* list() const { return control<QListWidget>(*m_window, "LVFiles"); }
    // Gives an empty string when no widget has the focus, so comparisons fail instead of
    // dereferencing null.
    QString focused() const { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); }

    // Presses keys where the focus is, as a user does, and waits for the button they press.
    void pressFor(const char* button, const QKeySequence& keys) const
    {
        // The spy is attached before the keys are sent. QTRY waits for exactly one click, so a
        // shortcut that reaches no button, or fires twice, fails.
        QSignalSpy clicked(control<QToolButton>(*m_window, button), &QToolButton::clicked);
        QTest::keySequence(QApplication::focusWidget(), keys);
        QTRY_COMPARE(clicked.size(), 1);
    }

    // Types into the next modal dialog once it has the keyboard, then presses Enter, as a user
    // does; a dialog the keys leave open is closed so that the test fails instead of waiting.
    void typeIntoNextDialog(const QString& text)
    {
        // Drops the previous call's handler, so only the latest text is typed.
        m_typist.disconnect();
        connect(&m_typist, &QTimer::timeout, this, [this, text] {
            QWidget* dialog = QApplication::activeModalWidget();
            QWidget* focus = QApplication::focusWidget();
            // Until a modal dialog exists and owns the focus widget, the handler returns and the
            // timer keeps firing.
            if (!dialog || !focus || focus->window() != dialog)
                return;
            // The timer stops before typing, so the handler runs once. focusAfterEachCommand later
            // relies on an inactive timer as proof that the dialog appeared.
            m_typist.stop();
            QTest::keyClicks(focus, text);
            // The focus widget is read again because typing may have moved the focus.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            if (dialog->isVisible())
                dialog->hide();
        });
        m_typist.start(10);
    }

    void attachFile(const QString& name, const QByteArray& bytes) const
    {
        // The file is made under "in/". The next line shows the files panel so that the list can
        // take the focus.
        QCOMPARE(m_window->AddFiles({m_fx->makeFile(QStringLiteral("in/") + name, bytes)}), 1);
        m_window->ShowFilesPanel();
    }

    // Puts files on the clipboard as a file manager copies them: as addresses, and as text
    // when one is given.
    static void copyFiles(const QStringList& paths, const QString& text)
    {
        // The clipboard takes ownership of the QMimeData given to setMimeData, so it is not
        // deleted here.
        auto* mime = new QMimeData;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        mime->setUrls(urls);
        // A null text leaves the text format off entirely, as a file manager copying without a
        // text form does.
        if (!text.isNull())
            mime->setText(text);
        QGuiApplication::clipboard()->setMimeData(mime);
    }
    // Lists the titles of the file dialogs the fixture has recorded, in the order they were asked
    // for.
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
        // Keys sent before the window is active could go astray, so the test waits until it is
        // active before putting the focus in the text area.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        memo()->setFocus();
    }
    void cleanup()
    {
        // An empty runner replaces any fake print dialog a test installed.
        PrintDialog::setRunner({});
        m_typist.stop();
        m_window.reset();
        m_fx.reset();
    }

    void buttonsTellScreenReadersTheirCommand()
    {
        QSet<QString> described;
        // Each table entry must exist, carry its accessible name, and use its tooltip as its
        // accessible description.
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
        // The button can be reached by Tab but not focused by clicking. A mouse click therefore
        // leaves the focus in the text area, where init put it.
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

        // Encrypted text contains a run of '>' that plain "hello" does not, so the marker shows
        // that encryption ran. Decrypting must restore the exact text.
        QTest::keySequence(memo(), Keys::encryptWindow());
        QTRY_VERIFY(memo()->toPlainText().contains(QStringLiteral(">>>>>>>>")));
        QTest::keySequence(memo(), Keys::decryptWindow());
        QTRY_COMPARE(memo()->toPlainText(), QStringLiteral("hello"));

        QTest::keySequence(memo(), Keys::encryptToClipboard());
        QTRY_VERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral(">>>>>>>>")));
        // Encrypting to the clipboard also empties the text area, so the decrypt that follows
        // visibly refills it.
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
            // Records are cleared on each pass, so the list must hold only this command's dialog
            // title.
            m_fx->dialogs().clearRecords();
            QTest::keySequence(memo(), keys);
            QTRY_COMPARE(fileDialogTitles(), QStringList{title});
        }

        bool printAsked = false;
        // Replaces the print dialog with a lambda that only records the call and returns false.
        PrintDialog::setRunner([&printAsked](QWidget*, QPrinter&) { return printAsked = true, false; });
        QTest::keySequence(memo(), Keys::printText());
        QTRY_VERIFY(printAsked);

        QTest::keySequence(memo(), Keys::clearText());
        QTRY_VERIFY(memo()->toPlainText().isEmpty());

        // The help window already exists as a hidden child. The shortcut must show it, and the
        // test hides it again afterwards.
        auto* help = m_window->findChild<TFHelp*>();
        QVERIFY(help && !help->isVisible());
        QTest::keySequence(memo(), Keys::help());
        QTRY_VERIFY(help->isVisible());
        help->hide();
    }

    void windowStartsInThePasswordBox()
    {
        // The window is made again because init moved the focus to the text area. A fresh window
        // shows where the focus lands on first show.
        m_window = m_fx->makeWindow();
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QCOMPARE(focused(), QStringLiteral("EPassWord"));
    }

    void focusAfterEachCommand_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("after");
        const struct {
            const char* button;
            const char* before;
            const char* afterKey;
            const char* afterMouse;
        } rows[] = {
            // The result is in the text area: the keyboard goes there, unless the mouse ran the
            // command while the user was elsewhere.
            {"Button1", "Memo1", "Memo1", "Memo1"},
            {"Button1", "EPassWord", "Memo1", "EPassWord"},
            {"Button1", "LVFiles", "Memo1", "Memo1"},
            {"Button2", "Memo1", "Memo1", "Memo1"},
            {"Button2", "EPassWord", "Memo1", "EPassWord"},
            // Elsewhere it stays where it was, or where the user goes on when that is gone.
            {"ToolButton18", "Memo1", "Memo1", "Memo1"},
            {"ToolButton18", "EPassWord", "EPassWord", "EPassWord"},
            {"ToolButton18", "LVFiles", "Memo1", "Memo1"},
            {"ToolButton20", "Memo1", "Memo1", "Memo1"},
            {"ToolButton20", "EPassWord", "EPassWord", "EPassWord"},
            {"ToolButton2", "Memo1", "Memo1", "Memo1"},
            {"ToolButton3", "Memo1", "Memo1", "Memo1"},
            {"ToolButton3", "LVFiles", "LVFiles", "LVFiles"},
        };
        // Each table entry becomes four rows: by key and by mouse, each with and without
        // confirmation. Key and mouse differ only for Button1 and Button2 started from the
        // password box.
        for (const auto& row : rows) {
            for (const bool confirm : {false, true}) {
                const char* how = confirm ? ", password confirmed" : "";
                QTest::addRow("%s from %s by key%s", row.button, row.before, how)
                    << row.button << row.before << true << confirm << row.afterKey;
                QTest::addRow("%s from %s by mouse%s", row.button, row.before, how)
                    << row.button << row.before << false << confirm << row.afterMouse;
            }
        }
    }

    void focusAfterEachCommand()
    {
        QFETCH(QString, button);
        QFETCH(QString, before);
        QFETCH(bool, byKey);
        QFETCH(bool, confirm);
        QFETCH(QString, after);
        const QString zlm = m_fx->sourcePath(QStringLiteral("message.zlm"));
        password()->setText(QStringLiteral("pw"));
        memo()->setPlainText(QStringLiteral("hello"));
        attachFile(QStringLiteral("a.txt"), "one");
        control<QToolButton>(*m_window, "DoubleCheckBtn")->setChecked(false);
        // The decrypt commands get a message of the text and the file first.
        if (button == QLatin1String("Button2"))
            m_window->EncryptText(false);
        if (button == QLatin1String("ToolButton20"))
            m_window->EncryptText(true);
        if (button == QLatin1String("ToolButton3")) {
            m_fx->dialogs().setNextFile(zlm);
            m_window->EncryptToFile();
            attachFile(QStringLiteral("b.txt"), "two");
        }
        // The prefix "ToolButton2" matches ToolButton20 as well as ToolButton2. So ToolButton2,
        // ToolButton20 and ToolButton3 all have message.zlm queued as their next file choice.
        if (button.startsWith(QLatin1String("ToolButton2")) || button == QLatin1String("ToolButton3"))
            m_fx->dialogs().setNextFile(zlm);
        // The password box was edited since it last matched: the confirmation dialog opens,
        // takes the keyboard and closes.
        control<QToolButton>(*m_window, "DoubleCheckBtn")->setChecked(confirm);
        if (confirm)
            typeIntoNextDialog(QStringLiteral("pw"));
        // The focus is placed with TabFocusReason, as a keyboard user arriving there would.
        control<QWidget>(*m_window, before.toLatin1().constData())->setFocus(Qt::TabFocusReason);
        QCOMPARE(focused(), before);

        auto* pressed = control<QToolButton>(*m_window, button.toLatin1().constData());
        // Uses the button's own shortcut, so whatever key is bound to it is the one tested.
        if (byKey)
            pressFor(pressed->objectName().toLatin1().constData(), pressed->shortcut());
        else
            QTest::mouseClick(pressed, Qt::LeftButton);
        // No message box may appear. An inactive typing timer shows that the confirm dialog, when
        // requested, opened and was typed into.
        QCOMPARE(m_fx->dialogs().messages().size(), 0);
        QVERIFY(!m_typist.isActive());
        // Without a window manager nothing makes the window active again once the dialog is
        // gone; a desktop does, and the control the window holds the focus for gets it.
        m_window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), m_window.get());
        QCOMPARE(focused(), after);
    }

    void tabGoesRoundTheWholeWindow()
    {
        attachFile(QStringLiteral("a.txt"), "one");
        const QStringList expected = {
            "EPassWord",   "DoubleCheckBtn", "Memo1",        "LVFiles",      "SpeedButton8", "BtnCopyFile",
            "BtnPasteFile", "Button1",       "Button2",      "ToolButton18", "ToolButton20", "ToolButton2",
            "ToolButton3", "ToolButton1",    "BtnNew",       "OpenBtn",      "SaveBtn",      "PrintBtn",
            "SpeedButton2", "SpeedButton1",  "SpeedButton3", "SpeedButton4", "SelAllBtn",    "SpeedButton5",
            "GeneratePwdBtn"};
        // Tab runs the 25 controls forward and Backtab backward, each time starting from the
        // password box.
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            password()->setFocus(Qt::TabFocusReason);
            QStringList visited{focused()};
            // 25 presses after the start give 26 entries, the last of which must be the password
            // box again.
            for (qsizetype i = 1; i < expected.size() + 1; ++i) {
                QTest::keyClick(QApplication::focusWidget(), key);
                visited << focused();
            }
            QStringList cycle = expected;
            cycle << expected.first();
            if (key == Qt::Key_Backtab)
                std::reverse(cycle.begin() + 1, cycle.end() - 1);
            QCOMPARE(visited, cycle);
        }
        // Tab in the text area moves on instead of typing.
        QCOMPARE(memo()->toPlainText(), QString());
    }

    void pasteKeyAttachesCopiedFiles_data()
    {
        // What the clipboard holds as text beside the two files' addresses.
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("attached");
        QTest::newRow("no text") << "none" << true;
        QTest::newRow("addresses as text") << "addresses" << true;
        QTest::newRow("encoded addresses") << "encoded" << true;
        QTest::newRow("paths as text") << "paths" << true;
        QTest::newRow("text of its own") << "own" << false;
        QTest::newRow("a name and more") << "mixed" << false;
    }

    void pasteKeyAttachesCopiedFiles()
    {
        QFETCH(QString, form);
        QFETCH(bool, attached);
        const QString first = m_fx->makeFile(QStringLiteral("in/first file.txt"), QByteArray("one"));
        const QString second = m_fx->makeFile(QStringLiteral("in/second.txt"), QByteArray("two"));
        // The percent-encoded address of the first file, whose name contains a space.
        const QString encoded = QString::fromLatin1(QUrl::fromLocalFile(first).toEncoded());
        const QMap<QString, QString> texts = {
            // As a file manager puts them: file:///home/... here, file:///C:/... on Windows.
            {QStringLiteral("addresses"),
             QStringLiteral("%1\n%2\n").arg(QUrl::fromLocalFile(first).toString(), QUrl::fromLocalFile(second).toString())},
            {QStringLiteral("encoded"), QStringLiteral("%1\r\n%2").arg(encoded, QUrl::fromLocalFile(second).toString())},
            {QStringLiteral("paths"), QStringLiteral("%1\n%2").arg(first, second)},
            {QStringLiteral("own"), QStringLiteral("see %1").arg(first)},
            {QStringLiteral("mixed"), QStringLiteral("%1\nhello").arg(first)},
        };
        const QString text = texts.value(form);
        copyFiles({first, second}, text);

        // If the clipboard text holds only the files' addresses or paths, Paste attaches both
        // files and leaves the text area empty. Any other text is pasted as text and attaches
        // nothing.
        QTest::keySequence(memo(), QKeySequence::Paste);
        if (attached) {
            QCOMPARE(m_window->attachmentCount(), 2);
            // Attachments keep the clipboard's order, so index 1 is the second file.
            QCOMPARE(m_window->attachment(1)->FileName, QStringLiteral("second.txt"));
            QVERIFY(!control<QWidget>(*m_window, "PFiles")->isHidden());
            QCOMPARE(memo()->toPlainText(), QString());
        } else {
            QCOMPARE(m_window->attachmentCount(), 0);
            QCOMPARE(memo()->toPlainText(), text);
        }
    }

    // The path the guide's keyboard section describes, key by key: nothing is clicked.
    void roundTripByKeyboard_data()
    {
        QTest::addColumn<bool>("withFile");
        QTest::newRow("text") << false;
        QTest::newRow("text and a file") << true;
    }

    void roundTripByKeyboard()
    {
        QFETCH(bool, withFile);
        const QString file = m_fx->makeFile(QStringLiteral("in/plan.txt"), QByteArray("the plan"));
        m_window = m_fx->makeWindow();
        // Confirmation is switched on before the window is shown, so encrypting later opens the
        // confirm dialog.
        control<QToolButton>(*m_window, "DoubleCheckBtn")->setChecked(true);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));

        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pw"));
        // The first Tab moves from the password box to DoubleCheckBtn and the second to the text
        // area, as the tab order in tabGoesRoundTheWholeWindow shows.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Meet at six."));
        if (withFile) {
            copyFiles({file}, QUrl::fromLocalFile(file).toString());
            QTest::keySequence(QApplication::focusWidget(), QKeySequence::Paste);
        }
        // Armed before the key press, because the confirm dialog opens while the command runs.
        typeIntoNextDialog(QStringLiteral("pw"));
        pressFor("Button1", Keys::encryptWindow());
        QVERIFY(m_fx->dialogs().messages().isEmpty());
        m_window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), m_window.get());
        // Select All and Copy put the encrypted text on the clipboard, where decrypting from the
        // clipboard reads it back.
        QTest::keySequence(QApplication::focusWidget(), QKeySequence::SelectAll);
        QTest::keySequence(QApplication::focusWidget(), QKeySequence::Copy);
        const QString armored = QGuiApplication::clipboard()->text();
        QVERIFY2(armored.contains(QStringLiteral(">>>>>>>>")), qPrintable(armored.left(40)));
        QCOMPARE(armored, memo()->toPlainText());

        pressFor("BtnNew", Keys::clearText());
        QCOMPARE(memo()->toPlainText(), QString());
        pressFor("ToolButton20", Keys::decryptFromClipboard());
        QCOMPARE(memo()->toPlainText(), QStringLiteral("Meet at six."));
        // The decrypted text must be drawn in pure blue (0, 0, 255).
        QCOMPARE(memo()->palette().color(QPalette::Active, QPalette::Text), QColor(0, 0, 255));
        QCOMPARE(m_window->attachmentCount(), withFile ? 1 : 0);
        if (!withFile)
            return;

        // Saved from the list: Tab to it, the menu key, Save... in the menu.
        QCOMPARE(focused(), QStringLiteral("Memo1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("LVFiles"));
        // The Menu key: the window system turns it into this event, which a key sent straight to
        // the list does not make.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(4, 4), list()->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(QApplication::focusWidget(), &menuKey);
        auto* menu = m_window->findChild<QMenu*>(QStringLiteral("PopupFile"));
        QTRY_VERIFY(menu->isVisible());
        const QString saved = m_fx->sourcePath(QStringLiteral("out/plan.txt"));
        QDir().mkpath(QFileInfo(saved).path());
        m_fx->dialogs().setNextFile(saved);
        // Two Down presses and Return must reach Save... in the file menu. The save writes to the
        // path queued just before, and the test reads the file back.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_COMPARE(readAll(saved), QByteArray("the plan"));
    }

    void shortcutsLeaveTheTextAreasKeysAlone()
    {
        const QList<QKeySequence> taken = editingKeys();
        QSet<QString> seen;
        for (const QToolButton* button : m_window->findChildren<QToolButton*>()) {
            const QKeySequence keys = button->shortcut();
            if (keys.isEmpty())
                continue;
            // No button shortcut may be one the desktop uses for editing, and no two buttons may
            // share one.
            QVERIFY2(!taken.contains(keys), qPrintable(keys.toString()));
            QVERIFY2(!seen.contains(keys.toString()), qPrintable(keys.toString()));
            seen << keys.toString();
        }
        // The six commands, attaching, help and the four text file commands, each in the guide.
        QCOMPARE(seen.size(), 12);
        QFile guide(QStringLiteral(":/help/zelmarin.html"));
        QVERIFY(guide.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(guide.readAll());
        // Each shortcut's portable text must appear in bold in the bundled help guide.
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
        // Delete removes the current row, second.txt, so first.txt remains at index 0.
        QTest::keySequence(list, QKeySequence::Delete);
        QCOMPARE(m_window->attachmentCount(), 1);
        QCOMPARE(m_window->attachment(0)->FileName, QStringLiteral("first.txt"));

        // Ctrl+V attaches the files the clipboard names.
        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(second)});
        QGuiApplication::clipboard()->setMimeData(mime);
        // Pasting the second file's address in the list attaches it again, bringing the count back
        // to two.
        QTest::keySequence(list, QKeySequence::Paste);
        QCOMPARE(m_window->attachmentCount(), 2);
        // The text area never got any of these keys.
        QVERIFY(memo()->toPlainText().isEmpty());
    }

    void passwordBoxesShowStars()
    {
        auto* password = control<QLineEdit>(*m_window, "EPassWord");
        QTest::keyClicks(password, QStringLiteral("s3cret"));
        // é is inserted directly rather than typed. It still counts as one character, so seven
        // characters show as seven stars.
        password->insert(QStringLiteral("\u00e9"));
        QCOMPARE(password->text(), QStringLiteral("s3cret\u00e9"));
        QCOMPARE(password->displayText(), QStringLiteral("*******"));

        // The confirm form's own password field is built on its own and must mask its input the
        // same way.
        TCheckPwdForm form;
        auto* confirm = form.findChild<QLineEdit*>(QStringLiteral("EConfirmPwd"));
        QTest::keyClicks(confirm, QStringLiteral("abc"));
        QCOMPARE(confirm->displayText(), QStringLiteral("***"));
    }
};

ZELMARIN_TEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
