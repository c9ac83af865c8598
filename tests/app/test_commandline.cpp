// SPDX-License-Identifier: GPL-3.0-or-later
// The window program's command line, and the window started with a .zlm file to decrypt.
#include "fixture.h"

#include "app/CommandLine.h"
#include "app/Icons.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QToolButton>

using namespace zelmarin;
using namespace zelmarin::testing;

namespace {

using Action = CommandLine::Action;

// The password makeZlm encrypts with; tests type it, or a wrong one, into EPassWord.
const QString kPassword = QStringLiteral("harbour at noon");
// The text the sender window encrypts; a successful decrypt leaves exactly this in Memo1, and
// held() lists list.txt after it.
const QString kText = QStringLiteral("The boat leaves at six.");
// The question a wrong password raises; the scripted dialogs answer it No here, so the window
// keeps what it held.
const QString kCorrupt = QStringLiteral("Password incorrect or message corrupt! Attempt to decrypt anyway?");
// The message shown when the waiting file cannot be read, as when it was deleted before the
// password was entered.
const QString kCannotOpen = QStringLiteral("Cannot open file!");

} // namespace

// Each test gets a fresh fixture, a .zlm file written by a throwaway sender window, and a shown,
// active window to decrypt it with; the parse tests use only CommandLine::parse.
class TestCommandLine : public QObject {
    Q_OBJECT

private:
    // Owns the test's folders and scripted dialogs; cleanup resets it only after m_window.
    std::unique_ptr<AppFixture> m_fx;
    std::unique_ptr<TFormMain> m_window;
    // Absolute path of in/zelm.zlm, made in init before m_window exists.
    QString m_zlm;

    // The controls are looked up by object name on each call rather than kept.
    QLineEdit* password() const { return control<QLineEdit>(*m_window, "EPassWord"); }
    QPlainTextEdit* memo() const { return control<QPlainTextEdit>(*m_window, "Memo1"); }
    QLabel* pendingPanel() const { return control<QLabel>(*m_window, "StatusPendingFile"); }
    ScriptedDialogs& dialogs() const { return m_fx->dialogs(); }
    // A missing StatusPendingFile label counts as not shown, so the check cannot dereference null.
    bool pendingShown() const { return pendingPanel() && pendingPanel()->isVisible(); }

    // Clearing first makes the typed text replace whatever the box held; Return is the key that
    // decrypts a waiting file.
    void typePasswordAndEnter(const QString& text) const
    {
        password()->clear();
        QTest::keyClicks(password(), text);
        QTest::keyClick(password(), Qt::Key_Return);
    }

    // Only the texts of the recorded messages, so a comparison ignores kind, title and buttons.
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const Dialogs::Message& message : dialogs().messages())
            texts << message.text;
        return texts;
    }

    // What the window holds: its text and the names in the attachment list.
    QStringList held() const
    {
        // The first entry is the whole memo text and one name per attachment row follows, so an
        // empty window gives a one-element list holding an empty string.
        QStringList state{memo()->toPlainText()};
        for (int row = 0; row < m_window->attachmentCount(); ++row)
            state << m_window->attachment(row)->FileName;
        return state;
    }

    // An encrypted file made by the window itself, as the sender's copy would.
    QString makeZlm(const QString& name) const
    {
        // A separate window plays the sender, so the window under test starts empty.
        const std::unique_ptr<TFormMain> sender = m_fx->makeWindow();
        control<QLineEdit>(*sender, "EPassWord")->setText(kPassword);
        control<QPlainTextEdit>(*sender, "Memo1")->setPlainText(kText);
        // One attachment, out/list.txt holding eggs, so a decrypt yields list.txt beside kText.
        sender->AddFiles({m_fx->makeFile(QStringLiteral("out/list.txt"), QByteArray("eggs\n"))});
        const QString path = m_fx->sourcePath(name);
        // The folder must exist before the scripted save dialog hands this path to the sender.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The next file dialog answers with this path; ToolButton2 then encrypts to it.
        dialogs().setNextFile(path);
        control<QToolButton>(*sender, "ToolButton2")->click();
        // The sender's dialogs are forgotten, so each test sees only what the window under test
        // asks.
        dialogs().clearRecords();
        // An empty or missing file gives an empty string, which init's QVERIFY rejects.
        return QFileInfo(path).size() > 0 ? path : QString();
    }

private slots:
    void init()
    {
        // A fixture left by a failed init goes first: it would take the new one's dialogs along.
        cleanup();
        m_fx = std::make_unique<AppFixture>();
        // Made with its own window before m_window exists.
        m_zlm = makeZlm(QStringLiteral("in/zelm.zlm"));
        QVERIFY(!m_zlm.isEmpty());
        m_window = m_fx->makeWindow();
        // Shown and active, so focus checks hold and key clicks reach the password box.
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    void cleanup()
    {
        // The window goes before the fixture whose dialogs it uses.
        m_window.reset();
        m_fx.reset();
    }

    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("file");    // relative to the test's files, for Start
        QTest::addColumn<QString>("output");  // a regular expression the whole output matches

        // The regex characters are escaped, so the usage line is matched literally.
        const QString usage = QStringLiteral("Usage: zelmarin \\[FILE\\.zlm\\]\n");
        const QString tryHelp = usage + QStringLiteral("Try 'zelmarin --help' for more information\\.\n");
        // No arguments: a start with no file waiting and no output.
        QTest::newRow("nothing") << QStringList{} << int(Action::Start) << QString() << QString();
        QTest::newRow("a file") << QStringList{"in/zelm.zlm"} << int(Action::Start) << "in/zelm.zlm" << QString();
        // After --, a name starting with a dash is a file, not an option.
        QTest::newRow("a file after --") << QStringList{"--", "-dash.zlm"} << int(Action::Start) << "-dash.zlm"
                                         << QString();
        QTest::newRow("--help") << QStringList{"--help"} << int(Action::ShowHelp) << QString()
                                << usage + "(.*\n)*  -h, --help .*\n(.*\n)*";
        // A help option wins even after a valid file.
        QTest::newRow("-h after a file") << QStringList{"in/zelm.zlm", "-h"} << int(Action::ShowHelp) << QString()
                                         << usage + "(.*\n)*";
        QTest::newRow("--version") << QStringList{"--version"} << int(Action::ShowVersion) << QString()
                                   << "zelmarin [0-9]+\\.[0-9]+(\\.[0-9]+)*\n";
        QTest::newRow("-V") << QStringList{"-V"} << int(Action::ShowVersion) << QString()
                            << "zelmarin [0-9]+\\.[0-9]+(\\.[0-9]+)*\n";
        // An unknown option is refused before the file is looked at, and the refusal adds the hint
        // to try --help.
        QTest::newRow("unknown option") << QStringList{"--open", "in/zelm.zlm"} << int(Action::Refuse) << QString()
                                        << "zelmarin: unknown option '--open'\n" + tryHelp;
        QTest::newRow("unknown short option") << QStringList{"-x"} << int(Action::Refuse) << QString()
                                              << "zelmarin: unknown option '-x'\n" + tryHelp;
        // Two existing files are still refused: only one may wait.
        QTest::newRow("two files") << QStringList{"in/zelm.zlm", "in/zelm.zlm"} << int(Action::Refuse) << QString()
                                   << "zelmarin: one file at a time: 2 were given\n" + tryHelp;
        // A missing file gets no --help hint, unlike the option errors.
        QTest::newRow("missing file") << QStringList{"in/gone.zlm"} << int(Action::Refuse) << QString()
                                      << "zelmarin: 'in/gone.zlm': no such file\n";
        QTest::newRow("empty name") << QStringList{""} << int(Action::Refuse) << QString()
                                    << "zelmarin: '': no such file\n";
        QTest::newRow("a folder") << QStringList{"in"} << int(Action::Refuse) << QString()
                                  << "zelmarin: 'in': not a file\n";
        // After --, even --help is a file name, which then does not exist.
        QTest::newRow("-- then an option's name") << QStringList{"--", "--help"} << int(Action::Refuse) << QString()
                                                  << "zelmarin: '--help': no such file\n";
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QString, file);
        QFETCH(QString, output);
        // Made here so the row with -dash.zlm finds an existing file.
        m_fx->makeFile(QStringLiteral("-dash.zlm"), QByteArray("x"));
        // Relative names are taken from the current folder, as a shell passes them.
        const QString saved = QDir::currentPath();
        // Relative names resolve against the source folder; the old folder is restored right after
        // parsing, before any comparison can fail.
        QVERIFY(QDir::setCurrent(m_fx->sourcePath(QString())));
        // The program name is put first, as argv[0] would be.
        const CommandLine parsed = CommandLine::parse(QStringList{QStringLiteral("zelmarin")} + arguments);
        QVERIFY(QDir::setCurrent(saved));

        QCOMPARE(int(parsed.action()), action);
        // Refusals exit with 2; help, version and a start exit with 0.
        QCOMPARE(parsed.exitCode(), action == int(Action::Refuse) ? 2 : 0);
        // cryptFile is the absolute path; it is empty for every row but a start with a file.
        QCOMPARE(parsed.cryptFile(), file.isEmpty() ? QString() : QFileInfo(m_fx->sourcePath(file)).absoluteFilePath());
        // anchoredPattern makes the expression match the whole output, not a part of it.
        const QRegularExpression whole(QRegularExpression::anchoredPattern(output));
        // On failure the actual output is printed.
        QVERIFY2(whole.match(parsed.output()).hasMatch(), qPrintable(parsed.output()));
    }

    void argvIsReadLikeArguments()
    {
        // argc is 2: the trailing nullptr is not counted.
        const char* argv[] = {"zelmarin", "--bogus", nullptr};
        const CommandLine parsed = CommandLine::parse(2, argv);
        QCOMPARE(parsed.action(), Action::Refuse);
        QVERIFY(parsed.output().startsWith(QStringLiteral("zelmarin: unknown option '--bogus'\n")));
    }

    void windowShowsTheProgramIcon()
    {
        // Both icons are compared as 32 by 32 images.
        const QImage expected = Icons::icon(QStringLiteral("tray")).pixmap(32, 32).toImage();
        QVERIFY(!expected.isNull());
        QCOMPARE(m_window->windowIcon().pixmap(32, 32).toImage(), expected);
    }

    // A start without a file: no file waits, and Enter in the password box does nothing.
    void withoutFileEnterDoesNothing()
    {
        typePasswordAndEnter(kPassword);
        QVERIFY(!pendingShown());
        QVERIFY(dialogs().fileDialogs().isEmpty());
        QVERIFY(dialogs().messages().isEmpty());
        // An empty window: held() gives one empty text and no names.
        QCOMPARE(held(), QStringList{QString()});
    }

    void pendingFileDecrypts_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("Enter in the password box") << false;
        QTest::newRow("Decrypt File") << true;
    }

    void pendingFileDecrypts()
    {
        QFETCH(bool, byButton);
        // Only marks the file as waiting; nothing is decrypted until the password is entered.
        m_window->setPendingCryptFile(m_zlm);
        QVERIFY(pendingShown());
        // The panel names just the file; its tooltip carries the full native path.
        QCOMPARE(pendingPanel()->text(), QStringLiteral("Type the password and press Enter to decrypt zelm.zlm"));
        QCOMPARE(pendingPanel()->toolTip(), QDir::toNativeSeparators(m_zlm));
        // Focus moves to the password box so the user can type at once.
        QCOMPARE(QApplication::focusWidget(), password());

        if (byButton) {
            QTest::keyClicks(password(), kPassword);
            // ToolButton3 is Decrypt File: with a file waiting it decrypts that file without a
            // dialog.
            control<QToolButton>(*m_window, "ToolButton3")->click();
        } else {
            typePasswordAndEnter(kPassword);
        }
        QCOMPARE(held(), (QStringList{kText, QStringLiteral("list.txt")}));
        QVERIFY(dialogs().fileDialogs().isEmpty());
        QVERIFY(dialogs().messages().isEmpty());
        QVERIFY(!pendingShown());

        // Afterwards as usual: Decrypt File asks for a file, starting at the one just decrypted,
        // and Enter does nothing.
        control<QToolButton>(*m_window, "ToolButton3")->click();
        QCOMPARE(dialogs().fileDialogs().size(), 1);
        // The dialog starts at the file just decrypted.
        QCOMPARE(dialogs().fileDialogs().first().request.initialName, m_zlm);
        typePasswordAndEnter(kPassword);
        // Still one dialog: once nothing waits, Enter neither opens a dialog nor decrypts.
        QCOMPARE(dialogs().fileDialogs().size(), 1);
        QVERIFY(dialogs().messages().isEmpty());
    }

    // A mistyped password leaves the file waiting for Enter; Decrypt File browses again, and a
    // file picked there replaces the waiting one.
    void wrongPasswordKeepsFileWaiting()
    {
        m_window->setPendingCryptFile(m_zlm);
        typePasswordAndEnter(QStringLiteral("harbour at night"));  // the question is answered No
        // Only the corrupt question; answered No, the window stays empty and the file keeps
        // waiting.
        QCOMPARE(messageTexts(), QStringList{kCorrupt});
        QCOMPARE(held(), QStringList{QString()});
        QVERIFY(pendingShown());

        // Records cleared so the checks below see only the second attempt.
        dialogs().clearRecords();
        typePasswordAndEnter(kPassword);
        QVERIFY(dialogs().messages().isEmpty());
        QVERIFY(dialogs().fileDialogs().isEmpty());
        QCOMPARE(held(), (QStringList{kText, QStringLiteral("list.txt")}));
        QVERIFY(!pendingShown());

        // The same again, now leaving through the dialog with another file.
        m_window->Clear2Click();
        memo()->clear();
        m_window->setPendingCryptFile(m_zlm);
        typePasswordAndEnter(QStringLiteral("wrong"));
        QVERIFY(pendingShown());
        // makeZlm clears the dialog records too, so the dialog count below starts from zero.
        const QString other = makeZlm(QStringLiteral("other/second.zlm"));
        dialogs().setNextFile(QString());  // cancelled: the file still waits
        control<QToolButton>(*m_window, "ToolButton3")->click();
        QCOMPARE(dialogs().fileDialogs().size(), 1);
        // Even when cancelled, the dialog started at the waiting file.
        QCOMPARE(dialogs().fileDialogs().first().request.initialName, m_zlm);
        QVERIFY(pendingShown());
        password()->setText(kPassword);
        // The picked file replaces the waiting one and is decrypted with the password set above.
        dialogs().setNextFile(other);
        control<QToolButton>(*m_window, "ToolButton3")->click();
        QCOMPARE(held(), (QStringList{kText, QStringLiteral("list.txt")}));
        QVERIFY(!pendingShown());
        dialogs().clearRecords();
        // Afterwards nothing waits: Enter opens no dialog and shows no message.
        typePasswordAndEnter(kPassword);
        QVERIFY(dialogs().messages().isEmpty());
        QVERIFY(dialogs().fileDialogs().isEmpty());
    }

    // The file went away before the user typed the password: the usual message, and the
    // window goes back to asking for files.
    void vanishedFileIsDropped()
    {
        m_window->setPendingCryptFile(m_zlm);
        // Deleted after it was set waiting and before the password is entered.
        QVERIFY(QFile::remove(m_zlm));
        typePasswordAndEnter(kPassword);
        QCOMPARE(messageTexts(), QStringList{kCannotOpen});
        QVERIFY(!pendingShown());
        QCOMPARE(held(), QStringList{QString()});
    }
};

ZELMARIN_TEST_MAIN(TestCommandLine)
#include "test_commandline.moc"
