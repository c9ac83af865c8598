// SPDX-License-Identifier: GPL-3.0-or-later
#include "ComponentTests.h"

#include "components/ComRef.h"
#include "components/DragFilesSrc.h"
#include "components/FileListBlock.h"
#include "components/MyDataObject.h"
#include "components/MyDropSource.h"
#include "components/MyEnum.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace zelmarin;

namespace {

// Selects which of the three objects makeProbe builds; each value maps to one Create call.
enum class Kind { DataObject, Enumerator, DropSource };

// An object of the given kind holding one reference, reached without knowing its type.
struct Probe {
    // Forwards to the object's QueryInterface, so a row can ask for any interface id and then
    // inspect both the result code and the pointer written out.
    std::function<com::HResult(const com::Guid&, void**)> query;
    std::function<std::uint32_t()> addRef;
    std::function<std::uint32_t()> release;
    // The raw object pointer, kept so that a successful query can be checked to hand back this
    // very address.
    void* self = nullptr;
};

// Builds the object of the given kind and takes one reference on it; the caller owns that
// reference and must release it to free the object.
Probe makeProbe(Kind kind)
{
    Probe probe;
    // Generic lambda, so one body serves all three object types; the inner lambdas capture the
    // object pointer by value rather than the probe, so they stay valid after the probe is
    // returned by value.
    auto bind = [&probe](auto* object) {
        // The counts in queryInterface build on this single reference: a successful query adds one
        // and the check's own AddRef another, giving 3.
        object->AddRef();
        probe.self = object;
        probe.query = [object](const com::Guid& iid, void** out) { return object->QueryInterface(iid, out); };
        probe.addRef = [object] { return object->AddRef(); };
        probe.release = [object] { return object->Release(); };
    };
    switch (kind) {
    case Kind::DataObject: bind(TMyDataObject::Create({QStringLiteral("/tmp/a")})); break;
    case Kind::Enumerator: bind(TMyEnum::Create()); break;
    // A null owner is enough here, since only the object's interface answers are probed.
    case Kind::DropSource: bind(TMyDropSource::Create(nullptr)); break;
    }
    return probe;
}

// Notes its own destruction, to show the last release frees the object.
class Counted : public TDDInterfacedObject {
public:
    // The initial count goes to the base; starting at zero means the first AddRef returns 1.
    Counted(std::uint32_t initial, bool* destroyed) : TDDInterfacedObject(initial), m_destroyed(destroyed) {}

private:
    // The private destructor keeps the object off the stack and away from a direct delete, so the
    // test can free it only through Release; the flag is written through the pointer, which must
    // outlive the object.
    ~Counted() override { *m_destroyed = true; }
    bool* m_destroyed;
};

} // namespace

// Registered so QFETCH can carry these types through the data columns.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(com::Guid)

// The answers of the drag's data object, format enumerator and drop source.
class MyComObjectsTest : public QObject {
    Q_OBJECT
private slots:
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
};

// The count climbs to 1 and 2, falls back to 1 without destroying the object, and only the step to
// zero runs the destructor.
void MyComObjectsTest::lastReleaseFreesTheObject()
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

// Each object must answer IUnknown and its own interface and refuse one it does not have.
void MyComObjectsTest::queryInterface_data()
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

// Expected counts: the probe holds one reference, a successful query adds one and the AddRef below
// a third, so 3; a refused query adds none, so 2.
void MyComObjectsTest::queryInterface()
{
    QFETCH(Kind, kind);
    QFETCH(com::Guid, iid);
    QFETCH(bool, supported);
    Probe probe = makeProbe(kind);
    // Seeded with a non-null value, so a refusal is seen to clear the out pointer rather than
    // leave it alone.
    void* out = reinterpret_cast<void*>(0x1);
    const com::HResult result = probe.query(iid, &out);
    QCOMPARE(result, supported ? com::kSOk : com::kENoInterface);
    QCOMPARE(out, supported ? probe.self : nullptr);
    // The answer counted one more reference when it handed the object out.
    QCOMPARE(probe.addRef(), supported ? 3u : 2u);
    // Releases until the count hits zero, covering the probe's reference and any the query added,
    // so the object is freed in every row.
    while (probe.release() != 0) {
    }
}

// query and get hold the expected codes of QueryGetData and GetData; only the file-list format
// with global memory among the allowed media passes both, and a stream-only request is refused
// with a different code by each call.
void MyComObjectsTest::formatChecks_data()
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

void MyComObjectsTest::formatChecks()
{
    QFETCH(int, cfFormat);
    QFETCH(uint, tymed);
    QFETCH(int, query);
    QFETCH(int, get);
    // ComRef drops the reference when the function ends.
    const ComRef<TMyDataObject> data(TMyDataObject::Create({QStringLiteral("/tmp/a")}));
    // Aspect, index and device are not looked at.
    const com::FormatEtc format{std::uint16_t(cfFormat), nullptr, 4, 7, tymed};
    QCOMPARE(data->QueryGetData(format), query);
    com::StgMedium medium;
    QCOMPARE(data->GetData(format, medium), get);
    // The medium's buffer is filled exactly when GetData succeeds, so a failure leaves it empty.
    QCOMPARE(medium.hGlobal.isEmpty(), get != com::kSOk);
}

// The expected 32 bytes for one ten-character name are 20 leading bytes plus the block size of 12:
// the name and then two zero bytes ending the list.
void MyComObjectsTest::rendersTheFileListBlock()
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
    // A literal with embedded zeros needs the explicit length 32, or QByteArray would stop at the
    // first zero.
    QCOMPARE(medium.hGlobal, QByteArray("\x14\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0/tmp/a.txt\0\0", 32));

    // Each call renders a block of its own; a long name is written whole.
    const QString longName = QStringLiteral("/tmp/") + QString(300, QLatin1Char('n'));
    // The 305-character name shows that nothing truncates names.
    const ComRef<TMyDataObject> two(TMyDataObject::Create({tenChars, longName}));
    com::StgMedium first;
    com::StgMedium second;
    QCOMPARE(two->GetData(com::kHDropFormat, first), com::kSOk);
    QCOMPARE(two->GetData(com::kHDropFormat, second), com::kSOk);
    // The size follows the same rule as the single-name case: 20 leading bytes plus blockSize.
    QCOMPARE(first.hGlobal.size(), 20 + two->blockSize());
    QCOMPARE(parseFileListBlock(first.hGlobal).value(), QStringList({tenChars, longName}));
    QCOMPARE(second.hGlobal, first.hGlobal);
    // Equal content in distinct buffers shows the two media share no memory.
    QVERIFY(second.hGlobal.constData() != first.hGlobal.constData());
}

// Every operation the data object leaves out answers kENotImpl instead of pretending to work.
void MyComObjectsTest::refusesWhatItDoesNotDo()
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

    // Non-null seed, so the refusal of the set direction can be seen to null the out pointer.
    TMyEnum* formats = reinterpret_cast<TMyEnum*>(0x1);
    QCOMPARE(data->EnumFormatEtc(com::kDataDirSet, &formats), com::kENotImpl);
    QCOMPARE(formats, nullptr);
}

// Only the get direction is served, with a fresh enumerator over the single file-list format.
void MyComObjectsTest::enumeratesOneFormat()
{
    const ComRef<TMyDataObject> data(TMyDataObject::Create({QStringLiteral("/tmp/a")}));
    TMyEnum* raw = nullptr;
    QCOMPARE(data->EnumFormatEtc(com::kDataDirGet, &raw), com::kSOk);
    // Adopt takes over the reference EnumFormatEtc already counted without adding one, so the
    // count stays 1 and ComRef's release frees the enumerator.
    const ComRef<TMyEnum> formats(raw, ComRef<TMyEnum>::Adopt);
    QCOMPARE(formats->refCount(), 1u);

    com::FormatEtc got[5];
    // 99 is a sentinel: the checks below show that Next overwrites the fetched count in each case.
    std::uint32_t fetched = 99;
    QCOMPARE(formats->Next(1, got, &fetched), com::kSOk);
    QCOMPARE(fetched, 1u);
    QVERIFY(got[0] == com::kHDropFormat);
    // At the end, Next returns kSFalse and reports nothing fetched.
    QCOMPARE(formats->Next(1, got, &fetched), com::kSFalse);
    QCOMPARE(fetched, 0u);

    QCOMPARE(formats->Reset(), com::kSOk);
    // Asking for more than remain still fills what exists, but returns kSFalse because fewer than
    // requested came back.
    QCOMPARE(formats->Next(5, got, &fetched), com::kSFalse);  // asked for five, got the one
    QCOMPARE(fetched, 1u);
    QVERIFY(got[0] == com::kHDropFormat);

    QCOMPARE(formats->Reset(), com::kSOk);
    // A request for zero returns kSFalse with nothing fetched and does not move the position,
    // since the following Next still gets the format.
    QCOMPARE(formats->Next(0, got, &fetched), com::kSFalse);
    QCOMPARE(fetched, 0u);
    QCOMPARE(formats->Next(1, got, nullptr), com::kSOk);  // fetched may be left out
}

void MyComObjectsTest::skipAndClone()
{
    const ComRef<TMyEnum> formats(TMyEnum::Create());
    com::FormatEtc got[1];
    std::uint32_t fetched = 0;
    // Skipping the single format succeeds and leaves the enumerator at its end.
    QCOMPARE(formats->Skip(1), com::kSOk);
    QCOMPARE(formats->Next(1, got, &fetched), com::kSFalse);
    QCOMPARE(formats->Skip(1), com::kSFalse);  // past the end

    formats->Reset();
    // With one element, skipping 0xFFFFFFFF must leave the position at the end, not at an
    // overflowed value back at the start.
    QCOMPARE(formats->Skip(0xFFFFFFFFu), com::kSFalse);  // a huge skip does not wrap round to the start
    QCOMPARE(formats->Next(1, got, &fetched), com::kSFalse);
    QCOMPARE(fetched, 0u);

    formats->Reset();
    TMyEnum* raw = nullptr;
    // Clone hands back a new object carrying one reference, which is adopted below.
    QCOMPARE(formats->Clone(&raw), com::kSOk);
    const ComRef<TMyEnum> clone(raw, ComRef<TMyEnum>::Adopt);
    QCOMPARE(clone->refCount(), 1u);
    // The clone starts where the original stood, at the start after Reset, and then advances on
    // its own.
    QCOMPARE(clone->Next(1, got, &fetched), com::kSOk);
    QCOMPARE(formats->Next(1, got, &fetched), com::kSOk);  // the original keeps its own position
    // Skipping zero leaves the position alone, so the original is still at its end for the next
    // clone.
    formats->Skip(0);
    QCOMPARE(formats->Clone(&raw), com::kSOk);
    const ComRef<TMyEnum> late(raw, ComRef<TMyEnum>::Adopt);
    QCOMPARE(late->Next(1, got, &fetched), com::kSFalse);  // cloned at the end, stays at the end
}

// keys is the button state (held or released, as the row names say) and lastEffect the effect last
// passed to GiveFeedback; escape cancels in any state, a held button continues, and a release
// drops. OnDropping fires only when the last effect matches the wanted one, and a file list that
// is empty after the signal turns the drop into a cancel.
void MyComObjectsTest::queryContinueDrag_data()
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
    // With no files, the matching effect still fires OnDropping; the cancel comes from the list
    // being empty afterwards.
    QTest::newRow("released, nothing to drop") << false << 0u << 2u << move << false << 0 << com::kDragDropSCancel << 1;
    // ClearFiles runs from the handler and empties the list, so the emptiness check has to come
    // after the signal to see it.
    QTest::newRow("handler calls it off") << false << 0u << 2u << move << true << 1 << com::kDragDropSCancel << 1;
}

void MyComObjectsTest::queryContinueDrag()
{
    QFETCH(bool, escape);
    QFETCH(uint, keys);
    QFETCH(uint, lastEffect);
    QFETCH(TDragFilesSrc::TDropEffect, effect);
    QFETCH(bool, handlerEmptiesList);
    QFETCH(int, files);
    QFETCH(int, result);
    QFETCH(int, droppingFired);

    // A drag source with no owner widget, enough to hold the file list and emit the signal.
    TDragFilesSrc drag(nullptr);
    drag.setDropEffect(effect);
    for (int i = 0; i < files; ++i)
        drag.AddFile(QStringLiteral("/tmp/f%1").arg(i));
    QSignalSpy dropping(&drag, &TDragFilesSrc::OnDropping);
    // The handler empties the list during the emission, before QueryContinueDrag looks at it.
    if (handlerEmptiesList)
        connect(&drag, &TDragFilesSrc::OnDropping, &drag, &TDragFilesSrc::ClearFiles);
    const ComRef<TMyDropSource> source(TMyDropSource::Create(&drag));
    // GiveFeedback stores the effect that QueryContinueDrag later compares with the wanted one, so
    // it must be called first; here it asks for the default cursors.
    QCOMPARE(source->GiveFeedback(lastEffect), com::kDragDropSUseDefaultCursors);
    QCOMPARE(source->lastEffect(), lastEffect);
    QCOMPARE(source->QueryContinueDrag(escape, keys), result);
    QCOMPARE(dropping.size(), droppingFired);
    if (droppingFired)
        QCOMPARE(dropping.first().first().value<TDragFilesSrc*>(), &drag);
}

// Entry point for this test class; it returns QTest::qExec's result, which is zero when every test
// passes.
int runMyComObjectsTest(int argc, char** argv)
{
    MyComObjectsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MyComObjectsTest.moc"
