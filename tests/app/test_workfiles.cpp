// Names and files of the working folder: generated, exclusive, private.
#include "fixture.h"

#include "app/WorkFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace zelmarin;
using namespace zelmarin::testing;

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

    void deviceNamesGetAPrefix_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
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

    void deviceNamesGetAPrefix()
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

private:
    std::unique_ptr<AppFixture> m_fx;
};

ZELMARIN_TEST_MAIN(TestWorkFiles)
#include "test_workfiles.moc"
