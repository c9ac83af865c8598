// SPDX-License-Identifier: GPL-3.0-or-later
// Names and files of the working folder: generated, exclusive, private; and where it goes
// when others can write to the temporary folder.
#include "fixture.h"

#include "app/WorkFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QToolButton>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace zelmarin;
using namespace zelmarin::testing;

namespace {

#ifdef Q_OS_UNIX
// Another account of the system ("nobody"), for what only another user can do to a shared
// folder; only root can act as it.
constexpr int kOtherAccount = 65534;

// Runs `script` with sh in `folder`, as the other account or as this user. False when it
// could not be run or failed.
bool runShell(const QString& folder, const QString& script, bool asOther)
{
    QProcess shell;
    shell.setWorkingDirectory(folder);
    shell.setProcessChannelMode(QProcess::ForwardedChannels);
    const QStringList command{QStringLiteral("sh"), QStringLiteral("-c"), script};
    if (asOther)
        shell.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=%1").arg(kOtherAccount),
                                                           QStringLiteral("--regid=%1").arg(kOtherAccount),
                                                           QStringLiteral("--clear-groups")}
                                                   + command);
    else
        shell.start(command.first(), command.mid(1));
    return shell.waitForFinished(120000) && shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0;
}
#endif

} // namespace

class TestWorkFiles : public QObject {
    Q_OBJECT

private slots:
    void init() { m_fx = std::make_unique<AppFixture>(); }
    void cleanup() { m_fx.reset(); }

    void generatedNames()
    {
        QCOMPARE(WorkFiles::generatedName(1), QStringLiteral("blo1.tmp"));
        QCOMPARE(WorkFiles::generatedName(0x1A2B), QStringLiteral("blo1A2B.tmp"));
        QCOMPARE(WorkFiles::generatedName(0xFFFF), QStringLiteral("bloFFFF.tmp"));
    }

    // One row at least for each rule that safeFileName lists; device names take several.
    void fileNameRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("folders cut off") << QStringLiteral("C:\\Users/x:report.pdf") << QStringLiteral("report.pdf");
        QTest::newRow("control characters") << QStringLiteral("a\tb\x7F c.txt") << QStringLiteral("a_b_ c.txt");
        QTest::newRow("reserved punctuation") << QStringLiteral("<a>|\"b\"?*.txt") << QStringLiteral("_a___b___.txt");
        QTest::newRow("direction override") << QStringLiteral("invoice\u202Etxt.exe") << QStringLiteral("invoice_txt.exe");
        QTest::newRow("zero width, soft hyphen") << QStringLiteral("a\u200Bb\u00ADc") << QStringLiteral("a_b_c");
        QTest::newRow("line separator") << QStringLiteral("a\u2028b") << QStringLiteral("a_b");
        QTest::newRow("tag character") << QString::fromUcs4(U"a\U000E0041b") << QStringLiteral("a_b");
        QTest::newRow("empty") << QString() << QStringLiteral("attachment");
        QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("attachment");
        QTest::newRow("hidden file") << QStringLiteral(".profile") << QStringLiteral("_.profile");
        QTest::newRow("visible letters stay") << QStringLiteral("Überweisung ñ 日本.pdf") << QStringLiteral("Überweisung ñ 日本.pdf");
        QTest::newRow("nul.txt") << QStringLiteral("nul.txt") << QStringLiteral("_nul.txt");
        QTest::newRow("COM1") << QStringLiteral("COM1") << QStringLiteral("_COM1");
        QTest::newRow("con") << QStringLiteral("con") << QStringLiteral("_con");
        QTest::newRow("Lpt9.tar.gz") << QStringLiteral("Lpt9.tar.gz") << QStringLiteral("_Lpt9.tar.gz");
        QTest::newRow("NUL .txt") << QStringLiteral("NUL .txt") << QStringLiteral("_NUL .txt");
        QTest::newRow("COM1 superscript") << QStringLiteral("COM\u00B9.txt") << QStringLiteral("_COM\u00B9.txt");
        QTest::newRow("path") << QStringLiteral("..\\aux.h") << QStringLiteral("_aux.h");
        QTest::newRow("console.txt") << QStringLiteral("console.txt") << QStringLiteral("console.txt");
        QTest::newRow("COM10") << QStringLiteral("COM10") << QStringLiteral("COM10");
        QTest::newRow("nullify") << QStringLiteral("nullify") << QStringLiteral("nullify");
    }

    void fileNameRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(WorkFiles::safeFileName(name), safe);
    }

    void fileNamesAlreadyTakenArePassedOver()
    {
        const QDir dir(m_fx->tempPath());
        const QString outside = m_fx->makeFile(QStringLiteral("victim.txt"), QByteArray("keep me"));
        QVERIFY(QFile(dir.filePath(QStringLiteral("blo10.tmp"))).open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(outside, dir.filePath(QStringLiteral("blo11.tmp"))));
        QVERIFY(QFile::link(m_fx->sourcePath(QStringLiteral("nothing")), dir.filePath(QStringLiteral("blo12.tmp"))));
        QVERIFY(dir.mkdir(QStringLiteral("blo13.tmp")));

        const QString made = WorkFiles::createUniqueFile(dir.path(), 0x10);
        QCOMPARE(made, dir.filePath(QStringLiteral("blo14.tmp")));
        QVERIFY(QFileInfo(made).isFile());
        QCOMPARE(QFileInfo(made).size(), 0);
        QCOMPARE(readAll(outside), QByteArray("keep me"));
        QVERIFY(!QFileInfo::exists(m_fx->sourcePath(QStringLiteral("nothing"))));
    }

    void folderNamesAlreadyTakenArePassedOver()
    {
        const QDir dir(m_fx->tempPath());
        QVERIFY(dir.mkdir(QStringLiteral("blo20.tmp")));
        QVERIFY(QFile(dir.filePath(QStringLiteral("blo21.tmp"))).open(QIODevice::WriteOnly));
        const QString made = WorkFiles::createUniqueDir(dir.path(), 0x20);
        QCOMPARE(made, dir.filePath(QStringLiteral("blo22.tmp")));
        QVERIFY(QFileInfo(made).isDir());
    }

    void numbersWrapAround()
    {
        const QDir dir(m_fx->tempPath());
        QVERIFY(QFile(dir.filePath(QStringLiteral("bloFFFF.tmp"))).open(QIODevice::WriteOnly));
        QCOMPARE(WorkFiles::createUniqueFile(dir.path(), 0xFFFF), dir.filePath(QStringLiteral("blo1.tmp")));
    }

    void noParentNoName()
    {
        // An unset or vanished temporary folder must never fall back to the current folder.
        QCOMPARE(WorkFiles::createUniqueDir(QString()), QString());
        QCOMPARE(WorkFiles::createUniqueFile(QString()), QString());
        QCOMPARE(WorkFiles::createUniqueDir(m_fx->sourcePath(QStringLiteral("gone"))), QString());
    }

    void copyToNewFileNeverOverwrites()
    {
        const QString source = m_fx->makeFile(QStringLiteral("source.txt"), QByteArray("new"));
        const QString dest = m_fx->makeFile(QStringLiteral("dest.txt"), QByteArray("old"));
        QVERIFY(!WorkFiles::copyToNewFile(source, dest));
        QCOMPARE(readAll(dest), QByteArray("old"));
        const QString fresh = m_fx->sourcePath(QStringLiteral("fresh.txt"));
        QVERIFY(WorkFiles::copyToNewFile(source, fresh));
        QCOMPARE(readAll(fresh), QByteArray("new"));
        // A source that cannot be read leaves nothing behind.
        QVERIFY(!WorkFiles::copyToNewFile(m_fx->sourcePath(QStringLiteral("missing")), m_fx->sourcePath(QStringLiteral("x"))));
        QVERIFY(!QFileInfo::exists(m_fx->sourcePath(QStringLiteral("x"))));
    }

    void workDirThatCannotGoStaysMarked_data()
    {
        QTest::addColumn<bool>("holdParent");  // else a file inside cannot be deleted
        QTest::newRow("a file held") << false;
        QTest::newRow("the parent held") << true;
    }

    void workDirThatCannotGoStaysMarked()
    {
#ifndef Q_OS_UNIX
        QSKIP("uses file modes");
#else
        // A working folder that cannot be removed keeps its owner file, so that the next run
        // still knows it for ours and removes it then.
        QFETCH(bool, holdParent);
        const QString parent = m_fx->makeFolder(QStringLiteral("parent"));
        const QString dir = WorkFiles::createWorkDir(parent);
        QVERIFY(!dir.isEmpty());
        const QString owner = QDir(dir).filePath(QLatin1String(WorkFiles::kOwnerFileName));
        const QByteArray record = readAll(owner);
        QVERIFY(record.contains("pid=" + QByteArray::number(QCoreApplication::applicationPid())));
        QVERIFY(QFile(QDir(dir).filePath(QStringLiteral("blo1.tmp"))).open(QIODevice::WriteOnly));
        // Under root, whom file modes do not stop, the held path is the file itself.
        const QString held = holdParent ? parent : ::geteuid() == 0 ? QDir(dir).filePath(QStringLiteral("blo1.tmp")) : dir;
        if (!setUnchangeable(held, true))
            QSKIP("cannot make a file that stays here");
        int error = 0;
        const bool removed = WorkFiles::removeWorkDir(dir, &error);
        setUnchangeable(held, false);
        QVERIFY(!removed);
        QVERIFY(error != 0);
        QVERIFY(QFileInfo(dir).isDir());
        QCOMPARE(readAll(owner), record);
        QCOMPARE(modeOf(owner), 0600);
        QVERIFY(WorkFiles::removeWorkDir(dir, &error));
        QVERIFY(!QFileInfo::exists(dir));
#endif
    }

    void placeInTheTemporaryFolder_data()
    {
        // Where others could rename our folder and put a link in its place, nothing is used.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("ownedByOther");
        QTest::addColumn<bool>("inPrivateFolder");
        QTest::addColumn<bool>("refused");
        QTest::newRow("this user's alone") << 0755 << false << false << false;
        QTest::newRow("everyone's, sticky") << 01777 << false << true << false;
        QTest::newRow("the group's, sticky") << 01775 << false << true << false;
        QTest::newRow("everyone's") << 0777 << false << false << true;
        QTest::newRow("the group's") << 0775 << false << false << true;
        QTest::newRow("another user's") << 0755 << true << false << true;
        QTest::newRow("another user's, sticky") << 01777 << true << false << true;
    }

    void placeInTheTemporaryFolder()
    {
#ifndef Q_OS_UNIX
        QSKIP("the temporary folder lies in the user's own profile");
#else
        QFETCH(int, mode);
        QFETCH(bool, ownedByOther);
        QFETCH(bool, inPrivateFolder);
        QFETCH(bool, refused);
        const QString temp = m_fx->tempPath();
        const QByteArray tempName = QFile::encodeName(temp);
        if (ownedByOther && ::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        QCOMPARE(::chmod(tempName.constData(), mode_t(mode)), 0);
        if (ownedByOther)
            QCOMPARE(::chown(tempName.constData(), kOtherAccount, kOtherAccount), 0);

        QString problem;
        const QString parent = WorkFiles::tempParent(&problem);
        const QString own = QDir(temp).filePath(WorkFiles::privateFolderName());
        if (refused) {
            QCOMPARE(parent, QString());
            QCOMPARE(problem, temp + QStringLiteral(" lets other users rename what is in it (it has no sticky bit, "
                                                    "or belongs to another user)."));
            QVERIFY(!QFileInfo::exists(own));
            QCOMPARE(WorkFiles::createPreferredWorkDir(), QString());
            QCOMPARE(m_fx->tempEntries(), QStringList());
            return;
        }
        QCOMPARE(problem, QString());
        QCOMPARE(parent, inPrivateFolder ? own : temp);
        QCOMPARE(QFileInfo::exists(own), inPrivateFolder);
        if (inPrivateFolder)
            QCOMPARE(modeOf(own), 0700);
        // Made once, then found again.
        QCOMPARE(WorkFiles::tempParent(), parent);
        const QString dir = WorkFiles::createPreferredWorkDir();
        QCOMPARE(QFileInfo(dir).absolutePath(), parent);
        QVERIFY(WorkFiles::removeWorkDir(dir));
#endif
    }

    void privateFolderThatCannotBeTrusted_data()
    {
        QTest::addColumn<bool>("byOther");  // made by the other account
        QTest::addColumn<QString>("script"); // makes %1 in the temporary folder
        QTest::addColumn<QString>("reason"); // after the folder's path
        QTest::newRow("another user's folder") << true << QStringLiteral("mkdir -m 0777 %1")
                                               << QStringLiteral(" belongs to another user.");
        QTest::newRow("another user's link") << true
                                             << QStringLiteral("mkdir -m 0777 theirs && ln -s theirs %1")
                                             << QStringLiteral(" is a link, not a folder of your own.");
        QTest::newRow("a link to a folder of ours") << false
                                                    << QStringLiteral("mkdir -m 0700 ours && ln -s ours %1")
                                                    << QStringLiteral(" is a link, not a folder of your own.");
        QTest::newRow("a file") << false << QStringLiteral(": > %1") << QStringLiteral(" is not a folder.");
        QTest::newRow("a folder of ours open to others") << false << QStringLiteral("mkdir -m 0755 %1")
                                                         << QStringLiteral(" is open to other users (mode 0755).");
    }

    void privateFolderThatCannotBeTrusted()
    {
#ifndef Q_OS_UNIX
        QSKIP("the temporary folder lies in the user's own profile");
#else
        QFETCH(bool, byOther);
        QFETCH(QString, script);
        QFETCH(QString, reason);
        if (byOther && ::geteuid() != 0)
            QSKIP("needs root to act as another user");
        const QString temp = m_fx->tempPath();
        QCOMPARE(::chmod(QFile::encodeName(temp).constData(), 01777), 0);
        const QString name = WorkFiles::privateFolderName();
        QVERIFY(runShell(temp, script.arg(name), byOther));
        const QStringList before = m_fx->tempEntries();
        const QString expected = QDir(temp).filePath(name) + reason;

        QString problem;
        QCOMPARE(WorkFiles::tempParent(&problem), QString());
        QCOMPARE(problem, expected);

        const auto window = m_fx->makeWindow();
        attach(*window, m_fx->makeFile(QStringLiteral("a.txt"), 10));
        QCOMPARE(window->attachmentCount(), 0);
        QCOMPARE(m_fx->dialogs().messages().size(), 1);
        QCOMPARE(m_fx->dialogs().messages().first().text, QStringLiteral("Unable to create working directory!\n") + expected);
        // Nothing was made in it, nor through it.
        QCOMPARE(m_fx->tempEntries(), before);
#endif
    }

    void everyNameTakenInASharedFolder()
    {
#ifndef Q_OS_UNIX
        QSKIP("the temporary folder lies in the user's own profile");
#else
        // Under root the names are taken by another user, as they would be on a shared machine;
        // else by this user, which shows the same.
        const QString temp = m_fx->tempPath();
        QCOMPARE(::chmod(QFile::encodeName(temp).constData(), 01777), 0);
        // Files rather than folders, which take as long to delete as the rest of the tests to run.
        QVERIFY(runShell(temp, QStringLiteral("printf 'blo%X.tmp\\n' $(seq 1 65535) | xargs touch"), ::geteuid() == 0));
        QVERIFY(QFileInfo(QDir(temp).filePath(QStringLiteral("bloFFFF.tmp"))).isFile());

        const auto window = m_fx->makeWindow();
        attach(*window, m_fx->makeFile(QStringLiteral("a.txt"), QByteArray("plain")));
        QCOMPARE(window->attachmentCount(), 1);
        QCOMPARE(m_fx->dialogs().messages().size(), 0);
        QCOMPARE(QFileInfo(window->workDir()).absolutePath(), QDir(temp).filePath(WorkFiles::privateFolderName()));
        QCOMPARE(readAll(window->attachment(0)->StoredFile), QByteArray("plain"));
        const QString dir = window->workDir();
        QVERIFY(window->close());
        QVERIFY(!QFileInfo::exists(dir));
#endif
    }

private:
    // Attaches `file` as a user does, so that a folder that cannot be made shows its message.
    void attach(TFormMain& window, const QString& file) const
    {
        window.show();
        m_fx->dialogs().setNextFiles({file});
        control<QToolButton>(window, "SpeedButton5")->click();
    }

    std::unique_ptr<AppFixture> m_fx;
};

ZELMARIN_TEST_MAIN(TestWorkFiles)
#include "test_workfiles.moc"
