// SPDX-License-Identifier: GPL-3.0-or-later
#include "ComponentTests.h"

#include "components/ComRef.h"
#include "components/DragFilesSrc.h"
#include "components/DragWatcher.h"
#include "components/FileListBlock.h"
#include "components/MyDropSource.h"

#include <QDrag>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <stdexcept>

using namespace zelmarin;

namespace {

// Records the key presses a window receives.
class KeyRecorder : public QObject {
public:
    using QObject::QObject;
    // Key codes in the order they arrived; watcherCancelsAtRelease expects exactly one Escape
    // here.
    QList<int> keys;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys.append(static_cast<QKeyEvent*>(event)->key());
        // Returning false leaves the event for the window too, so the recorder only observes and
        // never changes what the window gets.
        return false;
    }
};

} // namespace

// Checks TDragFilesSrc through a replaceable drag runner, so each result of Execute can be forced
// without a real drag loop. The last two slots set no runner: one runs the real path, and one
// feeds events to TDragWatcher directly.
class DragFilesSrcTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void keepsSortedListWithoutDuplicates();
    void executeDoesNotStart_data();
    void executeDoesNotStart();
    void executeOutcome_data();
    void executeOutcome();
    void executeOffersTheFilesLazily();
    void executeRunsTheDropSource();
    void executeSwallowsFailures();
    void qtDragWithoutPlatformLoopEnds();
    void watcherCancelsAtRelease();
};

// Runs after every test function, so a runner lambda that captured one test's locals is not left
// installed after those locals are gone.
void DragFilesSrcTest::cleanup() { TDragFilesSrc::setDragRunner(nullptr); }

void DragFilesSrcTest::keepsSortedListWithoutDuplicates()
{
    TDragFilesSrc drag(nullptr);
    // A new instance starts at deCopy with file checking off.
    QCOMPARE(drag.DropEffect(), TDragFilesSrc::deCopy);
    QVERIFY(!drag.VerifyFiles());
    // Comparison ignores case. /tmp/a counts as a duplicate of the earlier /tmp/A and is dropped,
    // the second /tmp/b is dropped, and the order A, b, C is alphabetical without regard to case.
    for (const char* path : {"/tmp/b", "/tmp/A", "/tmp/a", "/tmp/C", "/tmp/b"})
        drag.AddFile(QString::fromLatin1(path));
    QCOMPARE(drag.files(), QStringList({QStringLiteral("/tmp/A"), QStringLiteral("/tmp/b"), QStringLiteral("/tmp/C")}));
    QCOMPARE(drag.FileCount(), 3);
    drag.ClearFiles();
    QCOMPARE(drag.FileCount(), 0);
}

void DragFilesSrcTest::executeDoesNotStart_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("verify");
    QTest::newRow("no files") << QStringList{} << false;
    // An empty entry blocks the start even with checking off.
    QTest::newRow("empty first entry") << QStringList{QString(), QStringLiteral("/tmp/x")} << false;
    // The test body resolves relative names inside the temporary folder, where only "present" is
    // created, so "missing" is absent.
    QTest::newRow("missing file, verified") << QStringList{QStringLiteral("present"), QStringLiteral("missing")} << true;
    // "." resolves to the temporary folder itself, which checking rejects because it is not a
    // file.
    QTest::newRow("folder, verified") << QStringList{QStringLiteral(".")} << true;
}

void DragFilesSrcTest::executeDoesNotStart()
{
    QFETCH(QStringList, files);
    QFETCH(bool, verify);
    QTemporaryDir dir;
    QFile present(dir.filePath(QStringLiteral("present")));
    QVERIFY(present.open(QIODevice::WriteOnly));
    present.close();

    int runs = 0;
    // Returning the allowed action makes the run count as a completed drag, so any call here would
    // show up both in runs and in the result.
    TDragFilesSrc::setDragRunner([&runs](QDrag&, Qt::DropAction allowed, TMyDropSource&) {
        ++runs;
        return allowed;
    });
    TDragFilesSrc drag(nullptr);
    drag.setVerifyFiles(verify);
    for (const QString& file : files)
        drag.AddFile(file.isEmpty() || file.startsWith(QLatin1Char('/')) ? file : dir.filePath(file));
    // A result of 0 means no drag was started, and the runner was never reached.
    QCOMPARE(drag.Execute(), 0);
    QCOMPARE(runs, 0);

    // The same list with every file in place, or unchecked, does start.
    if (verify) {
        drag.setVerifyFiles(false);
        // With checking off, the same list runs the drag once, and the allowed action that comes
        // back yields 2.
        QCOMPARE(drag.Execute(), 2);
        QCOMPARE(runs, 1);
    }
}

void DragFilesSrcTest::executeOutcome_data()
{
    QTest::addColumn<TDragFilesSrc::TDropEffect>("effect");
    QTest::addColumn<Qt::DropAction>("allowed");
    QTest::addColumn<Qt::DropAction>("taken");
    QTest::addColumn<int>("outcome");
    // Outcome 2 comes only when the taken action equals the allowed one; a cancel or a different
    // action gives 1. For example, deMove offered and CopyAction taken still gives 1.
    QTest::newRow("moved") << TDragFilesSrc::deMove << Qt::MoveAction << Qt::MoveAction << 2;
    QTest::newRow("copied") << TDragFilesSrc::deCopy << Qt::CopyAction << Qt::CopyAction << 2;
    QTest::newRow("cancelled") << TDragFilesSrc::deMove << Qt::MoveAction << Qt::IgnoreAction << 1;
    QTest::newRow("other effect") << TDragFilesSrc::deMove << Qt::MoveAction << Qt::CopyAction << 1;
}

void DragFilesSrcTest::executeOutcome()
{
    QFETCH(TDragFilesSrc::TDropEffect, effect);
    QFETCH(Qt::DropAction, allowed);
    QFETCH(Qt::DropAction, taken);
    QFETCH(int, outcome);
    // Starts as IgnoreAction, so a runner that is never called fails the comparison with the
    // allowed action.
    Qt::DropAction offered = Qt::IgnoreAction;
    TDragFilesSrc::setDragRunner([&](QDrag&, Qt::DropAction allowedHere, TMyDropSource&) {
        offered = allowedHere;
        return taken;
    });
    TDragFilesSrc drag(nullptr);
    drag.setDropEffect(effect);
    // The path does not exist, which is accepted because file checking is off by default.
    drag.AddFile(QStringLiteral("/tmp/zelmarin-not-there"));
    QCOMPARE(drag.Execute(), outcome);
    QCOMPARE(offered, allowed);
    QCOMPARE(drag.FileCount(), 1);  // the list is left for the caller
}

void DragFilesSrcTest::executeOffersTheFilesLazily()
{
    QStringList formats;
    QList<QUrl> urls;
    QByteArray block;
    TDragFilesSrc::setDragRunner([&](QDrag& qdrag, Qt::DropAction, TMyDropSource&) {
        // The QDrag is only reachable inside the runner, so its formats, URLs and block are
        // captured here.
        const QMimeData* mime = qdrag.mimeData();
        formats = mime->formats();
        urls = mime->urls();
        block = mime->data(QString::fromLatin1(kHDropMimeType));
        return Qt::IgnoreAction;
    });
    TDragFilesSrc drag(nullptr);
    drag.AddFile(QStringLiteral("/tmp/b c.txt"));
    drag.AddFile(QStringLiteral("/tmp/A.txt"));
    drag.Execute();
    // Exactly two formats are offered, in this order: the URI list and the block format named by
    // kHDropMimeType.
    QCOMPARE(formats, QStringList({QStringLiteral("text/uri-list"), QString::fromLatin1(kHDropMimeType)}));
    // The URLs follow the sorted order, /tmp/A.txt before /tmp/b c.txt, and not the order they
    // were added; the space stays part of the local path.
    QCOMPARE(urls, QList<QUrl>({QUrl::fromLocalFile(QStringLiteral("/tmp/A.txt")),
                                QUrl::fromLocalFile(QStringLiteral("/tmp/b c.txt"))}));
    // The block holds the same sorted list as the URLs.
    QCOMPARE(block, buildFileListBlock(QStringList{QStringLiteral("/tmp/A.txt"), QStringLiteral("/tmp/b c.txt")}));
}

void DragFilesSrcTest::executeRunsTheDropSource()
{
    // A loop that reports the target's effect and then the release, as the platform does.
    TDragFilesSrc::setDragRunner([](QDrag&, Qt::DropAction allowed, TMyDropSource& source) {
        // The runner imitates the platform loop. It gives the effect feedback first, then sends a
        // query with the left button held, which must answer continue, then one with no buttons,
        // which must answer drop.
        source.GiveFeedback(com::kDropEffectMove);
        if (source.QueryContinueDrag(false, com::kMkLButton) != com::kSOk)
            return Qt::IgnoreAction;
        return source.QueryContinueDrag(false, 0) == com::kDragDropSDrop ? allowed : Qt::IgnoreAction;
    });
    TDragFilesSrc drag(nullptr);
    drag.setDropEffect(TDragFilesSrc::deMove);
    drag.AddFile(QStringLiteral("/tmp/x"));
    QSignalSpy dropping(&drag, &TDragFilesSrc::OnDropping);
    // The release query emits OnDropping once, and the drop goes ahead with the allowed move, so
    // Execute yields 2.
    QCOMPARE(drag.Execute(), 2);
    QCOMPARE(dropping.size(), 1);

    // A handler that empties the list during OnDropping makes the final query answer something
    // other than drop. The runner then returns IgnoreAction, and Execute yields 1.
    connect(&drag, &TDragFilesSrc::OnDropping, &drag, &TDragFilesSrc::ClearFiles);
    QCOMPARE(drag.Execute(), 1);
    QCOMPARE(dropping.size(), 2);
}

void DragFilesSrcTest::executeSwallowsFailures()
{
    // The exception is caught inside Execute and reported as 0, the same as a drag that never
    // started.
    TDragFilesSrc::setDragRunner([](QDrag&, Qt::DropAction, TMyDropSource&) -> Qt::DropAction {
        throw std::runtime_error("drag loop failed");
    });
    TDragFilesSrc drag(nullptr);
    drag.AddFile(QStringLiteral("/tmp/x"));
    QCOMPARE(drag.Execute(), 0);
}

void DragFilesSrcTest::qtDragWithoutPlatformLoopEnds()
{
    // With no runner installed, the drag goes through QDrag itself; only the offscreen platform
    // returns from it without any input.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QSKIP("only the offscreen platform ends a drag without input");
    TDragFilesSrc drag(nullptr);
    drag.setDropEffect(TDragFilesSrc::deMove);
    drag.AddFile(QStringLiteral("/tmp/x"));
    // Nothing is dropped, so the result is the cancelled outcome, 1.
    QCOMPARE(drag.Execute(), 1);
}

void DragFilesSrcTest::watcherCancelsAtRelease()
{
    TDragFilesSrc drag(nullptr);
    drag.setDropEffect(TDragFilesSrc::deMove);
    drag.AddFile(QStringLiteral("/tmp/x"));
    QSignalSpy dropping(&drag, &TDragFilesSrc::OnDropping);
    // The source and the watcher are built by hand, so the watcher's filter can be fed events
    // directly.
    const ComRef<TMyDropSource> source(TMyDropSource::Create(&drag));
    // The source is given a move effect before any release is examined.
    source->GiveFeedback(com::kDropEffectMove);
    TDragWatcher watcher(*source.get());
    QWindow window;
    KeyRecorder keys(&window);
    window.installEventFilter(&keys);

    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QVERIFY(!watcher.eventFilter(&window, &release));  // a drop: Qt's loop goes on to drop
    QCOMPARE(dropping.size(), 1);
    QVERIFY(keys.keys.isEmpty());

    QObject widgetLevel;
    QVERIFY(!watcher.eventFilter(&widgetLevel, &release));  // the same release further down is not asked again
    QCOMPARE(dropping.size(), 1);

    connect(&drag, &TDragFilesSrc::OnDropping, &drag, &TDragFilesSrc::ClearFiles);
    QVERIFY(watcher.eventFilter(&window, &release));  // called off: the release is kept from Qt
    QCOMPARE(dropping.size(), 2);
    QCOMPARE(keys.keys, QList<int>{Qt::Key_Escape});  // and Qt's loop is told to cancel
}

// Runs every slot of this test object with the given command line and returns QTest's result,
// which is nonzero when a test fails.
int runDragFilesSrcTest(int argc, char** argv)
{
    DragFilesSrcTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DragFilesSrcTest.moc"
