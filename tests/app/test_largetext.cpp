// SPDX-License-Identifier: GPL-3.0-or-later
// Encrypt Window and Decrypt Window with a message of several megabytes, whose armored text the
// text area holds in groups of lines: what the user and the other commands see of that text
// must be its lines exactly.
#include "fixture.h"

#include "crypto/armor.h"
#include "crypto/blowfish.h"
#include "crypto/codepage.h"
#include "crypto/container.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>

using namespace zelmarin;
using namespace zelmarin::testing;

namespace {

const QString kPassword = QStringLiteral("lang und breit");
const QColor kMaroon(128, 0, 0);
const QColor kBlue(0, 0, 255);

std::string wire(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return ToWireBytes(std::string_view(utf8.constData(), utf8.size()));
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// A letter of a few thousand lines, with characters beyond ASCII and a no-break space.
QString letter()
{
    QStringList lines;
    for (int i = 1; i <= 6000; ++i)
        lines << QStringLiteral("Zeile %1: Grüße aus Köln,\u00a0bis bald.").arg(i);
    return lines.join(QLatin1Char('\n'));
}

// What a recipient's copy makes of armored text: the deciphered container.
struct Unpacked {
    std::vector<std::uint8_t> enciphered;
    std::string text;  // the text record as it travels (CR LF, single-byte)
    QList<QByteArray> files;
};

std::vector<std::uint8_t> deciphered(std::vector<std::uint8_t> container)
{
    TBlowfish cipher;
    const std::string key = wire(kPassword);
    cipher.SetKey({reinterpret_cast<const std::uint8_t*>(key.data()), key.size()});
    cipher.DecryptBuffer(container);
    return container;
}

Unpacked unpackArmored(const QString& armored)
{
    Unpacked result;
    TArmorBuffer armor;
    const QByteArray bytes = armored.toLatin1();
    const std::span<std::uint8_t> decoded = armor.Decode(std::string_view(bytes.constData(), bytes.size()));
    result.enciphered.assign(decoded.begin(), decoded.end());
    const std::vector<std::uint8_t> plain = deciphered(result.enciphered);
    const UnpackResult unpacked = UnpackContainer(plain);
    if (!unpacked.checksumOk)
        return result;
    for (const UnpackedRecord& record : unpacked.records) {
        if (record.kind == UnpackedRecord::Kind::Text)
            result.text.assign(reinterpret_cast<const char*>(record.bytes.data()), record.bytes.size());
        else
            result.files << QByteArray(reinterpret_cast<const char*>(record.bytes.data()), qsizetype(record.bytes.size()));
    }
    return result;
}

} // namespace

class TestLargeText : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AppFixture> m_fx;
    std::unique_ptr<TFormMain> m_window;
    QByteArray m_attachment;
    QString m_letter;

    QPlainTextEdit* memo() const { return control<QPlainTextEdit>(*m_window, "Memo1"); }
    void click(const char* name) const { control<QToolButton>(*m_window, name)->click(); }
    QColor memoColor() const { return memo()->palette().color(QPalette::Active, QPalette::Text); }

    // Encrypt Window of the letter and a 1.5 MB attachment: an armored text of some 75000 lines.
    // Returns that text as it should read: the armor of the enciphered bytes, lines ended by '\n'.
    QString encryptLargeMessage()
    {
        memo()->setPlainText(m_letter);
        const QString path = m_fx->makeFile(QStringLiteral("in/photo.raw"), m_attachment);
        if (m_window->AddFiles({path}) != 1)
            return {};
        m_window->ShowFilesPanel();
        m_fx->dialogs().setNextAnswer(Dialogs::Answer::Yes);  // the question about large attachments
        click("Button1");
        QCoreApplication::processEvents();
        const Unpacked unpacked = unpackArmored(memo()->toPlainText());
        return QString::fromLatin1(TArmorBuffer::Encode(unpacked.enciphered)).replace(QStringLiteral("\r\n"),
                                                                                      QStringLiteral("\n"));
    }

private slots:
    void initTestCase()
    {
        m_attachment = randomBytes(1500 * 1000);
        m_letter = letter();
    }

    void init()
    {
        m_fx = std::make_unique<AppFixture>();
        m_window = m_fx->makeWindow();
        m_window->show();
        control<QToolButton>(*m_window, "DoubleCheckBtn")->setChecked(false);
        control<QLineEdit>(*m_window, "EPassWord")->setText(kPassword);
        QGuiApplication::clipboard()->clear();
    }

    void cleanup()
    {
        m_window.reset();
        m_fx.reset();
    }

    void roundTrip()
    {
        const QString armored = encryptLargeMessage();
        QVERIFY(armored.count(QLatin1Char('\n')) > 70000);
        // The window shows exactly the armor of the message, and the message is the one sent.
        QCOMPARE(memo()->toPlainText(), armored);
        const Unpacked sent = unpackArmored(memo()->toPlainText());
        QCOMPARE(sent.text, ToWireBytes(ToCrLf(m_letter.toUtf8().toStdString())));
        QCOMPARE(sent.files, QList<QByteArray>{m_attachment});
        QCOMPARE(memoColor(), kMaroon);
        QCOMPARE(m_window->attachmentCount(), 0);

        click("Button2");
        QCOMPARE(memo()->toPlainText(), QString(m_letter).replace(QChar::Nbsp, QLatin1Char(' ')));
        QCOMPARE(memo()->document()->toRawText().count(QChar::Nbsp), 6000);
        QCOMPARE(memoColor(), kBlue);
        QCOMPARE(memo()->textCursor().position(), 0);
        QVERIFY(!memo()->textCursor().hasSelection());
        QCOMPARE(m_window->attachmentCount(), 1);
        QCOMPARE(m_window->attachment(0)->FileName, QStringLiteral("photo.raw"));
        QCOMPARE(readAll(m_window->attachment(0)->StoredFile), m_attachment);
        QCOMPARE(m_fx->dialogs().messages().size(), 1);  // only the question about large attachments
    }

    void pastedMessageDecrypts()
    {
        // The recipient pastes the e-mail (lines ended by CR LF) and decrypts it.
        QString armored = encryptLargeMessage();
        QVERIFY(!armored.isEmpty());
        QGuiApplication::clipboard()->setText(QString(armored).replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
        memo()->clear();
        memo()->setFocus();
        QTest::keySequence(memo(), QKeySequence::Paste);
        QCOMPARE(memo()->toPlainText(), armored);
        // Loaded as a command loads it: a text block holds many lines.
        QVERIFY(memo()->document()->blockCount() < armored.count(QLatin1Char('\n')) / 10);
        QCOMPARE(memo()->textCursor().position(), memo()->document()->characterCount() - 1);
        click("Button2");
        QCOMPARE(m_window->attachmentCount(), 1);
        QCOMPARE(readAll(m_window->attachment(0)->StoredFile), m_attachment);
        QCOMPARE(memoColor(), kBlue);
    }

    void pasteGoesWhereTheCaretIs_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("long paste") << 9000 << false;
        QTest::newRow("long drop") << 9000 << true;
        QTest::newRow("short paste") << 3 << false;
    }

    void pasteGoesWhereTheCaretIs()
    {
        QFETCH(int, lines);
        QFETCH(bool, dropped);
        QStringList pasted;
        for (int i = 0; i < lines; ++i)
            pasted << QStringLiteral("pasted line %1").arg(i);
        const QString text = pasted.join(QStringLiteral("\r\n"));
        const QString shown = pasted.join(QLatin1Char('\n'));
        memo()->setPlainText(QStringLiteral("first\nmiddle\nlast"));
        // "middle" selected: the paste takes its place.
        QTextCursor cursor = memo()->textCursor();
        cursor.setPosition(6);
        cursor.setPosition(12, QTextCursor::KeepAnchor);
        memo()->setTextCursor(cursor);
        QMimeData mime;
        mime.setText(text);
        if (dropped) {
            // A drop puts the text where it lands: in front of "last".
            const QPoint at = memo()->cursorRect(QTextCursor(memo()->document()->findBlockByNumber(2))).center();
            QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(memo()->viewport(), &enter);
            QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(memo()->viewport(), &drop);
            QVERIFY(drop.isAccepted());
            QCOMPARE(memo()->toPlainText(), QStringLiteral("first\nmiddle\n") + shown + QStringLiteral("last"));
            QCOMPARE(memo()->textCursor().position(), 13 + shown.size());
        } else {
            QGuiApplication::clipboard()->setMimeData(new QMimeData);
            QGuiApplication::clipboard()->setText(text);
            click("SpeedButton3");
            QCOMPARE(memo()->toPlainText(), QStringLiteral("first\n") + shown + QStringLiteral("\nlast"));
            QCOMPARE(memo()->textCursor().position(), 6 + shown.size());
        }
        QVERIFY(m_fx->dialogs().messages().isEmpty());
        // A short paste is undone like any edit.
        if (lines < 10) {
            click("SpeedButton4");
            QCOMPARE(memo()->toPlainText(), QStringLiteral("first\nmiddle\nlast"));
        }
    }

    void pastePastTheLimitIsRefused()
    {
        memo()->setPlainText(QStringLiteral("abcdef"));
        QTextCursor cursor = memo()->textCursor();
        cursor.setPosition(2);
        cursor.setPosition(6, QTextCursor::KeepAnchor);  // "cdef" goes, "ab" stays
        memo()->setTextCursor(cursor);
        // Two characters kept and 127,999,999 pasted: one more than the text area holds.
        QGuiApplication::clipboard()->setText(QString(TFormMain::kMaxTextLength - 1, QLatin1Char('x')));
        click("SpeedButton3");
        QCOMPARE(m_fx->dialogs().messages().size(), 1);
        QCOMPARE(m_fx->dialogs().messages().first().text, QStringLiteral("The text size is too large to be displayed!"));
        QCOMPARE(m_fx->dialogs().messages().first().title, QStringLiteral("Zelmarin"));
        QCOMPARE(memo()->toPlainText(), QStringLiteral("abcdef"));
        QGuiApplication::clipboard()->clear();
    }

    void copyGivesLines()
    {
        const QString armored = encryptLargeMessage();
        QVERIFY(!armored.isEmpty());
        const QTextDocument* doc = memo()->document();
        // From inside one line deep in the text to inside another, across many lines.
        const int from = int(armored.indexOf(QLatin1Char('\n'), 4000 * 43)) + 7;
        const int to = int(armored.indexOf(QLatin1Char('\n'), 4300 * 43)) + 11;
        QTextCursor cursor(memo()->document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        memo()->setTextCursor(cursor);
        QVERIFY(doc->findBlock(from) != doc->findBlock(to));
        click("SpeedButton1");
        const QString copied = QGuiApplication::clipboard()->text();
        QCOMPARE(copied, armored.mid(from, to - from));
        QCOMPARE(copied.count(QLatin1Char('\n')), 300);
    }

    void saveWritesTheLines()
    {
        const QString armored = encryptLargeMessage();
        QVERIFY(!armored.isEmpty());
        const QString path = QDir(m_fx->tempPath()).filePath(QStringLiteral("message.txt"));
        m_fx->dialogs().setNextFile(path);
        click("SaveBtn");
        QString saved = QString::fromUtf8(readAll(path));
        // A text file ends its lines as the system does.
        saved.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QCOMPARE(saved, armored);
    }

    void typingTurnsTheTextBlack()
    {
        const QColor normal = memoColor();
        QVERIFY(!encryptLargeMessage().isEmpty());
        QCOMPARE(memoColor(), kMaroon);
        QCOMPARE(memo()->textCursor().position(), 0);
        QTest::keyClick(memo(), Qt::Key_Down);
        QCOMPARE(memoColor(), kMaroon);
        QTest::keyClick(memo(), 'z');
        QCOMPARE(memoColor(), normal);
        QVERIFY(memo()->toPlainText().contains(QStringLiteral("\nz---")));
    }

    void encryptsTheShownLines()
    {
        // The armored text shown, encrypted again as the text of a message, travels with CR LF
        // between its lines, whatever the text area keeps between them.
        const QString armored = encryptLargeMessage();
        QVERIFY(!armored.isEmpty());
        const QString zlm = QDir(m_fx->tempPath()).filePath(QStringLiteral("again.zlm"));
        m_fx->dialogs().setNextFile(zlm);
        click("ToolButton2");
        QVERIFY(memo()->document()->isEmpty());
        const QByteArray file = readAll(zlm);
        const std::vector<std::uint8_t> container = deciphered({file.begin(), file.end()});
        const UnpackResult unpacked = UnpackContainer(container);
        QVERIFY(unpacked.checksumOk);
        QCOMPARE(unpacked.records.size(), std::size_t(1));
        const std::span<const std::uint8_t> text = unpacked.records[0].bytes;
        QCOMPARE(std::string(reinterpret_cast<const char*>(text.data()), text.size()),
                 ToCrLf(armored.toLatin1().toStdString()));
    }
};

ZELMARIN_TEST_MAIN(TestLargeText)
#include "test_largetext.moc"
