// SPDX-License-Identifier: GPL-3.0-or-later
// The six encrypt and decrypt commands, the password confirmation and the text colours.
#include "fixture.h"

#include "app/WorkFiles.h"

#include "app/CheckPwdForm.h"
#include "crypto/armor.h"
#include "crypto/blowfish.h"
#include "crypto/codepage.h"
#include "crypto/container.h"
#include "PackContainer.h"

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QSplitterHandle>
#include <QToolButton>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace zelmarin;
using namespace zelmarin::testing;

namespace {

using Answer = Dialogs::Answer;

// Holds a non-ASCII letter, so every key goes through wire() with a multi-byte character.
const QString kPassword = QStringLiteral("s3cret Pässe");
const QString kCorrupt = QStringLiteral("Password incorrect or message corrupt! Attempt to decrypt anyway?");
// Asked only by Encrypt Window, and only when the attachments together pass 300000 bytes; see
// largeAttachments.
const QString kLargeFiles =
    QStringLiteral("The files you have chosen to encrypt may take some time due to their large size. It would be "
                   "much quicker to use the 'Encrypt to Clipboard' feature.\r\rDo you wish to continue?");
// Shown when the clipboard does not end up holding the armored text, as clipboardTakenOver
// arranges.
const QString kClipboardRefused =
    QStringLiteral("The text size is too large for the clipboard! You could try zipping any file attachments.");
// Shown both when an encryption's armored text and when a decrypted text would be longer than
// TFormMain::kMaxTextLength.
const QString kTooLarge = QStringLiteral("The text size is too large to be displayed!");
const QString kCannotWrite = QStringLiteral("Cannot write to file!");
const QString kCannotOpen = QStringLiteral("Cannot open file!");
// Long enough that, with the 500-byte map in letterLines, it fills 32 armored data lines.
const QString kLetter = QStringLiteral("Dear Ann,\nthe boat leaves at six from the north pier; bring the blue folder, "
                                       "the keys and the map. Burn this letter once you have read it.\nBen");
// Memo1's text colour after Encrypt Window.
const QColor kMaroon(128, 0, 0);
// Memo1's text colour after a decrypt that gives text.
const QColor kBlue(0, 0, 255);

// The three ways a message leaves and comes back: Memo1, the clipboard, or a .zlm file picked
// through a scripted dialog.
enum Route { Window, Clipboard, File };

// A view of the string's bytes without a copy; it is valid only while the string lives.
std::span<const std::uint8_t> bytesOf(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// Text in the form the key and the container records use: UTF-8 first, then ToWireBytes; roundTrip
// measures names in this form.
std::string wire(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return ToWireBytes(std::string_view(utf8.constData(), utf8.size()));
}

// A message container enciphered with the password, as another copy of the program would send it.
std::vector<std::uint8_t> enciphered(std::vector<std::uint8_t> container, const QString& password)
{
    // Keyed with the password's wire bytes, as the window keys its own cipher, so the same
    // password deciphers it there.
    TBlowfish cipher;
    cipher.SetKey(bytesOf(wire(password)));
    // Enciphers the container in place; the parameter was taken by value, so the caller's vector
    // is untouched.
    cipher.EncryptBuffer(container);
    return container;
}

// The armored form the window reads from Memo1 or the clipboard.
QString armoredOf(const std::vector<std::uint8_t>& bytes) { return QString::fromStdString(TArmorBuffer::Encode(bytes)); }

// Deterministic and varied: byte i is (7i + i/256) & 0xFF, so i = 300 gives 2101 & 0xFF = 53, and
// digests match across runs.
QByteArray binaryBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xFF);
    return bytes;
}

} // namespace

class TestCommands : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AppFixture> m_fx;
    std::unique_ptr<TFormMain> m_window;
    // Counts the runs of the password confirmation dialog; the runner set in init increments it.
    int m_confirmations = 0;
    // What that runner types into the confirmation dialog.
    QString m_confirmEntry;

    QPlainTextEdit* memo() const { return control<QPlainTextEdit>(*m_window, "Memo1"); }
    QLineEdit* password() const { return control<QLineEdit>(*m_window, "EPassWord"); }
    void click(const char* name) const { control<QToolButton>(*m_window, name)->click(); }
    // DoubleCheckBtn turns password confirmation on or off.
    void setConfirmation(bool on) const { control<QToolButton>(*m_window, "DoubleCheckBtn")->setChecked(on); }
    // The active Text colour: black for typed text, kMaroon after encrypting, kBlue after
    // decrypting.
    QColor memoColor() const { return memo()->palette().color(QPalette::Active, QPalette::Text); }
    // isHidden rather than isVisible, so the panel counts as shown even though the window itself
    // is never shown.
    bool panelShown() const { return !control<QWidget>(*m_window, "PFiles")->isHidden(); }
    ScriptedDialogs& dialogs() const { return m_fx->dialogs(); }

    // Writes each file under the folder, expects every one to be accepted, then shows the files
    // panel.
    void attach(const QStringList& names, const QList<QByteArray>& contents, const QString& folder = QStringLiteral("in"))
    {
        QStringList paths;
        for (qsizetype i = 0; i < names.size(); ++i)
            paths << m_fx->makeFile(folder + QLatin1Char('/') + names[i], contents[i]);
        QCOMPARE(m_window->AddFiles(paths), int(paths.size()));
        m_window->ShowFilesPanel();
    }

    // What the window holds: its text, then each attachment's name with a digest of its bytes.
    QStringList state() const
    {
        // toRawText keeps the paragraph separators between blocks; expectedState builds its text
        // the same way.
        QStringList held{QStringLiteral("text=") + memo()->document()->toRawText()};
        for (int row = 0; row < m_window->attachmentCount(); ++row) {
            const TFileAttach* attach = m_window->attachment(row);
            // A SHA-1 of the stored copy, so changed bytes change the state.
            const QByteArray digest = QCryptographicHash::hash(readAll(attach->StoredFile), QCryptographicHash::Sha1);
            held << attach->FileName + QLatin1Char('=') + QString::fromLatin1(digest.toHex());
        }
        return held;
    }

    static QStringList expectedState(const QString& text, const QStringList& names, const QList<QByteArray>& contents)
    {
        // A copy, since replace works in place; each newline becomes QChar::ParagraphSeparator to
        // match toRawText.
        QString raw = text;
        QStringList held{QStringLiteral("text=") + raw.replace(QLatin1Char('\n'), QChar::ParagraphSeparator)};
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QByteArray digest = QCryptographicHash::hash(contents[i], QCryptographicHash::Sha1);
            held << names[i] + QLatin1Char('=') + QString::fromLatin1(digest.toHex());
        }
        return held;
    }

    // Everything in the working folder (none when it was never made).
    QStringList workFiles() const
    {
        // No working folder yet: an empty list.
        if (m_window->workDir().isEmpty())
            return {};
        QStringList files = QDir(m_window->workDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // Every working folder carries the file that marks it as this run's.
        files.removeOne(QLatin1String(WorkFiles::kOwnerFileName));
        return files;
    }

    QStringList messageTexts() const
    {
        QStringList texts;
        for (const Dialogs::Message& message : dialogs().messages())
            texts << message.text;
        return texts;
    }

    // Button1, ToolButton18 and ToolButton2 encrypt to window, clipboard and file; for a file the
    // dialog is told first to answer with zlm.
    void encrypt(Route route, const QString& zlm = {})
    {
        switch (route) {
        case Window: click("Button1"); break;
        case Clipboard: click("ToolButton18"); break;
        case File:
            dialogs().setNextFile(zlm);
            click("ToolButton2");
            break;
        }
    }

    // Button2, ToolButton20 and ToolButton3 decrypt from window, clipboard and file.
    void decrypt(Route route, const QString& zlm = {})
    {
        switch (route) {
        case Window: click("Button2"); break;
        case Clipboard: click("ToolButton20"); break;
        case File:
            dialogs().setNextFile(zlm);
            click("ToolButton3");
            break;
        }
    }

    QString writeFile(const QString& name, const QByteArray& bytes) const { return m_fx->makeFile(name, bytes); }

    static QByteArray fileBytes(const std::vector<std::uint8_t>& bytes)
    {
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<AppFixture>();
        m_window = m_fx->makeWindow();
        // Cleared, so a clipboard route sees only what its test puts there.
        QGuiApplication::clipboard()->clear();
        m_confirmations = 0;
        m_confirmEntry.clear();
        // Stands in for the modal confirmation dialog: each run is counted and answers with
        // m_confirmEntry typed in.
        TCheckPwdForm::setModalRunner([this](TCheckPwdForm& form) {
            ++m_confirmations;
            TCheckPwdForm::typing(m_confirmEntry)(form);
        });
        // Off by default; the tests that need confirmation switch it on.
        setConfirmation(false);
        password()->setText(kPassword);
    }

    void cleanup()
    {
        // Cleared so no later test calls into this object.
        TCheckPwdForm::setModalRunner({});
        // Every command must have restored the cursor, even after a failure.
        QVERIFY(QApplication::overrideCursor() == nullptr);
        m_window.reset();
        m_fx.reset();
    }

    void roundTrip_data()
    {
        QTest::addColumn<int>("route");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<QByteArray>>("contents");
        // Four messages by three routes give twelve rows named route, then message.
        const struct {
            const char* name;
            QString text;
            QStringList names;
            QList<QByteArray> contents;
        } messages[] = {
            {"text only", QStringLiteral("Meet me at noon.\nBring the map.\n"), {}, {}},
            {"attachments only", QString(), {"plan.txt", "blob.bin"}, {QByteArray("x=1\r\ny=2"), binaryBytes(1000)}},
            {"text and attachments", QStringLiteral("Two files follow."), {"a.txt", "b.dat"},
             {QByteArray("hello"), binaryBytes(70001)}},
            {"non-ASCII", QStringLiteral("Grüße aus Köln – 日本語\u00A0Ende\nzweite Zeile €"),
             {QStringLiteral("Übersicht €.txt"), QStringLiteral("日本.txt")}, {QByteArray("eins"), QByteArray("zwei")}},
        };
        const struct {
            const char* name;
            Route route;
        } routes[] = {{"window", Window}, {"clipboard", Clipboard}, {"file", File}};
        for (const auto& route : routes) {
            for (const auto& message : messages) {
                QTest::addRow("%s, %s", route.name, message.name)
                    << int(route.route) << message.text << message.names << message.contents;
            }
        }
    }

    void roundTrip()
    {
        QFETCH(int, route);
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QFETCH(QList<QByteArray>, contents);
        // The message is put in the window as a user would leave it before encrypting.
        memo()->setPlainText(text);
        attach(names, contents);
        const QString zlm = m_fx->sourcePath(QStringLiteral("message.zlm"));

        // On success each route empties the window and removes its stored attachments.
        encrypt(Route(route), zlm);
        QCOMPARE(messageTexts(), QStringList());
        QCOMPARE(m_window->attachmentCount(), 0);
        QVERIFY(!panelShown());
        QCOMPARE(workFiles(), QStringList());
        // Memo1 is compared with the banner only up to its first '\r'; the clipboard text is
        // compared with the whole banner.
        const QString header = QString::fromLatin1(TArmorBuffer::kHeader.data(), qsizetype(TArmorBuffer::kHeader.size()));
        if (route == Window) {
            QVERIFY(memo()->toPlainText().startsWith(header.left(header.indexOf(QLatin1Char('\r')))));
            QCOMPARE(memoColor(), kMaroon);
            QVERIFY(memo()->isEnabled());
        } else {
            QCOMPARE(memo()->toPlainText(), QString());
        }
        if (route == Clipboard)
            QVERIFY(QGuiApplication::clipboard()->text().startsWith(header));
        if (route == File) {
            // The encrypted file is the container and nothing else: its size follows the layout.
            qint64 expected = 4 + 7;
            // Line ends become CRLF before measuring, as they are in the container.
            const std::string wireText = ToWireBytes(ToCrLf(text.toStdString()));
            if (!wireText.empty())
                expected += qint64(wireText.size()) + 2;
            for (qsizetype i = 0; i < names.size(); ++i)
                expected += qint64(wire(names[i]).size()) + 6 + contents[i].size();
            QCOMPARE(QFileInfo(zlm).size(), expected);
        }

        decrypt(Route(route), zlm);
        QCOMPARE(messageTexts(), QStringList());
        // The text and every attachment come back with the same names and bytes.
        QCOMPARE(state(), expectedState(text, names, contents));
        QCOMPARE(panelShown(), !names.isEmpty());
        if (!text.isEmpty())
            QCOMPARE(memoColor(), kBlue);
        // The cursor lands at the start, with nothing selected.
        QCOMPARE(memo()->textCursor().position(), 0);
        QVERIFY(!memo()->textCursor().hasSelection());
        QVERIFY(memo()->isEnabled());
    }

    // A reply holding the quoted original and the new answer: the message holding the cursor
    // (or the selection) is decrypted, else the first, and the window says there are others.
    void severalMessagesDecryptTheOneAtTheCursor_data()
    {
        QTest::addColumn<QString>("cursorIn");  // "first", "second", "between", "selection"
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::newRow("cursor in the first") << "first" << "old question" << 1;
        QTest::newRow("cursor in the second") << "second" << "new answer" << 2;
        QTest::newRow("cursor between them") << "between" << "old question" << 1;
        QTest::newRow("selection in the second") << "selection" << "new answer" << 2;
    }

    void severalMessagesDecryptTheOneAtTheCursor()
    {
        QFETCH(QString, cursorIn);
        QFETCH(QString, text);
        QFETCH(int, number);
        QStringList armored;
        // Each plain text is encrypted in turn and its armored form taken from Memo1.
        for (const QString& plain : {QStringLiteral("old question"), QStringLiteral("new answer")}) {
            memo()->setPlainText(plain);
            encrypt(Window);
            armored << memo()->toPlainText();
        }
        // The original quoted as mail programs quote it, sixteen levels deep.
        QString quoted = armored[0];
        // Every line of the first message gets sixteen '>' and a space in front.
        quoted.replace(QLatin1Char('\n'), QStringLiteral("\n>>>>>>>>>>>>>>>> ")).prepend(QStringLiteral(">>>>>>>>>>>>>>>> "));
        const QString reply = quoted + QStringLiteral("\n\nMy answer:\n\n") + armored[1] + QStringLiteral("\n");
        memo()->setPlainText(reply);
        QTextCursor cursor = memo()->textCursor();
        // 30 characters past the start of 'My answer:' is 18 into the second message, after the 12
        // of 'My answer:' and two newlines.
        const int second = int(reply.indexOf(QStringLiteral("My answer:"))) + 30;
        if (cursorIn == QLatin1String("first"))
            cursor.setPosition(40);
        else if (cursorIn == QLatin1String("second"))
            cursor.setPosition(second);
        else if (cursorIn == QLatin1String("between"))
            cursor.setPosition(int(reply.indexOf(QStringLiteral("My answer:"))) + 3);
        else {
            cursor.setPosition(second);
            // A 20-character selection inside the second message.
            cursor.setPosition(second + 20, QTextCursor::KeepAnchor);
        }
        memo()->setTextCursor(cursor);
        decrypt(Window);
        QCOMPARE(memo()->toPlainText(), text);
        // One message gives the count and the number of the message decrypted.
        QCOMPARE(messageTexts(), QStringList{QStringLiteral("The text held 2 encrypted messages; this is message %1. "
                                                           "To decrypt another, put the cursor in it before decrypting.")
                                                 .arg(number)});
    }

    void cutShortMessageSaysSo()
    {
        // The text stops right after the banner line, with nothing of the body.
        memo()->setPlainText(QStringLiteral("Hi Bob,\nhere it is:\n\n><^'> ---- Download Zelmarin! ------------"));
        decrypt(Window);
        QCOMPARE(messageTexts(),
                 QStringList{QStringLiteral("The encrypted message is cut short: the text ends after its start banner.")});
    }

    void wrongPassword_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::newRow("No keeps the window") << Answer::No;
        QTest::newRow("Yes empties it") << Answer::Yes;
    }

    void wrongPassword()
    {
        QFETCH(Answer, answer);
        // Zero filler, so the result of the wrong key is the same on every run.
        const std::vector<std::uint8_t> message =
            enciphered(PackContainer(bytesOf("secret text"), {}, ZeroFiller), QStringLiteral("right"));
        std::vector<std::uint8_t> garbled = message;
        TBlowfish wrongKey;
        wrongKey.SetKey(bytesOf("wrong"));
        // Deciphering with 'wrong' here shows what the window will see; byte 4, the first record's
        // tag after the leading four bytes, must not read as a text or file tag, or the test would
        // check a different path.
        wrongKey.DecryptBuffer(garbled);
        QVERIFY2(garbled[4] != kTextTag && garbled[4] != kFileTag, "the wrong key must not give a record tag");

        memo()->setPlainText(armoredOf(message));
        // An attachment too, to show that No keeps it and Yes drops it.
        attach({QStringLiteral("keep.txt")}, {QByteArray("kept")});
        password()->setText(QStringLiteral("wrong"));
        const QStringList before = state();
        const QString armored = memo()->toPlainText();
        // The single answer the question gets.
        dialogs().setNextAnswer(answer);
        decrypt(Window);

        QCOMPARE(dialogs().messages().size(), 1);
        const Dialogs::Message asked = dialogs().messages().first();
        QCOMPARE(asked.kind, Dialogs::Kind::Warning);
        QCOMPARE(asked.title, QStringLiteral("Warning"));
        QCOMPARE(asked.buttons, Dialogs::Buttons::YesNo);
        QCOMPARE(asked.text, kCorrupt);
        // Enter keeps the armored text: the password is most likely mistyped.
        QCOMPARE(asked.defaultAnswer, Answer::No);
        // Only the start of the detail is fixed.
        QVERIFY2(asked.detail.startsWith(QStringLiteral("The password is probably wrong")), qPrintable(asked.detail));
        if (answer == Answer::No) {
            // No: text and attachment untouched.
            QCOMPARE(state(), before);
        } else {
            // Yes: the window ends with empty text and no attachments.
            QCOMPARE(state(), expectedState(QString(), {}, {}));
            QVERIFY(!panelShown());
            // Undo takes the garbage back out, as it does a paste.
            memo()->undo();
            QCOMPARE(memo()->toPlainText(), armored);
        }
    }

    // The armored lines of a letter with a map: 32 data lines, lines 3 to 34.
    static QStringList letterLines()
    {
        // One 500-byte map.png, with ZeroFiller, so the armored lines are the same on every run.
        const std::vector<ContainerFile> files{{"map.png", [] {
                                                    const QByteArray map = binaryBytes(500);
                                                    return std::vector<std::uint8_t>(map.begin(), map.end());
                                                }()}};
        const std::string text = wire(kLetter);
        return armoredOf(enciphered(PackContainer(bytesOf(text), files, ZeroFiller), kPassword)).split(QStringLiteral("\r\n"));
    }

    void damagedMessageQuestionSaysWhy_data()
    {
        QTest::addColumn<int>("route");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("detail");
        QTest::newRow("cut short, window") << int(Window) << "cut" << "The message was cut short";
        QTest::newRow("two lines, clipboard") << int(Clipboard) << "two lines" << "line 5 has 41 digits where 42 belong; line 20 has 43";
    }

    void damagedMessageQuestionSaysWhy()
    {
        QFETCH(int, route);
        QFETCH(QString, damage);
        QFETCH(QString, detail);
        QStringList lines = letterLines();
        if (damage == QLatin1String("cut")) {
            lines = lines.mid(0, 30);
        } else {
            lines[4].remove(7, 1);
            lines[19].insert(0, QLatin1Char('A'));
        }
        const QString armored = lines.join(QStringLiteral("\r\n"));
        if (route == Clipboard) {
            // On the clipboard route Memo1 holds other text that must survive the No.
            QGuiApplication::clipboard()->setText(armored);
            memo()->setPlainText(QStringLiteral("keep me"));
        } else {
            memo()->setPlainText(armored);
        }
        const QStringList before = state();
        dialogs().setNextAnswer(Answer::No);
        decrypt(Route(route));
        QCOMPARE(messageTexts(), QStringList{kCorrupt});
        const QString shown = dialogs().messages().first().detail;
        QVERIFY2(shown.contains(detail), qPrintable(shown));
        // Answered No: nothing in the window changed.
        QCOMPARE(state(), before);
    }

    void damagedLineIsRepaired()
    {
        QStringList lines = letterLines();
        lines[8].remove(20, 1);
        memo()->setPlainText(QStringLiteral("> ") + lines.join(QStringLiteral("\n> ")));
        decrypt(Window);
        QCOMPARE(dialogs().messages().size(), 1);
        const Dialogs::Message told = dialogs().messages().first();
        // A repair is told as information with Ok, not as the corrupt question.
        QCOMPARE(told.kind, Dialogs::Kind::Information);
        QCOMPARE(told.buttons, Dialogs::Buttons::Ok);
        QVERIFY2(told.text.startsWith(QStringLiteral("The message was damaged on its way and has been repaired: line 9 "
                                                     "had lost a digit")),
                 qPrintable(told.text));
        QCOMPARE(state(), expectedState(kLetter, {QStringLiteral("map.png")}, {binaryBytes(500)}));
    }

    void decryptedHiddenNameIsMadeVisible()
    {
        // The working folder and what is handed to the desktop never hold a hidden file.
        const std::vector<std::uint8_t> bytes(12, 7);
        const QString zlm = writeFile(
            QStringLiteral("hidden.zlm"),
            fileBytes(enciphered(PackContainer({}, std::vector<ContainerFile>{{".profile", bytes}}, ZeroFiller), kPassword)));
        decrypt(File, zlm);
        QCOMPARE(messageTexts(), QStringList());
        // The leading dot gets a '_' in front.
        QCOMPARE(state(), expectedState(QString(), {QStringLiteral("_.profile")}, {fileBytes(bytes)}));
        QListWidgetItem* row = control<QListWidget>(*m_window, "LVFiles")->item(0);
        QCOMPARE(row->text(), QStringLiteral("_.profile"));
        // The named copy's folder holds only that one file, under the visible name.
        const QString named = m_window->NamedCopyPath(row);
        QCOMPARE(readAll(named), fileBytes(bytes));
        QCOMPARE(QDir(QFileInfo(named).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("_.profile")});
    }

    void encryptedFileCutShortSaysSo()
    {
        // The letter plus a 400-byte map, enciphered, then cut to its first 320 bytes.
        const std::vector<std::uint8_t> file = enciphered(
            PackContainer(bytesOf(wire(kLetter)), std::vector<ContainerFile>{{"map.png", std::vector<std::uint8_t>(400, 9)}},
                          ZeroFiller),
            kPassword);
        const QString zlm = writeFile(QStringLiteral("cut.zlm"), fileBytes(file).first(320));
        dialogs().setNextAnswer(Answer::No);
        decrypt(File, zlm);
        QCOMPARE(messageTexts(), QStringList{kCorrupt});
        QCOMPARE(dialogs().messages().first().detail, QStringLiteral("The file was cut short: its end is missing."));
    }

    void decryptAnywayKeepsWhatArrivedOfACutAttachment_data()
    {
        // "hello" and the map's record head take the container's first 24 bytes; the map has 399.
        QTest::addColumn<int>("cut");  // the bytes of the encrypted file left
        QTest::addColumn<int>("kept");
        QTest::addColumn<QString>("told");
        // 368 bytes: 368 - 24 = 344 of the map arrive and 399 - 344 = 55 are missing.
        QTest::newRow("55 bytes short") << 368 << 344
                                        << "The attachment map.png is incomplete: 55 of 399 bytes are missing. What "
                                           "arrived is in the list as map.png.partial.";
        // The three bytes of the block the cut went into were never deciphered.
        QTest::newRow("inside a cipher block") << 371 << 344
                                               << "The attachment map.png is incomplete: 55 of 399 bytes are missing. "
                                                  "What arrived is in the list as map.png.partial.";
        // 32 bytes: 24 of head and 8 of the map.
        QTest::newRow("one block") << 32 << 8
                                   << "The attachment map.png is incomplete: 391 of 399 bytes are missing. What "
                                      "arrived is in the list as map.png.partial.";
        // 24 bytes: the cut falls right after the record head, so no .partial entry appears.
        QTest::newRow("before the first byte") << 24 << 0
                                               << "The attachment map.png is incomplete: none of its 399 bytes arrived.";
    }

    void decryptAnywayKeepsWhatArrivedOfACutAttachment()
    {
        QFETCH(int, cut);
        QFETCH(int, kept);
        QFETCH(QString, told);
        const QByteArray map = binaryBytes(399);
        const std::vector<std::uint8_t> file = enciphered(
            PackContainer(bytesOf("hello"), std::vector<ContainerFile>{{"map.png", {map.begin(), map.end()}}}, ZeroFiller),
            kPassword);
        // A head of 24, the 399-byte map, then kFillerSize: the layout the cut positions rely on.
        QCOMPARE(file.size(), std::size_t(24 + 399 + kFillerSize));
        const QString zlm = writeFile(QStringLiteral("cut.zlm"), fileBytes(file).first(cut));
        // Yes decrypts anyway; a second message then reports the cut attachment.
        dialogs().setNextAnswer(Answer::Yes);
        decrypt(File, zlm);
        QCOMPARE(messageTexts(), (QStringList{kCorrupt, told}));
        // With kept 0 only the text comes back, no attachment.
        QCOMPARE(state(), kept == 0 ? expectedState(QStringLiteral("hello"), {}, {})
                                    : expectedState(QStringLiteral("hello"), {QStringLiteral("map.png.partial")},
                                                    {map.first(kept)}));
    }

    void confirmation_data()
    {
        QTest::addColumn<bool>("confirmOn");
        QTest::addColumn<QString>("typed");  // what the password box is edited to; null: never edited
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<bool>("flagAfter");
        QTest::newRow("off") << false << QStringLiteral("Secret") << QString() << false << true << true;
        // Confirmation on but the password never edited: nothing is asked and the flag stays
        // false.
        QTest::newRow("on, never edited") << true << QString() << QString() << false << true << false;
        QTest::newRow("on, match") << true << QStringLiteral("Secret") << QStringLiteral("Secret") << true << true
                                   << false;
        // The comparison is exact: letter case and a trailing space both fail, and the flag stays
        // set so the next command asks again.
        QTest::newRow("on, letter case differs")
            << true << QStringLiteral("Secret") << QStringLiteral("secret") << true << false << true;
        QTest::newRow("on, trailing space") << true << QStringLiteral("Secret") << QStringLiteral("Secret ") << true
                                            << false << true;
        // An edited empty password is still confirmed against an empty entry.
        QTest::newRow("on, erased to empty") << true << QStringLiteral("") << QStringLiteral("") << true << true
                                             << false;
    }

    void confirmation()
    {
        QFETCH(bool, confirmOn);
        QFETCH(QString, typed);
        QFETCH(QString, entry);
        QFETCH(bool, asked);
        QFETCH(bool, runs);
        QFETCH(bool, flagAfter);
        // A fresh window: its password box has never been edited.
        m_window = m_fx->makeWindow();
        setConfirmation(confirmOn);
        if (!typed.isNull()) {
            // 'x' first, so setting the typed text is always a change, even for the empty row on
            // an empty fresh box.
            password()->setText(QStringLiteral("x"));
            password()->setText(typed);
        }
        memo()->setPlainText(QStringLiteral("hello"));
        m_confirmEntry = entry;
        encrypt(Window);

        // Asked at most once per command.
        QCOMPARE(m_confirmations, asked ? 1 : 0);
        // The flag is false after a matching entry or with no edit; it stays true with
        // confirmation off or after a mismatch.
        QCOMPARE(m_window->pwdChanged(), flagAfter);
        if (runs) {
            QCOMPARE(messageTexts(), QStringList());
            QCOMPARE(memoColor(), kMaroon);
        } else {
            QCOMPARE(dialogs().messages().size(), 1);
            QCOMPARE(dialogs().messages().first().kind, Dialogs::Kind::Error);
            QCOMPARE(dialogs().messages().first().title, QStringLiteral("Error"));
            QCOMPARE(dialogs().messages().first().buttons, Dialogs::Buttons::Ok);
            QCOMPARE(dialogs().messages().first().text, QStringLiteral("Passwords do not match!"));
            // Refused: the text stays plain.
            QCOMPARE(memo()->toPlainText(), QStringLiteral("hello"));
            // The next command asks again.
            m_confirmEntry = typed;
            encrypt(Window);
            // Asked again, since the flag stayed set.
            QCOMPARE(m_confirmations, 2);
            QCOMPARE(memoColor(), kMaroon);
        }
    }

    void confirmationOncePerPassword()
    {
        setConfirmation(true);
        memo()->setPlainText(QStringLiteral("hello"));
        m_confirmEntry = kPassword;
        // Encrypt then decrypt with one password: confirmed once, before the first.
        encrypt(Window);
        decrypt(Window);
        QCOMPARE(m_confirmations, 1);
        // The round trip brings back the plain text.
        QCOMPARE(memo()->toPlainText(), QStringLiteral("hello"));

        // One character typed and deleted is an edit: the next command asks again.
        password()->end(false);
        QTest::keyClick(password(), Qt::Key_A);
        QTest::keyClick(password(), Qt::Key_Backspace);
        // The text equals what it was, yet the edit counts.
        QCOMPARE(password()->text(), kPassword);
        encrypt(Window);
        QCOMPARE(m_confirmations, 2);

        // Switched off, nothing is asked and the flag stays; switched on again, it is asked.
        password()->setText(QStringLiteral("other"));
        setConfirmation(false);
        decrypt(Window);
        QCOMPARE(m_confirmations, 2);
        QVERIFY(m_window->pwdChanged());
        QCOMPARE(dialogs().messages().size(), 1);  // the wrong-password question, answered No
        setConfirmation(true);
        m_confirmEntry = QStringLiteral("other");
        dialogs().setNextAnswer(Answer::No);
        decrypt(Window);
        // On again with the flag still set from 'other': the decrypt confirms first.
        QCOMPARE(m_confirmations, 3);
    }

    void confirmationAndFileDialogs()
    {
        setConfirmation(true);
        m_confirmEntry = kPassword;
        memo()->setPlainText(QStringLiteral("hello"));

        // Encrypt to File confirms before its dialog; the confirmation stays used up on cancel.
        dialogs().setNextFile(QString());
        // ToolButton2 is Encrypt to File.
        click("ToolButton2");
        QCOMPARE(m_confirmations, 1);
        QCOMPARE(dialogs().fileDialogs().size(), 1);
        // The confirmation matched, so the flag is cleared even though the save was cancelled.
        QVERIFY(!m_window->pwdChanged());
        QCOMPARE(memo()->toPlainText(), QStringLiteral("hello"));

        // Decrypt File asks for the file first; cancelled there, it never confirms.
        password()->setText(QStringLiteral("changed"));
        dialogs().setNextFile(QString());
        click("ToolButton3");
        QCOMPARE(m_confirmations, 1);
        QCOMPARE(dialogs().fileDialogs().size(), 2);
        // Cancelled before confirming, the flag stays set.
        QVERIFY(m_window->pwdChanged());
        QCOMPARE(messageTexts(), QStringList());
    }

    void cryptDialogs()
    {
        memo()->setPlainText(QStringLiteral("hello"));
        const QString first = m_fx->sourcePath(QStringLiteral("first.zlm"));
        // Two saves and two opens give four recorded file dialogs.
        encrypt(File, first);
        memo()->setPlainText(QStringLiteral("again"));
        encrypt(File, m_fx->sourcePath(QStringLiteral("second.zlm")));
        decrypt(File, first);
        decrypt(File, first);

        const QList<ScriptedDialogs::FileAsked>& asked = dialogs().fileDialogs();
        QCOMPARE(asked.size(), 4);
        const Dialogs::FileRequest save = asked[0].request;
        QCOMPARE(save.mode, Dialogs::FileMode::Save);
        QCOMPARE(save.title, QStringLiteral("Save Encrypted File"));
        QCOMPARE(save.filter, QStringLiteral("Zelmarin Crypt Files|*.zlm"));
        QCOMPARE(save.defaultSuffix, QStringLiteral(".zlm"));
        // The first save proposes zelm.zlm; later dialogs start at the last file used.
        QCOMPARE(save.initialName, QStringLiteral("zelm.zlm"));
        QVERIFY(save.confirmOverwrite);
        // The second save starts at the first saved file.
        QCOMPARE(asked[1].request.initialName, first);
        const Dialogs::FileRequest open = asked[2].request;
        QCOMPARE(open.mode, Dialogs::FileMode::Open);
        QCOMPARE(open.title, QStringLiteral("Open Encrypted File"));
        QCOMPARE(open.filter, QStringLiteral("Zelmarin Crypt Files|*.zlm"));
        // The second open starts at the file opened before.
        QCOMPARE(asked[3].request.initialName, first);
        // first.zlm held 'hello', so that is the text after both decrypts.
        QCOMPARE(memo()->toPlainText(), QStringLiteral("hello"));
    }

    void nothingToEncrypt()
    {
        setConfirmation(true);
        password()->setText(QStringLiteral("typed"));
        QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
        // Empty text and no attachments: none of the encrypts, nor the decrypt from the window,
        // does anything, not even confirm.
        for (const char* command : {"Button1", "ToolButton18", "ToolButton2", "Button2"})
            click(command);
        QCOMPARE(m_confirmations, 0);
        QVERIFY(dialogs().messages().isEmpty());
        QVERIFY(dialogs().fileDialogs().isEmpty());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));

        // A line break alone is something to encrypt.
        memo()->setPlainText(QStringLiteral("\n"));
        m_confirmEntry = QStringLiteral("typed");
        click("Button1");
        QCOMPARE(m_confirmations, 1);
        QCOMPARE(memoColor(), kMaroon);
    }

    void largeAttachments_data()
    {
        QTest::addColumn<int>("secondSize");
        QTest::addColumn<int>("route");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("encrypted");
        // 150000 + 150000 = 300000 bytes is not asked; 150000 + 150001 = 300001 is.
        QTest::newRow("300000, window") << 150000 << int(Window) << Answer::No << false << true;
        QTest::newRow("300001, window, No") << 150001 << int(Window) << Answer::No << true << false;
        QTest::newRow("300001, window, Yes") << 150001 << int(Window) << Answer::Yes << true << true;
        // Only Encrypt Window asks; the clipboard and file routes go ahead.
        QTest::newRow("300001, clipboard") << 150001 << int(Clipboard) << Answer::No << false << true;
        QTest::newRow("300001, file") << 150001 << int(File) << Answer::No << false << true;
    }

    void largeAttachments()
    {
        QFETCH(int, secondSize);
        QFETCH(int, route);
        QFETCH(Answer, answer);
        QFETCH(bool, asked);
        QFETCH(bool, encrypted);
        memo()->setPlainText(QStringLiteral("see attached"));
        attach({QStringLiteral("one.bin"), QStringLiteral("two.bin")}, {binaryBytes(150000), binaryBytes(secondSize)});
        const QStringList before = state();
        if (asked)
            dialogs().setNextAnswer(answer);
        encrypt(Route(route), m_fx->sourcePath(QStringLiteral("out.zlm")));

        if (asked) {
            QCOMPARE(dialogs().messages().size(), 1);
            const Dialogs::Message question = dialogs().messages().first();
            QCOMPARE(question.kind, Dialogs::Kind::Information);
            QCOMPARE(question.title, QStringLiteral("Information"));
            QCOMPARE(question.buttons, Dialogs::Buttons::YesNo);
            QCOMPARE(question.text, kLargeFiles);
            // Yes empties the window into the armored text; Enter must not do that.
            QCOMPARE(question.defaultAnswer, Answer::No);
        } else {
            QVERIFY(dialogs().messages().isEmpty());
        }
        if (encrypted)
            QCOMPARE(m_window->attachmentCount(), 0);
        else
            QCOMPARE(state(), before);
    }

    void decryptFromClipboard_data()
    {
        QTest::addColumn<QString>("clipboard");  // null: no text on the clipboard
        QTest::addColumn<bool>("asked");
        // A null string skips setText, leaving the clipboard init cleared.
        QTest::newRow("no text") << QString() << false;
        QTest::newRow("no digits") << QStringLiteral("hello there") << false;
        // A single digit is not tried; the four digits of a year are, and bring the corrupt
        // question.
        QTest::newRow("one digit") << QStringLiteral("room 7") << false;
        QTest::newRow("a year") << QStringLiteral("We met in 2024, remember?") << true;
    }

    void decryptFromClipboard()
    {
        QFETCH(QString, clipboard);
        QFETCH(bool, asked);
        if (!clipboard.isNull())
            QGuiApplication::clipboard()->setText(clipboard);
        memo()->setPlainText(QStringLiteral("keep me"));
        attach({QStringLiteral("keep.txt")}, {QByteArray("kept")});
        const QStringList before = state();
        dialogs().setNextAnswer(Answer::No);
        decrypt(Clipboard);
        QCOMPARE(messageTexts(), asked ? QStringList{kCorrupt} : QStringList());
        // Answered No, or never asked, the window is unchanged.
        QCOMPARE(state(), before);
    }

    void yearInTextAnsweredYes()
    {
        // Two digits decode to two bytes: no checksum, nothing to unpack, and Yes empties the window.
        memo()->setPlainText(QStringLiteral("Meeting in 2024, see the file."));
        attach({QStringLiteral("agenda.txt")}, {QByteArray("items")});
        dialogs().setNextAnswer(Answer::Yes);
        decrypt(Window);
        QCOMPARE(messageTexts(), QStringList{kCorrupt});
        QCOMPARE(state(), expectedState(QString(), {}, {}));
        QVERIFY(!panelShown());
    }

    void decryptFileOddFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("zero bytes") << "empty" << QStringList();
        QTest::newRow("13 bytes") << "odd" << QStringList{kCorrupt};
        QTest::newRow("missing") << "missing" << QStringList{kCannotOpen};
        QTest::newRow("a folder") << "folder" << QStringList{kCannotOpen};
        QTest::newRow("larger than memory") << "huge" << QStringList{kCannotOpen};
    }

    void decryptFileOddFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, messages);
        // The path every row decrypts; the folder row replaces it.
        QString path = m_fx->sourcePath(QStringLiteral("odd.zlm"));
        if (kind == QLatin1String("empty")) {
            writeFile(QStringLiteral("odd.zlm"), QByteArray());
        } else if (kind == QLatin1String("odd")) {
            writeFile(QStringLiteral("odd.zlm"), binaryBytes(13));
        } else if (kind == QLatin1String("folder")) {
            // A folder named odd.zlm in place of a file.
            path = m_fx->makeFolder(QStringLiteral("odd.zlm"));
        } else if (kind == QLatin1String("huge")) {
            // A sparse file of a terabyte: nothing may try to read it into memory.
            QFile file(writeFile(QStringLiteral("odd.zlm"), QByteArray("x")));
            // resize grows the file to 2^40 bytes without writing them.
            QVERIFY(file.resize(qint64(1) << 40));
        }
        memo()->setPlainText(QStringLiteral("keep me"));
        attach({QStringLiteral("keep.txt")}, {QByteArray("kept")});
        const QStringList before = state();
        // No, if the corrupt question comes.
        dialogs().setNextAnswer(Answer::No);
        decrypt(File, path);
        // Zero bytes says nothing at all; 13 bytes is tried and gets the corrupt question;
        // missing, folder and huge cannot be opened.
        QCOMPARE(messageTexts(), messages);
        QCOMPARE(state(), before);
        QVERIFY(memo()->isEnabled());
    }

    void cannotWrite_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("missing folder") << "missing/out.zlm";
        // A plain file where a folder is expected.
        QTest::newRow("parent is a file") << "plain.txt/out.zlm";
#ifdef Q_OS_LINUX
        QTest::newRow("write fails, existing file") << "existing.zlm";
#endif
    }

    void cannotWrite()
    {
        QFETCH(QString, target);
        // plain.txt must exist as a file for that row.
        writeFile(QStringLiteral("plain.txt"), QByteArray("not a folder"));
        const QByteArray old("old contents");
        // An existing target that must keep its old bytes when writing fails.
        const QString existing = writeFile(QStringLiteral("existing.zlm"), old);
        // 400 lines of 27 characters, 10800 in all, so the container is well over 4 KB.
        const QString text = QString(QStringLiteral("A long line of the letter.\n")).repeated(400);
        memo()->setPlainText(text);
        attach({QStringLiteral("note.txt"), QStringLiteral("data.bin")}, {QByteArray("note"), binaryBytes(500)});
        const QStringList before = state();
        // The failed write may neither add nor remove a file in the source folder.
        const QStringList filesBefore = QDir(m_fx->sourcePath(QString())).entryList(QDir::Files);

#ifdef Q_OS_LINUX
        // Files may grow to 4 KB only: the container (over 10 KB) cannot be written, while the
        // small attachments can still be stored again.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        // SIGXFSZ ignored, so writing past the limit fails with an error instead of ending the
        // test process.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (target == QLatin1String("existing.zlm")) {
            rlimit limited = saved;
            limited.rlim_cur = 4096;
            // The limit applies only to the existing-file row.
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        }
        encrypt(File, m_fx->sourcePath(target));
        // Restored at once, so the comparisons and later tests run without the limit.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
#else
        encrypt(File, m_fx->sourcePath(target));
#endif

        QCOMPARE(messageTexts(), QStringList{kCannotWrite});
        // This failure uses the program's name as its title.
        QCOMPARE(dialogs().messages().first().title, QStringLiteral("Zelmarin"));
        QCOMPARE(state(), before);
        // The panel still shows the attachments given back.
        QVERIFY(panelShown());
        QCOMPARE(readAll(existing), old);
        QCOMPARE(QDir(m_fx->sourcePath(QString())).entryList(QDir::Files), filesBefore);
    }

    void clipboardTakenOver()
    {
        memo()->setPlainText(QStringLiteral("private words"));
        attach({QStringLiteral("keep.txt")}, {QByteArray("kept")});
        const QStringList before = state();
        // Another program takes the clipboard over the moment the text arrives.
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Held in a shared_ptr, so the lambda can cut its own connection on its first run.
        auto taken = std::make_shared<QMetaObject::Connection>();
        Qt::CursorShape cursorMeanwhile = Qt::ArrowCursor;
        *taken = connect(clipboard, &QClipboard::dataChanged, this, [clipboard, taken, &cursorMeanwhile] {
            disconnect(*taken);
            if (const QCursor* cursor = QApplication::overrideCursor())
                cursorMeanwhile = cursor->shape();
            // Replaces the armored text as soon as it arrives.
            clipboard->setText(QStringLiteral("someone else's"));
        });
        encrypt(Clipboard);
        disconnect(*taken);
        // The wait cursor was up while the clipboard was being set.
        QCOMPARE(cursorMeanwhile, Qt::WaitCursor);
        QCOMPARE(messageTexts(), QStringList{kClipboardRefused});
        QCOMPARE(state(), before);
    }

    void unreadableAttachmentKeepsWindow_data()
    {
        QTest::addColumn<int>("route");
        QTest::newRow("window") << int(Window);
        QTest::newRow("clipboard") << int(Clipboard);
        QTest::newRow("file") << int(File);
    }

    void unreadableAttachmentKeepsWindow()
    {
        QFETCH(int, route);
        memo()->setPlainText(QStringLiteral("still here"));
        attach({QStringLiteral("gone.txt")}, {QByteArray("bytes")});
        const QString stored = m_window->attachment(0)->StoredFile;
        QVERIFY(QFile::remove(stored));
        // A folder in place of the stored copy: the path still exists but cannot be read as a
        // file.
        QVERIFY(QDir().mkdir(stored));
        const QString zlm = m_fx->sourcePath(QStringLiteral("out.zlm"));
        encrypt(Route(route), zlm);
        QCOMPARE(messageTexts(),
                 QStringList{QStringLiteral("Cannot read the attachment \"gone.txt\": it is no longer in the working folder")});
        // Shown with an error icon.
        QVERIFY(dialogs().messages().first().errorIcon);
        QCOMPARE(memo()->toPlainText(), QStringLiteral("still here"));
        QCOMPARE(m_window->attachmentCount(), 1);
        // Nothing reached the clipboard and no file was written.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
        QVERIFY(!QFileInfo::exists(zlm));
    }

    void colours()
    {
        QCOMPARE(memoColor(), QColor(Qt::black));
        memo()->setPlainText(QStringLiteral("hello"));
        encrypt(Window);
        QCOMPARE(memoColor(), kMaroon);
        // Typing at the end turns the colour back to black.
        memo()->moveCursor(QTextCursor::End);
        QTest::keyClick(memo(), Qt::Key_X);
        QCOMPARE(memoColor(), QColor(Qt::black));

        // The lower-case letter is no digit: the message still decrypts.
        decrypt(Window);
        QCOMPARE(memo()->toPlainText(), QStringLiteral("hello"));
        QCOMPARE(memoColor(), kBlue);
        // The cursor is at 0 after decrypting, so y goes before hello.
        QTest::keyClick(memo(), Qt::Key_Y);
        QCOMPARE(memo()->toPlainText(), QStringLiteral("yhello"));
        QCOMPARE(memoColor(), QColor(Qt::black));
    }

    void unknownTagStillShowsFiles()
    {
        // A file record, then a tag no copy writes: the file is kept and the panel shows it.
        std::vector<std::uint8_t> container{0, 0, 0, 0, kFileTag, 'a', '.', 't', 'x', 't', 0, 3, 0, 0, 0, 'a', 'b', 'c', 7};
        // Zero filler after the records, kFillerSize bytes.
        container.resize(container.size() + kFillerSize, 0);
        // Stored only once every other byte is in place.
        StoreChecksum(container);
        const QString zlm = writeFile(QStringLiteral("tagged.zlm"), fileBytes(enciphered(container, kPassword)));
        decrypt(File, zlm);
        QCOMPARE(messageTexts(), QStringList());
        QCOMPARE(state(), expectedState(QString(), {QStringLiteral("a.txt")}, {QByteArray("abc")}));
        QVERIFY(panelShown());
    }

    void attachmentLimit()
    {
        // Empty file records of one name, more than one message may unpack: the walk stops at
        // the limit and the panel matches the list.
        std::vector<std::uint8_t> container(4, 0);
        // Each record is seven bytes: kFileTag, 'a', a NUL and a zero length, so every file is
        // empty and named a.
        for (std::size_t i = 0; i < kMaxAttachments + 5; ++i)
            container.insert(container.end(), {kFileTag, 'a', 0, 0, 0, 0, 0});
        container.resize(container.size() + kFillerSize, 0);
        StoreChecksum(container);
        const QString zlm = writeFile(QStringLiteral("many.zlm"), fileBytes(enciphered(container, kPassword)));
        decrypt(File, zlm);
        // The user is told that some were left out.
        QCOMPARE(messageTexts(), QStringList{QStringLiteral("This message holds more than 10000 attachments. Only the "
                                                            "first 10000 have been unpacked; the others were left out.")});
        QCOMPARE(dialogs().messages().first().kind, Dialogs::Kind::Information);
        QCOMPARE(dialogs().messages().first().buttons, Dialogs::Buttons::Ok);
        // Exactly kMaxAttachments rows; the other five are dropped.
        QCOMPARE(m_window->attachmentCount(), int(kMaxAttachments));
        QCOMPARE(m_window->attachment(0)->FileName, QStringLiteral("a"));
        QCOMPARE(m_window->attachment(int(kMaxAttachments) - 1)->FileName, QStringLiteral("a"));
        // One stored file per kept row and none for the dropped ones.
        QCOMPARE(workFiles().size(), qsizetype(kMaxAttachments));
        QVERIFY(QFileInfo::exists(m_window->attachment(0)->StoredFile));
        QCOMPARE(QFileInfo(m_window->attachment(0)->StoredFile).size(), qint64(0));
        QVERIFY(panelShown());
    }

    void undoAfterEncryptionHoldsNoPlaintext_data()
    {
        QTest::addColumn<int>("route");
        QTest::newRow("window") << int(Window);
        QTest::newRow("clipboard") << int(Clipboard);
        QTest::newRow("file") << int(File);
    }

    void undoAfterEncryptionHoldsNoPlaintext()
    {
        QFETCH(int, route);
        // Typed, and edited, as a user writes: every step is in the undo history.
        memo()->setFocus();
        QTest::keyClicks(memo(), QStringLiteral("meet me at noon"));
        // The backspace removes the last 'n', so 'meet me at noo' is a state in the history; that
        // is why the check below looks for 'noo'.
        QTest::keyClick(memo(), Qt::Key_Backspace);
        QTest::keyClicks(memo(), QStringLiteral("n by the bridge"));
        QVERIFY(memo()->document()->isUndoAvailable());
        encrypt(Route(route), m_fx->sourcePath(QStringLiteral("out.zlm")));
        QCOMPARE(messageTexts(), QStringList());
        const QString after = memo()->toPlainText();
        QVERIFY(!after.contains(QLatin1String("noon")));

        // However far the user undoes, the message does not come back.
        QVERIFY(!memo()->document()->isUndoAvailable());
        // Forty undos, each checked, and the text ends as it was after encrypting.
        for (int i = 0; i < 40; ++i) {
            memo()->undo();
            QVERIFY2(!memo()->toPlainText().contains(QLatin1String("noo")), qPrintable(memo()->toPlainText()));
        }
        QCOMPARE(memo()->toPlainText(), after);
        // The text area still keeps a history of what is typed from now on.
        QTest::keyClicks(memo(), QStringLiteral("x"));
        QVERIFY(memo()->document()->isUndoAvailable());
    }

    void armoredTextTooLargeForTheMemoryFolder()
    {
#ifndef Q_OS_LINUX
        QSKIP("the runtime folder is Linux's");
#else
        // A runtime folder of 17 MiB free: the attachment fits in it, the armored text (twice
        // as large) passes through a scratch file on disk instead.
        m_window.reset();
        const QString runtime = m_fx->makeRuntimeFolder();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        WorkFiles::setFreeSpaceQuery([runtime](const QString& path) -> std::optional<quint64> {
            // 17 MiB free in the runtime folder and 1 TiB elsewhere.
            return path.startsWith(runtime) ? quint64(17) << 20 : quint64(1) << 40;
        });
        m_window = m_fx->makeWindow();
        password()->setText(kPassword);
        // Twice 290000 plus the 16 MiB reserve is 17357216 bytes, within 17 MiB (17825792), so the
        // attachment is stored in memory.
        const QByteArray bytes = binaryBytes(290000);
        attach({QStringLiteral("big.bin")}, {bytes});
        QCOMPARE(QFileInfo(m_window->workDir()).absolutePath(), runtime);
        QCOMPARE(QFileInfo(m_window->attachment(0)->StoredFile).absolutePath(), m_window->workDir());
        // Nothing is in the temp folder yet.
        QCOMPARE(QDir(m_fx->tempPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 0);
        encrypt(Window);
        QCOMPARE(messageTexts(), QStringList());
        QVERIFY(memo()->toPlainText().size() > 580000);
        // One folder now on disk, for the armored text's scratch file.
        QCOMPARE(QDir(m_fx->tempPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
        decrypt(Window);
        QCOMPARE(state(), expectedState(QString(), {QStringLiteral("big.bin")}, {bytes}));
        m_window.reset();
        // Closing the window removes the disk folder too.
        QCOMPARE(m_fx->tempEntries(), QStringList());
#endif
    }

    void failedEncryptionGivesBackEveryAttachment()
    {
#ifdef Q_OS_WIN
        // Under Wine, making and deleting the ten thousand files twice ran past Qt Test's
        // five-minute limit for one test function; the code path is the same on every system.
        if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
            QSKIP("10,001 files take over five minutes under Wine");
#endif
        // More attachments than a message unpacks: when the encryption cannot deliver, the
        // window still gets all of them back, not just as many as a received message may hold.
        // Ten thousand files are made and deleted twice: in memory when the machine has a
        // place for it (a per-test runtime folder), as on a Linux desktop.
        QTemporaryDir memory(QStringLiteral("/dev/shm/zelmarin-test-XXXXXX"));
        // The window is made again after the runtime folder is chosen.
        m_window.reset();
        // If /dev/shm cannot be used, the runtime folder is left as it was.
        if (memory.isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(memory.path()));
        m_window = m_fx->makeWindow();
        password()->setText(kPassword);
        // One more than kMaxAttachments.
        const int count = int(kMaxAttachments) + 1;
        for (int i = 0; i < count; ++i)
            m_window->AttachBytes(QStringLiteral("f%1").arg(i), QByteArray::number(i), false);
        m_window->UpdateFilesStatus();
        m_window->ShowFilesPanel();
        // The folder does not exist, so the write fails.
        encrypt(File, m_fx->sourcePath(QStringLiteral("no-such-folder/out.zlm")));
        QCOMPARE(messageTexts(), QStringList{kCannotWrite});
        QCOMPARE(m_window->attachmentCount(), count);
        QCOMPARE(m_window->attachment(count - 1)->FileName, QStringLiteral("f%1").arg(count - 1));
        // The last one comes back with its bytes.
        QCOMPARE(readAll(m_window->attachment(count - 1)->StoredFile), QByteArray::number(count - 1));
        // Closed while its runtime folder is still there.
        m_window.reset();
    }

    void textAreaLimit()
    {
        // Encrypt Window with armored text one line too long for the text area: nothing is
        // loaded, and the window gets its attachment back.
        const QString name = QStringLiteral("big.bin");
        // Starts at 60 million bytes and grows in 21-byte steps until the armored length of the
        // container, 4 + (name + 6 + size) + 7, first passes kMaxTextLength.
        std::uint64_t size = 60000000;
        while (TArmorBuffer::EncodedLength(4 + (name.size() + 6 + size) + 7) <= std::size_t(TFormMain::kMaxTextLength))
            size += 21;
        const QByteArray big = binaryBytes(int(size));
        attach({name}, {big});
        // Yes to the large-files question, which comes before the size check.
        dialogs().setNextAnswer(Answer::Yes);
        encrypt(Window);
        QCOMPARE(messageTexts(), (QStringList{kLargeFiles, kTooLarge}));
        // The attachment comes back and Memo1 stays empty.
        QCOMPARE(state(), expectedState(QString(), {name}, {big}));
        QCOMPARE(workFiles().size(), 1);
        QCOMPARE(memoColor(), QColor(Qt::black));
        QVERIFY(memo()->isEnabled());

        // A decrypted text longer than the text area holds is not shown; nothing changes.
        const std::string tooLong(std::size_t(TFormMain::kMaxTextLength) + 1, 'a');
        const QString zlm = writeFile(QStringLiteral("long.zlm"),
                                      fileBytes(enciphered(PackContainer(bytesOf(tooLong), {}), kPassword)));
        const QStringList before = state();
        dialogs().clearRecords();
        decrypt(File, zlm);
        QCOMPARE(messageTexts(), QStringList{kTooLarge});
        QCOMPARE(state(), before);
    }

    void zelmarinCli_data()
    {
        QTest::addColumn<bool>("windowWrites");
        QTest::newRow("window to zelmarin-cli") << true;
        QTest::newRow("zelmarin-cli to window") << false;
    }

    void zelmarinCli()
    {
#ifndef ZELMARIN_CLI_PATH
        QSKIP("zelmarin-cli is not part of this build");
#else
        QFETCH(bool, windowWrites);
        const QString text = QStringLiteral("Grüße an alle\nzweite Zeile €");
        const QString name = QStringLiteral("Übersicht.txt");
        const QByteArray content = binaryBytes(3000);
        const QString zlm = m_fx->sourcePath(QStringLiteral("shared.zlm"));
        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The cli gets the password from this variable in its environment.
        environment.insert(QStringLiteral("ZELMARIN_PASSWORD"), kPassword);
        cli.setProcessEnvironment(environment);

        if (windowWrites) {
            memo()->setPlainText(text);
            attach({name}, {content});
            encrypt(File, zlm);
            const QString out = m_fx->makeFolder(QStringLiteral("out"));
            cli.start(QStringLiteral(ZELMARIN_CLI_PATH),
                      {QStringLiteral("decrypt"), QStringLiteral("--zlm"), QStringLiteral("--output-dir"), out, zlm});
            // Up to a minute for the child process to finish.
            QVERIFY(cli.waitForFinished(60000));
            QCOMPARE(cli.exitCode(), 0);
            QString expected = text;
#ifdef Q_OS_WIN
            // Standard output is a text stream on Windows.
            expected.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
#endif
            QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()), expected);
            // The attachment is written under out with its own name.
            QCOMPARE(readAll(QDir(out).filePath(name)), content);
        } else {
            const QString message = writeFile(QStringLiteral("message.txt"), text.toUtf8());
            const QString attachment = writeFile(QStringLiteral("cli/") + name, content);
            cli.start(QStringLiteral(ZELMARIN_CLI_PATH),
                      {QStringLiteral("encrypt"), QStringLiteral("--zlm"), QStringLiteral("--message"), message,
                       QStringLiteral("--attach"), attachment, QStringLiteral("--output"), zlm});
            QVERIFY(cli.waitForFinished(60000));
            QCOMPARE(cli.exitCode(), 0);
            decrypt(File, zlm);
            QCOMPARE(messageTexts(), QStringList());
            // What the cli wrote decrypts in the window to the same text, name and bytes.
            QCOMPARE(state(), expectedState(text, {name}, {content}));
        }
#endif
    }
};

ZELMARIN_TEST_MAIN(TestCommands)

#include "test_commands.moc"
