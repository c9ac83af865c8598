// SPDX-License-Identifier: GPL-3.0-or-later
// Where the window keeps its attachments' bytes, without a window: the in-memory folder and
// the spill to disk, named copies, and the clean-up.
#include "fixture.h"

#include "app/AttachmentStore.h"
#include "app/CommandGuard.h"
#include "app/WorkFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <limits>
#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

using namespace zelmarin;
using namespace zelmarin::testing;

namespace {

constexpr quint64 kReserve = quint64(16) << 20;  // what the in-memory folder keeps free
constexpr quint64 kUnknown = std::numeric_limits<quint64>::max();  // the system cannot tell

// The runtime folder, in memory, is Linux's: the cases that need it run there only.
#ifdef Q_OS_LINUX

// The folder that holds the working folder a file lies in.
QString placeOf(const QString& file) { return QFileInfo(QFileInfo(file).absolutePath()).absolutePath(); }

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Every file below `folder` but the working folders' owner files.
QStringList storedFiles(const QString& folder)
{
    QStringList files;
    if (folder.isEmpty())
        return files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (QFileInfo(file).fileName() != QLatin1String(WorkFiles::kOwnerFileName))
            files << file;
    }
    return files;
}
#endif

} // namespace

class TestAttachmentStore : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_fx = std::make_unique<AppFixture>();
        m_refusals.clear();
    }
    void cleanup() { m_fx.reset(); }

    // A file goes to memory while it fits there twice (stored and named copy) with the reserve
    // to spare; else to the folder on disk, which is private and marked like the other.
    void placeBySize_data()
    {
        QTest::addColumn<bool>("runtime");
        QTest::addColumn<quint64>("free");  // in the runtime folder
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<bool>("inMemory");
        QTest::newRow("fits with the reserve") << true << 2 * 1000 + kReserve << quint64(1000) << true;
        QTest::newRow("a byte short") << true << 2 * 1000 + kReserve - 1 << quint64(1000) << false;
        QTest::newRow("fits once only") << true << 1500 + kReserve << quint64(1000) << false;
        QTest::newRow("cannot tell") << true << kUnknown << (quint64(1) << 40) << true;
        QTest::newRow("twice overflows") << true << (quint64(1) << 40) << kUnknown / 2 + 1 << false;
        QTest::newRow("no runtime folder") << false << quint64(0) << quint64(1000) << false;
    }

    void placeBySize()
    {
#ifndef Q_OS_LINUX
        QSKIP("the runtime folder is Linux's");
#else
        QFETCH(bool, runtime);
        QFETCH(quint64, free);
        QFETCH(quint64, bytes);
        QFETCH(bool, inMemory);
        const QString memory = runtime ? useRuntimeFolder() : QString();
        WorkFiles::setFreeSpaceQuery([memory, free](const QString& path) -> std::optional<quint64> {
            if (!memory.isEmpty() && path.startsWith(memory))
                return free == kUnknown ? std::nullopt : std::optional(free);
            return quint64(1) << 50;
        });
        {
            AttachmentStore store(refusedFolder());
            const QString file = store.newFile(bytes);
            QVERIFY(!file.isEmpty());
            QCOMPARE(placeOf(file), inMemory ? memory : m_fx->tempPath());
            QCOMPARE(modeOf(QFileInfo(file).absolutePath()), 0700);
            QCOMPARE(modeOf(file), 0600);
            QVERIFY(QFileInfo::exists(QDir(QFileInfo(file).absolutePath()).filePath(QLatin1String(WorkFiles::kOwnerFileName))));
            // The next file of that size goes to the same folder, not to one more.
            QCOMPARE(QFileInfo(store.newFile(bytes)).absolutePath(), QFileInfo(file).absolutePath());
        }
        // The store takes its folders with it.
        QCOMPARE(m_fx->tempEntries(), QStringList());
        if (runtime)
            QCOMPARE(entriesOf(memory), QStringList());
#endif
    }

    // Filling a file can still fail where the free space looked enough: from memory the file is
    // made again on disk; what fails on disk too is not kept anywhere.
    void fillThatFails_data()
    {
        QTest::addColumn<bool>("runtime");
        QTest::addColumn<QString>("failsIn");  // "memory", "disk", "both" or ""
        QTest::addColumn<QString>("storedIn");  // "memory", "disk" or "" (not stored)
        QTest::newRow("fills in memory") << true << "" << "memory";
        QTest::newRow("memory full") << true << "memory" << "disk";
        QTest::newRow("memory and disk full") << true << "both" << "";
        QTest::newRow("fills on disk") << false << "" << "disk";
        QTest::newRow("disk full") << false << "disk" << "";
    }

    void fillThatFails()
    {
#ifndef Q_OS_LINUX
        QSKIP("the runtime folder is Linux's");
#else
        QFETCH(bool, runtime);
        QFETCH(QString, failsIn);
        QFETCH(QString, storedIn);
        const QString memory = runtime ? useRuntimeFolder() : QString();
        WorkFiles::setFreeSpaceQuery([](const QString&) -> std::optional<quint64> { return quint64(1) << 50; });
        AttachmentStore store(refusedFolder());
        QStringList tried;
        const QString stored = store.storeNewFile(5, [&](const QString& path) {
            const QString where = placeOf(path) == memory ? QStringLiteral("memory") : QStringLiteral("disk");
            tried << where;
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write("bytes", 5) != 5)
                return false;
            return failsIn != where && failsIn != QLatin1String("both");
        });
        if (storedIn.isEmpty()) {
            QCOMPARE(stored, QString());
        } else {
            QCOMPARE(placeOf(stored), storedIn == QLatin1String("memory") ? memory : m_fx->tempPath());
            QCOMPARE(readAll(stored), QByteArray("bytes"));
        }
        // Memory is tried first and disk once at most; a failed file is never left behind.
        QCOMPARE(tried.first(), runtime ? QStringLiteral("memory") : QStringLiteral("disk"));
        QVERIFY(tried.size() <= 2);
        QCOMPARE(storedFiles(memory) + storedFiles(m_fx->tempPath()), stored.isEmpty() ? QStringList() : QStringList{stored});
#endif
    }

    // The named copy carries the attachment's name in a folder of its own, shortened only as
    // far as the file system needs, and is made again when it has gone.
    void namedCopies_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("copyName");
        QTest::newRow("as it is") << QStringLiteral("report.pdf") << QStringLiteral("report.pdf");
        QTest::newRow("too long") << QString(300, u'a') + QStringLiteral(".pdf") << QString(251, u'a') + QStringLiteral(".pdf");
        // Two bytes a letter: cut between letters, never inside one.
        QTest::newRow("too long, not ASCII") << QString(200, u'ä') + QStringLiteral(".txt")
                                             << QString(125, u'ä') + QStringLiteral(".txt");
    }

    void namedCopies()
    {
        QFETCH(QString, name);
        QFETCH(QString, copyName);
        AttachmentStore store(refusedFolder());
        TFileAttach attach{store.storeBytes("attached bytes"), name};
        QVERIFY(!attach.StoredFile.isEmpty());
        const QString named = store.namedCopy(attach);
        QCOMPARE(QFileInfo(named).fileName(), copyName);
        const QFileInfo stored(attach.StoredFile);
        QCOMPARE(QFileInfo(named).absolutePath(), stored.dir().filePath(stored.completeBaseName()));
        QCOMPARE(readAll(named), QByteArray("attached bytes"));
        // Dragged away or deleted: made again, in the same place.
        QVERIFY(QFile::remove(named));
        QCOMPARE(store.namedCopy(attach), named);
        QCOMPARE(readAll(named), QByteArray("attached bytes"));
        // Deleting the stored copy takes the named copy's folder with it.
        AttachmentStore::deleteStoredCopy(attach);
        QVERIFY(!QFileInfo::exists(attach.StoredFile));
        QVERIFY(!QFileInfo::exists(QFileInfo(named).absolutePath()));
        QCOMPARE(store.namedCopy(attach), QString());
    }

    // Both folders go even when one cannot; the one that stays is tried again by the next call.
    void cleanUp_data()
    {
        QTest::addColumn<QString>("locked");  // the folder whose parent refuses changes
        QTest::newRow("nothing locked") << QString();
        QTest::newRow("memory folder stays") << "memory";
        QTest::newRow("disk folder stays") << "disk";
    }

    void cleanUp()
    {
#ifndef Q_OS_LINUX
        QSKIP("the runtime folder is Linux's, and file modes are used");
#else
        QFETCH(QString, locked);
        const QString memory = useRuntimeFolder();
        WorkFiles::setFreeSpaceQuery([memory](const QString& path) -> std::optional<quint64> {
            return path.startsWith(memory) ? kReserve + 1000 : quint64(1) << 50;
        });
        AttachmentStore store(refusedFolder());
        const QString inMemory = store.storeBytes("small");
        const QString onDisk = store.storeBytes(QByteArray(4096, 'd'));
        QCOMPARE(placeOf(inMemory), memory);
        QCOMPARE(placeOf(onDisk), m_fx->tempPath());
        const QString lockedParent = locked == QLatin1String("memory") ? memory : m_fx->tempPath();
        if (!locked.isEmpty() && !setUnchangeable(lockedParent, true))
            QSKIP("cannot keep a folder from being removed here");
        QString error;
        try {
            store.clean();
        } catch (const CommandError& e) {
            error = e.text();
        }
        if (!locked.isEmpty())
            setUnchangeable(lockedParent, false);
        QCOMPARE(error, locked.isEmpty() ? QString() : QStringLiteral("I/O error %1").arg(::geteuid() == 0 ? EPERM : EACCES));
        QCOMPARE(entriesOf(memory).size(), locked == QLatin1String("memory") ? 1 : 0);
        QCOMPARE(m_fx->tempEntries().size(), locked == QLatin1String("disk") ? 2 : 0);  // the folder and its owner file
        QCOMPARE(store.workDir().isEmpty(), locked != QLatin1String("memory"));
        store.clean();
        QCOMPARE(entriesOf(memory), QStringList());
        QCOMPARE(m_fx->tempEntries(), QStringList());
        QCOMPARE(store.workDir(), QString());
#endif
    }

    // No folder can be made: the user hears why once, and the command ends there.
    void folderRefused()
    {
        m_fx->setSystemTempFolder(m_fx->sourcePath(QStringLiteral("no-such-folder")));
        AttachmentStore store(refusedFolder());
        QVERIFY_THROWS_EXCEPTION(CommandAborted, store.storeBytes("bytes"));
        QCOMPARE(m_refusals, QStringList{QStringLiteral("Unable to create working directory!")});
        QVERIFY_THROWS_EXCEPTION(CommandAborted, store.newFile());
        QCOMPARE(m_refusals.size(), 2);
        QCOMPARE(store.workDir(), QString());
        QVERIFY(!QFileInfo::exists(m_fx->sourcePath(QStringLiteral("no-such-folder"))));
    }

private:
    AttachmentStore::FolderRefused refusedFolder()
    {
        return [this](const QString& message) { m_refusals << message; };
    }

    QString useRuntimeFolder() const
    {
        const QString runtime = m_fx->makeRuntimeFolder();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        return runtime;
    }

    std::unique_ptr<AppFixture> m_fx;
    QStringList m_refusals;
};

ZELMARIN_TEST_MAIN(TestAttachmentStore)
#include "test_attachmentstore.moc"
