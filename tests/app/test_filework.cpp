// SPDX-License-Identifier: GPL-3.0-or-later
// Encrypt to File and Decrypt File as long work: the bytes they write and read, Cancel at any
// point, a close while they run, and the progress dialog of a slow one.
#include "fixture.h"

#include "app/BackgroundWork.h"
#include "app/WorkFiles.h"
#include "crypto/blowfish.h"
#include "crypto/codepage.h"
#include "crypto/container.h"
#include "PackContainer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <thread>

using namespace zelmarin;
using namespace zelmarin::testing;

namespace {

using Answer = Dialogs::Answer;

const QString kPassword = QStringLiteral("s3cret Pässe");
const QString kStopWork =
    QStringLiteral("Zelmarin is still working. Stop it and close the window? Nothing of the unfinished work is kept.");
// Larger than a few of the pipeline's pieces (252,000 bytes each), so that work can be cut
// between them.
constexpr int kBigFile = 1000003;

std::string wire(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return ToWireBytes(std::string_view(utf8.constData(), utf8.size()));
}

QByteArray patterned(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 13 + seed + i / 509) & 0xFF);
    return bytes;
}

std::vector<std::uint8_t> deciphered(const QByteArray& file)
{
    TBlowfish cipher;
    const std::string key = wire(kPassword);
    cipher.SetKey(std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()));
    std::vector<std::uint8_t> bytes(file.begin(), file.end());
    cipher.DecryptBuffer(bytes);
    return bytes;
}

enum Command { Encrypt, Decrypt, Attach, Save, EncryptWindow, EncryptClipboard, DecryptWindow, DecryptClipboard };

// Removes the hook however the test ends.
struct AdvanceHook {
    explicit AdvanceHook(std::function<void(BackgroundWork&, std::uint64_t)> hook)
    {
        BackgroundWork::setAdvanceHook(std::move(hook));
    }
    ~AdvanceHook() { BackgroundWork::setAdvanceHook({}); }
};

} // namespace

class TestFileWork : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AppFixture> m_fx;
    std::unique_ptr<TFormMain> m_window;

    QPlainTextEdit* memo() const { return control<QPlainTextEdit>(*m_window, "Memo1"); }
    void click(const char* name) const { control<QToolButton>(*m_window, name)->click(); }
    ScriptedDialogs& dialogs() const { return m_fx->dialogs(); }

    void attach(const QStringList& names, const QList<QByteArray>& contents)
    {
        QStringList paths;
        for (qsizetype i = 0; i < names.size(); ++i)
            paths << m_fx->makeFile(QStringLiteral("in/") + names[i], contents[i]);
        QCOMPARE(m_window->AddFiles(paths), int(paths.size()));
        m_window->ShowFilesPanel();
    }

    // The window's text, each row with a digest of its stored copy, and the working folder.
    QStringList state() const
    {
        QStringList held{QStringLiteral("text=") + memo()->toPlainText()};
        for (int row = 0; row < m_window->attachmentCount(); ++row) {
            const TFileAttach* attach = m_window->attachment(row);
            const QByteArray digest = QCryptographicHash::hash(readAll(attach->StoredFile), QCryptographicHash::Sha1);
            held << attach->FileName + QLatin1Char('=') + QString::fromLatin1(digest.toHex());
        }
        if (!m_window->workDir().isEmpty())
            held << QDir(m_window->workDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        return held;
    }

    QStringList messageTexts() const
    {
        QStringList texts;
        for (const Dialogs::Message& message : dialogs().messages())
            texts << message.text;
        return texts;
    }

    void encryptTo(const QString& zlm)
    {
        dialogs().setNextFile(zlm);
        click("ToolButton2");
    }

    void decryptFrom(const QString& zlm)
    {
        dialogs().setNextFile(zlm);
        click("ToolButton3");
    }

    // A message of a text and two attachments, one of several pieces, encrypted to a file.
    QString encryptedMessage()
    {
        memo()->setPlainText(QStringLiteral("The big one follows."));
        attach({QStringLiteral("big.bin"), QStringLiteral("small.txt")}, {patterned(kBigFile, 1), QByteArray("hi")});
        const QString zlm = m_fx->sourcePath(QStringLiteral("sent.zlm"));
        encryptTo(zlm);
        return zlm;
    }

    // Entries of the folder the encrypted file goes to.
    QStringList outFolder() const
    {
        return QDir(m_fx->sourcePath(QStringLiteral("out")))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<AppFixture>();
        m_window = m_fx->makeWindow();
        control<QToolButton>(*m_window, "DoubleCheckBtn")->setChecked(false);
        control<QLineEdit>(*m_window, "EPassWord")->setText(kPassword);
        QVERIFY(QDir().mkpath(m_fx->sourcePath(QStringLiteral("out"))));
    }

    void cleanup()
    {
        BackgroundWork::setAdvanceHook({});
        QVERIFY(QApplication::overrideCursor() == nullptr);
        m_window.reset();
        m_fx.reset();
    }

    // The encrypted file is exactly the container the window built in memory before, enciphered:
    // the filler (random) is the only part taken from the file itself.
    void encryptedFileIsTheContainer_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<QByteArray>>("contents");
        QTest::newRow("text only") << QStringLiteral("Meet me at noon.\nBring the map.") << QStringList() << QList<QByteArray>();
        QTest::newRow("one empty file") << QString() << QStringList{"empty.txt"} << QList<QByteArray>{QByteArray()};
        QTest::newRow("odd sizes across pieces")
            << QStringLiteral("Grüße – 日本語") << QStringList{"a.bin", "empty", QStringLiteral("Übersicht.dat")}
            << QList<QByteArray>{patterned(251999, 2), QByteArray(), patterned(kBigFile, 3)};
        QTest::newRow("a piece exactly") << QString() << QStringList{"p.bin"} << QList<QByteArray>{patterned(252000 - 22, 4)};
    }

    void encryptedFileIsTheContainer()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QFETCH(QList<QByteArray>, contents);
        memo()->setPlainText(text);
        attach(names, contents);
        const QString zlm = m_fx->sourcePath(QStringLiteral("out/m.zlm"));
        encryptTo(zlm);
        QCOMPARE(messageTexts(), QStringList());
        QCOMPARE(m_window->attachmentCount(), 0);
        QCOMPARE(memo()->toPlainText(), QString());

        const std::vector<std::uint8_t> container = deciphered(readAll(zlm));
        QVERIFY(container.size() >= kEmptyContainerSize);
        const std::string wireText = ToWireBytes(ToCrLf(text.toStdString()));
        std::vector<ContainerFile> files;
        for (qsizetype i = 0; i < names.size(); ++i)
            files.push_back({wire(names[i]), {contents[i].begin(), contents[i].end()}});
        const std::vector<std::uint8_t> expected = PackContainer(
            std::span(reinterpret_cast<const std::uint8_t*>(wireText.data()), wireText.size()), files,
            [&container](std::span<std::uint8_t> out) { std::copy(container.end() - 7, container.end(), out.begin()); });
        QCOMPARE(container.size(), expected.size());
        QVERIFY(container == expected);
        QCOMPARE(outFolder(), QStringList{"m.zlm"});

        // And back: the same text and bytes, stored piece by piece.
        decryptFrom(zlm);
        QCOMPARE(messageTexts(), QStringList());
        QCOMPARE(memo()->toPlainText(), text);
        // An empty file has no record in a message.
        QStringList sent;
        for (qsizetype i = 0; i < names.size(); ++i)
            if (!contents[i].isEmpty())
                sent << names[i];
        QCOMPARE(m_window->attachmentCount(), int(sent.size()));
        for (int row = 0; row < m_window->attachmentCount(); ++row) {
            QCOMPARE(m_window->attachment(row)->FileName, sent[row]);
            QVERIFY(readAll(m_window->attachment(row)->StoredFile) == contents[names.indexOf(sent[row])]);
        }
    }

    // Cancel, wherever it comes, leaves the window, its working folder and the target folder as
    // they were: no partial encrypted file, no partial attachment, an old file untouched.
    void cancelLeavesNothing_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("cancelAt");  // bytes done when Cancel is pressed
        QTest::addColumn<bool>("existing");  // the encrypted file exists before
        const struct {
            Command command;
            const char* name;
        } commands[] = {{Encrypt, "encrypt"},
                        {Decrypt, "decrypt"},
                        {Attach, "attach"},
                        {EncryptWindow, "encrypt window"},
                        {EncryptClipboard, "encrypt to clipboard"},
                        {DecryptWindow, "decrypt window"},
                        {DecryptClipboard, "decrypt from clipboard"}};
        for (const auto& command : commands) {
            QTest::addRow("%s, at the first piece", command.name) << int(command.command) << 1 << false;
            QTest::addRow("%s, in the big attachment", command.name) << int(command.command) << 500000 << false;
            QTest::addRow("%s, at the last piece", command.name) << int(command.command) << kBigFile << false;
        }
        QTest::newRow("encrypt over a file, in the middle") << int(Encrypt) << 500000 << true;
        QTest::newRow("save over a file, in the middle") << int(Save) << 500000 << true;
    }

    void cancelLeavesNothing()
    {
        QFETCH(int, command);
        QFETCH(int, cancelAt);
        QFETCH(bool, existing);
        const QString zlm = m_fx->sourcePath(QStringLiteral("out/m.zlm"));
        const QStringList bigAndSmall{QStringLiteral("big.bin"), QStringLiteral("small.txt")};
        const QList<QByteArray> bigAndSmallBytes{patterned(kBigFile, 1), QByteArray("hi")};
        const bool armored = command == DecryptWindow || command == DecryptClipboard;
        if (command == Decrypt) {
            QFile::rename(encryptedMessage(), zlm);
        } else if (armored) {
            memo()->setPlainText(QStringLiteral("The big one follows."));
            attach(bigAndSmall, bigAndSmallBytes);
            click("ToolButton18");
            QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral(">>>>>>>>")));
            if (command == DecryptWindow)
                memo()->setPlainText(QGuiApplication::clipboard()->text());
        } else if (command == Encrypt || command == Save || command == EncryptWindow || command == EncryptClipboard) {
            memo()->setPlainText(QStringLiteral("The big one follows."));
            attach(bigAndSmall, bigAndSmallBytes);
            if (existing)
                m_fx->makeFile(QStringLiteral("out/m.zlm"), QByteArray("old message"));
        }
        if (command == Save) {
            auto* list = control<QListWidget>(*m_window, "LVFiles");
            list->setCurrentRow(0);
            // The named copy that a save copies from is made first, as for every file command.
            QVERIFY(!m_window->NamedCopyPath(list->item(0)).isEmpty());
        }
        if (command == Decrypt || command == Attach || command == DecryptClipboard) {
            memo()->setPlainText(QStringLiteral("what I had"));
            attach({QStringLiteral("mine.txt")}, {QByteArray("my own")});
        }
        QStringList toAttach;
        if (command == Attach)
            for (qsizetype i = 0; i < bigAndSmall.size(); ++i)
                toAttach << m_fx->makeFile(QStringLiteral("more/") + bigAndSmall[i], bigAndSmallBytes[i]);
        if (command == EncryptClipboard)
            QGuiApplication::clipboard()->setText(QStringLiteral("on the clipboard before"));
        // Encrypt Window asks first about attachments this large.
        if (command == EncryptWindow)
            dialogs().setNextAnswer(Answer::Yes);
        const QStringList before = state();
        const QString clipboardBefore = QGuiApplication::clipboard()->text();
        const QStringList folderBefore = outFolder();
        const QByteArray fileBefore = QFileInfo::exists(zlm) ? readAll(zlm) : QByteArray();
        std::atomic<bool> cancelled{false};
        const AdvanceHook hook([&](BackgroundWork& work, std::uint64_t done) {
            if (done >= std::uint64_t(cancelAt) && !cancelled.exchange(true))
                work.cancel();
        });
        switch (Command(command)) {
        case Encrypt: encryptTo(zlm); break;
        case Decrypt: decryptFrom(zlm); break;
        case Attach: QCOMPARE(m_window->AddFiles(toAttach), 0); break;
        case Save:
            dialogs().setNextFile(zlm);
            m_window->findChild<QAction*>(QStringLiteral("SaveAs1"))->trigger();
            break;
        case EncryptWindow: click("Button1"); break;
        case EncryptClipboard: click("ToolButton18"); break;
        case DecryptWindow: click("Button2"); break;
        case DecryptClipboard: click("ToolButton20"); break;
        }
        QVERIFY(cancelled);
        QStringList said = messageTexts();
        if (command == EncryptWindow && !said.isEmpty() && said.first().startsWith(QStringLiteral("The files you have chosen")))
            said.removeFirst();
        QCOMPARE(said, QStringList());
        QCOMPARE(state(), before);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboardBefore);
        QCOMPARE(outFolder(), folderBefore);
        QCOMPARE(QFileInfo::exists(zlm), !fileBefore.isEmpty());
        if (!fileBefore.isEmpty())
            QCOMPARE(readAll(zlm), fileBefore);
    }

    // Closing the window during the work asks first. Yes stops it and closes once it has
    // stopped, leaving nothing; No lets it finish with the window open and the result in it.
    void closeDuringWork_data()
    {
        QTest::addColumn<bool>("decrypting");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<bool>("fromTray");  // the tray's Exit rather than the window's close
        QTest::newRow("encrypt, stop") << false << true << false;
        QTest::newRow("encrypt, go on") << false << false << false;
        QTest::newRow("decrypt, stop") << true << true << false;
        QTest::newRow("decrypt, go on") << true << false << false;
        QTest::newRow("decrypt, stop, tray's Exit") << true << true << true;
        QTest::newRow("decrypt, go on, tray's Exit") << true << false << true;
    }

    void closeDuringWork()
    {
        QFETCH(bool, decrypting);
        QFETCH(bool, stop);
        QFETCH(bool, fromTray);
        const QString zlm = m_fx->sourcePath(QStringLiteral("out/m.zlm"));
        if (decrypting) {
            QFile::rename(encryptedMessage(), zlm);
        } else {
            memo()->setPlainText(QStringLiteral("The big one follows."));
            attach({QStringLiteral("big.bin")}, {patterned(kBigFile, 1)});
        }
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        dialogs().clearRecords();
        dialogs().setNextAnswer(stop ? Answer::Yes : Answer::No);
        std::atomic<bool> asked{false};
        TFormMain* window = m_window.get();
        const AdvanceHook hook([&](BackgroundWork&, std::uint64_t) {
            // The window's own thread takes the close while this one waits, as a user's would
            // arrive while the work runs.
            if (!asked.exchange(true))
                QMetaObject::invokeMethod(
                    window,
                    [window, fromTray] {
                        if (fromTray)
                            window->findChild<QAction*>(QStringLiteral("Exit1"))->trigger();
                        else
                            window->close();
                    },
                    Qt::BlockingQueuedConnection);
        });
        decrypting ? decryptFrom(zlm) : encryptTo(zlm);
        QCOMPARE(messageTexts(), QStringList{kStopWork});
        QTest::qWait(0);  // the close, once the work has stopped, is queued
        QCOMPARE(m_window->isVisible(), !stop);
        if (decrypting) {
            // Stopped: nothing came; finished: the attachments are in the list, nothing deleted.
            QCOMPARE(m_window->attachmentCount(), stop ? 0 : 2);
            if (!stop)
                QVERIFY(readAll(m_window->attachment(0)->StoredFile) == patterned(kBigFile, 1));
        } else {
            QCOMPARE(QFileInfo::exists(zlm), !stop);
            QCOMPARE(outFolder(), stop ? QStringList() : QStringList{"m.zlm"});
        }
    }

    // One limit for every copy of the program: a file that would make the message larger than
    // kMaxMessageBytes is refused when it is attached, before anything is copied.
    void attachingRefusesWhatNoCopyUnpacks_data()
    {
        QTest::addColumn<qint64>("size");
        // The message holds 12 bytes already (a.txt) and its own 11; the record adds 13 + size.
        const qint64 room = qint64(kMaxMessageBytes) - 11 - (6 + 5 + 1) - 13;
        QTest::newRow("2 GiB") << qint64(kMaxMessageBytes);
        QTest::newRow("one byte too many") << room + 1;
    }

    void attachingRefusesWhatNoCopyUnpacks()
    {
        QFETCH(qint64, size);
        attach({QStringLiteral("a.txt")}, {QByteArray("a")});
        // Sparse: nothing of it is written, and nothing may read it.
        const QString big = m_fx->makeFile(QStringLiteral("in/huge.bin"), QByteArray());
        QFile file(big);
        if (!file.resize(size))
            QSKIP("the folder cannot hold a sparse 2 GiB file");
        const QStringList before = state();
        QCOMPARE(m_window->AddFiles({big}), 0);
        QCOMPARE(state(), before);
        QCOMPARE(messageTexts(),
                 QStringList{QStringLiteral("Not attached: huge.bin. A message holds at most 2 GiB in all, and with "
                                            "this it would hold more; no copy of Zelmarin could open it.")});
    }

    // A slow source: after half a second the progress dialog says what is done and how far, and
    // its Cancel stops the work; meanwhile the window takes no input.
    void progressOfSlowWork()
    {
        memo()->setPlainText(QStringLiteral("The big one follows."));
        attach({QStringLiteral("big.bin")}, {patterned(4 * kBigFile, 1)});
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        const QStringList before = state();
        // Sixteen pieces of 60 ms each: about a second in all.
        const AdvanceHook hook([](BackgroundWork&, std::uint64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(60)); });
        QString label, accessible;
        int value = -1, maximum = -1;
        bool typed = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (!typed) {
                // Typing during the work waits; nothing reaches the text.
                QTest::keyClicks(memo(), QStringLiteral("zz"));
                typed = true;
            }
            auto* progress = m_window->findChild<QProgressDialog*>(QStringLiteral("WorkProgress"));
            if (!progress || !progress->isVisible() || progress->value() <= 0)
                return;
            label = progress->labelText();
            accessible = progress->accessibleName();
            value = progress->value();
            maximum = progress->maximum();
            auto* cancel = progress->findChild<QPushButton*>();
            QVERIFY(cancel);
            QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
            cancel->click();
            watch.stop();
        });
        watch.start(20);
        encryptTo(m_fx->sourcePath(QStringLiteral("out/m.zlm")));
        QCOMPARE(label, QStringLiteral("Encrypting to m.zlm..."));
        QCOMPARE(accessible, label);
        QVERIFY2(value > 0 && value < maximum, qPrintable(QStringLiteral("%1 of %2").arg(value).arg(maximum)));
        QVERIFY(typed);
        QCOMPARE(state(), before);
        QCOMPARE(outFolder(), QStringList());
        QCOMPARE(messageTexts(), QStringList());
    }
};

QTEST_MAIN(TestFileWork)
#include "test_filework.moc"
