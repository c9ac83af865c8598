#include "ComponentTests.h"

#include "components/ComRef.h"
#include "components/DragFilesSrc.h"
#include "components/DragWatcher.h"
#include "components/FileListBlock.h"
#include "components/MyDataObject.h"
#include "components/MyDropSource.h"
#include "components/MyEnum.h"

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

enum class Kind { DataObject, Enumerator, DropSource };

// Creates one object of each kind with one reference, hands it out type-erased.
struct Probe {
    std::function<com::HResult(const com::Guid&, void**)> query;
    std::function<std::uint32_t()> addRef;
    std::function<std::uint32_t()> release;
    void* self = nullptr;
};

Probe makeProbe(Kind kind)
{
    Probe probe;
    auto bind = [&probe](auto* object) {
        object->AddRef();
        probe.self = object;
        probe.query = [object](const com::Guid& iid, void** out) { return object->QueryInterface(iid, out); };
        probe.addRef = [object] { return object->AddRef(); };
        probe.release = [object] { return object->Release(); };
    };
    switch (kind) {
    case Kind::DataObject: bind(TMyDataObject::Create({QStringLiteral("/tmp/a")})); break;
    case Kind::Enumerator: bind(TMyEnum::Create()); break;
    case Kind::DropSource: bind(TMyDropSource::Create(nullptr)); break;
    }
    return probe;
}

// Notes its own destruction, to show the last release frees the object.
class Counted : public TDDInterfacedObject {
public:
    Counted(std::uint32_t initial, bool* destroyed) : TDDInterfacedObject(initial), m_destroyed(destroyed) {}

private:
    ~Counted() override { *m_destroyed = true; }
    bool* m_destroyed;
};

// Records the key presses a window receives.
class KeyRecorder : public QObject {
public:
    using QObject::QObject;
    QList<int> keys;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys.append(static_cast<QKeyEvent*>(event)->key());
        return false;
    }
};

using ComObjects = QList<QPair<com::Guid, bool>>;

} // namespace

Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(com::Guid)

class DragFilesSrcTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void lastReleaseFreesTheObject();
    void queryInterface_data();
    void queryInterface();
    void formatChecks_data();
    void formatChecks();
    void rendersTheFileListBlock();
    void refusesWhatItDoesNotDo();
    void enumeratesOneFormat();
    void skipAndClone();
    void queryContinueDrag_data();
    void queryContinueDrag();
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

void DragFilesSrcTest::cleanup() { TDragFilesSrc::setDragRunner(nullptr); }

void DragFilesSrcTest::lastReleaseFreesTheObject()
{
    bool destroyed = false;
    auto* object = new Counted(0, &destroyed);
    QCOMPARE(object->AddRef(), 1u);
    QCOMPARE(object->AddRef(), 2u);
    QCOMPARE(object->Release(), 1u);
    QVERIFY(!destroyed);
    QCOMPARE(object->Release(), 0u);
    QVERIFY(destroyed);
}

void DragFilesSrcTest::queryInterface_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<com::Guid>("iid");
    QTest::addColumn<bool>("supported");
    const com::Guid other{0x00000122, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};  // IDropTarget
    QTest::newRow("data object, IUnknown") << Kind::DataObject << com::kIidIUnknown << true;
    QTest::newRow("data object, IDataObject") << Kind::DataObject << com::kIidIDataObject << true;
    QTest::newRow("data object, IDropSource") << Kind::DataObject << com::kIidIDropSource << false;
    QTest::newRow("enumerator, IUnknown") << Kind::Enumerator << com::kIidIUnknown << true;
    QTest::newRow("enumerator, IEnumFORMATETC") << Kind::Enumerator << com::kIidIEnumFormatEtc << true;
    QTest::newRow("enumerator, IDataObject") << Kind::Enumerator << com::kIidIDataObject << false;
    QTest::newRow("drop source, IUnknown") << Kind::DropSource << com::kIidIUnknown << true;
    QTest::newRow("drop source, IDropSource") << Kind::DropSource << com::kIidIDropSource << true;
    QTest::newRow("drop source, IDropTarget") << Kind::DropSource << other << false;
}

void DragFilesSrcTest::queryInterface()
{
    QFETCH(Kind, kind);
    QFETCH(com::Guid, iid);
    QFETCH(bool, supported);
    Probe probe = makeProbe(kind);
    void* out = reinterpret_cast<void*>(0x1);
    const com::HResult result = probe.query(iid, &out);
    QCOMPARE(result, supported ? com::kSOk : com::kENoInterface);
    QCOMPARE(out, supported ? probe.self : nullptr);
    // The answer counted one more reference when it handed the object out.
    QCOMPARE(probe.addRef(), supported ? 3u : 2u);
    while (probe.release() != 0) {
    }
}

void DragFilesSrcTest::formatChecks_data()
{
    QTest::addColumn<int>("cfFormat");
    QTest::addColumn<uint>("tymed");
    QTest::addColumn<int>("query");
    QTest::addColumn<int>("get");
    QTest::newRow("file list, global memory") << 15 << 1u << com::kSOk << com::kSOk;
    QTest::newRow("file list, memory or stream") << 15 << 5u << com::kSOk << com::kSOk;
    QTest::newRow("file list, stream only") << 15 << 4u << com::kDvETymed << com::kDvEFormatEtc;
    QTest::newRow("text, global memory") << 1 << 1u << com::kDvEFormatEtc << com::kDvEFormatEtc;
}

void DragFilesSrcTest::formatChecks()
{
    QFETCH(int, cfFormat);
    QFETCH(uint, tymed);
    QFETCH(int, query);
    QFETCH(int, get);
    const ComRef<TMyDataObject> data(TMyDataObject::Create({QStringLiteral("/tmp/a")}));
    // Aspect, index and device are not looked at.
    const com::FormatEtc format{std::uint16_t(cfFormat), nullptr, 4, 7, tymed};
    QCOMPARE(data->QueryGetData(format), query);
    com::StgMedium medium;
    QCOMPARE(data->GetData(format, medium), get);
    QCOMPARE(medium.hGlobal.isEmpty(), get != com::kSOk);
}

void DragFilesSrcTest::rendersTheFileListBlock()
{
    const QString tenChars = QStringLiteral("/tmp/a.txt");
    const ComRef<TMyDataObject> one(TMyDataObject::Create({tenChars}));
    QCOMPARE(one->blockSize(), 12);
    com::StgMedium medium;
    QCOMPARE(one->GetData(com::kHDropFormat, medium), com::kSOk);
    QCOMPARE(medium.tymed, com::kTymedHGlobal);
    QCOMPARE(medium.pUnkForRelease, nullptr);
    QCOMPARE(medium.hGlobal.size(), 32);
    QCOMPARE(medium.hGlobal.right(2), QByteArray(2, '\0'));
    QCOMPARE(medium.hGlobal, QByteArray("\x14\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0/tmp/a.txt\0\0", 32));

    // Each call renders a block of its own; a long name is written whole.
    const QString longName = QStringLiteral("/tmp/") + QString(300, QLatin1Char('n'));
    const ComRef<TMyDataObject> two(TMyDataObject::Create({tenChars, longName}));
    com::StgMedium first;
    com::StgMedium second;
    QCOMPARE(two->GetData(com::kHDropFormat, first), com::kSOk);
    QCOMPARE(two->GetData(com::kHDropFormat, second), com::kSOk);
    QCOMPARE(first.hGlobal.size(), 20 + two->blockSize());
    QCOMPARE(parseFileListBlock(first.hGlobal).value(), QStringList({tenChars, longName}));
    QCOMPARE(second.hGlobal, first.hGlobal);
    QVERIFY(second.hGlobal.constData() != first.hGlobal.constData());
}

void DragFilesSrcTest::refusesWhatItDoesNotDo()
{
    const ComRef<TMyDataObject> data(TMyDataObject::Create({QStringLiteral("/tmp/a")}));
    com::StgMedium medium;
    com::FormatEtc out;
    std::uint32_t connection = 0;
    void* enumerator = nullptr;
    QCOMPARE(data->GetDataHere(com::kHDropFormat, medium), com::kENotImpl);
    QCOMPARE(data->GetCanonicalFormatEtc(com::kHDropFormat, out), com::kENotImpl);
    QCOMPARE(data->SetData(com::kHDropFormat, medium, true), com::kENotImpl);
    QCOMPARE(data->DAdvise(com::kHDropFormat, 0, nullptr, &connection), com::kENotImpl);
    QCOMPARE(data->DUnadvise(1), com::kENotImpl);
    QCOMPARE(data->EnumDAdvise(&enumerator), com::kENotImpl);

    TMyEnum* formats = reinterpret_cast<TMyEnum*>(0x1);
    QCOMPARE(data->EnumFormatEtc(com::kDataDirSet, &formats), com::kENotImpl);
    QCOMPARE(formats, nullptr);
}

void DragFilesSrcTest::enumeratesOneFormat()
{
    const ComRef<TMyDataObject> data(TMyDataObject::Create({QStringLiteral("/tmp/a")}));
    TMyEnum* raw = nullptr;
    QCOMPARE(data->EnumFormatEtc(com::kDataDirGet, &raw), com::kSOk);
    const ComRef<TMyEnum> formats(raw, ComRef<TMyEnum>::Adopt);
    QCOMPARE(formats->refCount(), 1u);

    com::FormatEtc got[5];
    std::uint32_t fetched = 99;
    QCOMPARE(formats->Next(1, got, &fetched), com::kSOk);
    QCOMPARE(fetched, 1u);
    QVERIFY(got[0] == com::kHDropFormat);
    QCOMPARE(formats->Next(1, got, &fetched), com::kSFalse);
    QCOMPARE(fetched, 0u);

    QCOMPARE(formats->Reset(), com::kSOk);
    QCOMPARE(formats->Next(5, got, &fetched), com::kSFalse);  // asked for five, got the one
    QCOMPARE(fetched, 1u);
    QVERIFY(got[0] == com::kHDropFormat);

    QCOMPARE(formats->Reset(), com::kSOk);
    QCOMPARE(formats->Next(0, got, &fetched), com::kSFalse);
    QCOMPARE(fetched, 0u);
    QCOMPARE(formats->Next(1, got, nullptr), com::kSOk);  // fetched may be left out
}

void DragFilesSrcTest::skipAndClone()
{
    const ComRef<TMyEnum> formats(TMyEnum::Create());
    com::FormatEtc got[1];
    std::uint32_t fetched = 0;
    QCOMPARE(formats->Skip(1), com::kSOk);
    QCOMPARE(formats->Next(1, got, &fetched), com::kSFalse);
    QCOMPARE(formats->Skip(1), com::kSFalse);  // past the end

    formats->Reset();
    QCOMPARE(formats->Skip(0xFFFFFFFFu), com::kSFalse);  // a huge skip does not wrap round to the start
    QCOMPARE(formats->Next(1, got, &fetched), com::kSFalse);
    QCOMPARE(fetched, 0u);

    formats->Reset();
    TMyEnum* raw = nullptr;
    QCOMPARE(formats->Clone(&raw), com::kSOk);
    const ComRef<TMyEnum> clone(raw, ComRef<TMyEnum>::Adopt);
    QCOMPARE(clone->refCount(), 1u);
    QCOMPARE(clone->Next(1, got, &fetched), com::kSOk);
    QCOMPARE(formats->Next(1, got, &fetched), com::kSOk);  // the original keeps its own position
    formats->Skip(0);
    QCOMPARE(formats->Clone(&raw), com::kSOk);
    const ComRef<TMyEnum> late(raw, ComRef<TMyEnum>::Adopt);
    QCOMPARE(late->Next(1, got, &fetched), com::kSFalse);  // cloned at the end, stays at the end
}

void DragFilesSrcTest::queryContinueDrag_data()
{
    QTest::addColumn<bool>("escape");
    QTest::addColumn<uint>("keys");
    QTest::addColumn<uint>("lastEffect");
    QTest::addColumn<TDragFilesSrc::TDropEffect>("effect");
    QTest::addColumn<bool>("handlerEmptiesList");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("droppingFired");

    const auto move = TDragFilesSrc::deMove;
    const auto copy = TDragFilesSrc::deCopy;
    QTest::newRow("escape") << true << 1u << 2u << move << false << 1 << com::kDragDropSCancel << 0;
    QTest::newRow("escape after release") << true << 0u << 2u << move << false << 1 << com::kDragDropSCancel << 0;
    QTest::newRow("button held") << false << 1u << 2u << move << false << 1 << com::kSOk << 0;
    QTest::newRow("released on move target") << false << 0u << 2u << move << false << 1 << com::kDragDropSDrop << 1;
    QTest::newRow("released on copy target, copy wanted") << false << 0u << 1u << copy << false << 1 << com::kDragDropSDrop << 1;
    QTest::newRow("released where move is not taken") << false << 0u << 0u << move << false << 1 << com::kDragDropSDrop << 0;
    QTest::newRow("released, other effect") << false << 0u << 1u << move << false << 1 << com::kDragDropSDrop << 0;
    QTest::newRow("released, nothing to drop") << false << 0u << 2u << move << false << 0 << com::kDragDropSCancel << 1;
    QTest::newRow("handler calls it off") << false << 0u << 2u << move << true << 1 << com::kDragDropSCancel << 1;
}

void DragFilesSrcTest::queryContinueDrag()
{
    QFETCH(bool, escape);
    QFETCH(uint, keys);
    QFETCH(uint, lastEffect);
    QFETCH(TDragFilesSrc::TDropEffect, effect);
    QFETCH(bool, handlerEmptiesList);
    QFETCH(int, files);
    QFETCH(int, result);
    QFETCH(int, droppingFired);

    TDragFilesSrc drag(nullptr);
    drag.setDropEffect(effect);
    for (int i = 0; i < files; ++i)
        drag.AddFile(QStringLiteral("/tmp/f%1").arg(i));
    QSignalSpy dropping(&drag, &TDragFilesSrc::OnDropping);
    if (handlerEmptiesList)
        connect(&drag, &TDragFilesSrc::OnDropping, &drag, &TDragFilesSrc::ClearFiles);
    const ComRef<TMyDropSource> source(TMyDropSource::Create(&drag));
    QCOMPARE(source->GiveFeedback(lastEffect), com::kDragDropSUseDefaultCursors);
    QCOMPARE(source->lastEffect(), lastEffect);
    QCOMPARE(source->QueryContinueDrag(escape, keys), result);
    QCOMPARE(dropping.size(), droppingFired);
    if (droppingFired)
        QCOMPARE(dropping.first().first().value<TDragFilesSrc*>(), &drag);
}

void DragFilesSrcTest::keepsSortedListWithoutDuplicates()
{
    TDragFilesSrc drag(nullptr);
    QCOMPARE(drag.DropEffect(), TDragFilesSrc::deCopy);
    QVERIFY(!drag.VerifyFiles());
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
    QTest::newRow("empty first entry") << QStringList{QString(), QStringLiteral("/tmp/x")} << false;
    QTest::newRow("missing file, verified") << QStringList{QStringLiteral("present"), QStringLiteral("missing")} << true;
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
    TDragFilesSrc::setDragRunner([&runs](QDrag&, Qt::DropAction allowed, TMyDropSource&) {
        ++runs;
        return allowed;
    });
    TDragFilesSrc drag(nullptr);
    drag.setVerifyFiles(verify);
    for (const QString& file : files)
        drag.AddFile(file.isEmpty() || file.startsWith(QLatin1Char('/')) ? file : dir.filePath(file));
    QCOMPARE(drag.Execute(), 0);
    QCOMPARE(runs, 0);

    // The same list with every file in place, or unchecked, does start.
    if (verify) {
        drag.setVerifyFiles(false);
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
    Qt::DropAction offered = Qt::IgnoreAction;
    TDragFilesSrc::setDragRunner([&](QDrag&, Qt::DropAction allowedHere, TMyDropSource&) {
        offered = allowedHere;
        return taken;
    });
    TDragFilesSrc drag(nullptr);
    drag.setDropEffect(effect);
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
    QCOMPARE(formats, QStringList({QStringLiteral("text/uri-list"), QString::fromLatin1(kHDropMimeType)}));
    QCOMPARE(urls, QList<QUrl>({QUrl::fromLocalFile(QStringLiteral("/tmp/A.txt")),
                                QUrl::fromLocalFile(QStringLiteral("/tmp/b c.txt"))}));
    QCOMPARE(block, buildFileListBlock(QStringList{QStringLiteral("/tmp/A.txt"), QStringLiteral("/tmp/b c.txt")}));
}

void DragFilesSrcTest::executeRunsTheDropSource()
{
    // A loop that reports the target's effect and then the release, as the platform does.
    TDragFilesSrc::setDragRunner([](QDrag&, Qt::DropAction allowed, TMyDropSource& source) {
        source.GiveFeedback(com::kDropEffectMove);
        if (source.QueryContinueDrag(false, com::kMkLButton) != com::kSOk)
            return Qt::IgnoreAction;
        return source.QueryContinueDrag(false, 0) == com::kDragDropSDrop ? allowed : Qt::IgnoreAction;
    });
    TDragFilesSrc drag(nullptr);
    drag.setDropEffect(TDragFilesSrc::deMove);
    drag.AddFile(QStringLiteral("/tmp/x"));
    QSignalSpy dropping(&drag, &TDragFilesSrc::OnDropping);
    QCOMPARE(drag.Execute(), 2);
    QCOMPARE(dropping.size(), 1);

    connect(&drag, &TDragFilesSrc::OnDropping, &drag, &TDragFilesSrc::ClearFiles);
    QCOMPARE(drag.Execute(), 1);
    QCOMPARE(dropping.size(), 2);
}

void DragFilesSrcTest::executeSwallowsFailures()
{
    TDragFilesSrc::setDragRunner([](QDrag&, Qt::DropAction, TMyDropSource&) -> Qt::DropAction {
        throw std::runtime_error("drag loop failed");
    });
    TDragFilesSrc drag(nullptr);
    drag.AddFile(QStringLiteral("/tmp/x"));
    QCOMPARE(drag.Execute(), 0);
}

void DragFilesSrcTest::qtDragWithoutPlatformLoopEnds()
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QSKIP("only the offscreen platform ends a drag without input");
    TDragFilesSrc drag(nullptr);
    drag.setDropEffect(TDragFilesSrc::deMove);
    drag.AddFile(QStringLiteral("/tmp/x"));
    QCOMPARE(drag.Execute(), 1);
}

void DragFilesSrcTest::watcherCancelsAtRelease()
{
    TDragFilesSrc drag(nullptr);
    drag.setDropEffect(TDragFilesSrc::deMove);
    drag.AddFile(QStringLiteral("/tmp/x"));
    QSignalSpy dropping(&drag, &TDragFilesSrc::OnDropping);
    const ComRef<TMyDropSource> source(TMyDropSource::Create(&drag));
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

int runDragFilesSrcTest(int argc, char** argv)
{
    DragFilesSrcTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DragFilesSrcTest.moc"
