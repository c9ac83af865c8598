// SPDX-License-Identifier: GPL-3.0-or-later
#include "ComponentTests.h"

#include "components/ClipboardFileNames.h"
#include "components/ClipboardPort.h"
#include "components/ComRef.h"
#include "components/DataObjectFiles.h"
#include "components/DragDropFiles.h"
#include "components/FileListBlock.h"
#include "components/FormatEtcList.h"
#include "components/ListError.h"
#include "components/QtClipboardPort.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QUrl>

using namespace zelmarin;

namespace {

// None means no step is refused. It is also the state once the single refusal has been spent.
enum class Step { None, Open, Empty, SetData, Close };

// The Qt clipboard, except that one chosen step is refused the first time it is asked.
class RefusingClipboard : public ClipboardPort {
public:
    // refused chooses the one step that fails on its first call.
    explicit RefusingClipboard(Step refused) : m_refused(refused) {}

    bool open() override { return refuse(Step::Open) ? false : m_real.open(); }
    bool empty() override { return refuse(Step::Empty) ? false : m_real.empty(); }
    bool setData(std::uint16_t format, const QByteArray& block) override
    {
        return refuse(Step::SetData) ? false : m_real.setData(format, block);
    }
    bool close() override { return refuse(Step::Close) ? false : m_real.close(); }

private:
    // The refusal happens once: m_refused is cleared, so every later call, including a close after
    // a refused set-data, reaches the real clipboard.
    bool refuse(Step step)
    {
        if (step != m_refused)
            return false;
        m_refused = Step::None;
        return true;
    }

    Step m_refused;
    QtClipboardPort m_real;
};

// A data object whose offers and rendering the test chooses.
class ScriptedDataObject : public TDataObject {
public:
    // The object offers one HDROP entry whose medium type is chosen by the test. RenderData
    // returns the chosen result every time.
    ScriptedDataObject(std::uint32_t tymed, com::HResult renderResult) : m_renderResult(renderResult)
    {
        com::FormatEtc format = com::kHDropFormat;
        format.tymed = tymed;
        OfferFormat(format, false);
    }
    // The requested format is ignored. The medium is filled with a block for /tmp/x even when the
    // result is a failure, and renders counts the calls.
    com::HResult RenderData(const com::FormatEtc&, com::StgMedium& medium) override
    {
        ++renders;
        medium.tymed = com::kTymedHGlobal;
        medium.hGlobal = buildFileListBlock(QStringList{QStringLiteral("/tmp/x")});
        return m_renderResult;
    }
    int renders = 0;

private:
    com::HResult m_renderResult;
};

QClipboard* clipboard() { return QGuiApplication::clipboard(); }

QString clipboardText() { return clipboard()->text(); }

} // namespace

class DragDropFilesTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void formatListKeepsOrderAndIndexes();
    void formatListRefusesBadIndex_data();
    void formatListRefusesBadIndex();
    void offerFormatReplacesSameClipboardFormat();
    void filesObjectOffersAndRendersTheBlock();
    void copyPutsFileListOnClipboard();
    void copyOfNothingLeavesClipboard();
    void refusedStepReturnsFalse_data();
    void refusedStepReturnsFalse();
    void failedRenderingLeavesClipboardEmpty();
    void combinedMediumIsNotHandedOver();
    void readsFileNamesFromClipboard_data();
    void readsFileNamesFromClipboard();

private:
    // The list holds a path with a space and a repeated path, to show that encoding and duplicates
    // survive the clipboard.
    QStringList m_paths{QStringLiteral("/tmp/zelmarin test/a.txt"), QStringLiteral("/tmp/b.bin"),
                        QStringLiteral("/tmp/b.bin")};
};

// Each test starts with known text on the clipboard, so it can tell whether a copy left the old
// content, emptied the clipboard or replaced it.
void DragDropFilesTest::init() { clipboard()->setText(QStringLiteral("before")); }

// Installing null drops any refusing port a test installed, so later copies reach the normal
// clipboard.
void DragDropFilesTest::cleanup() { ClipboardPort::install(nullptr); }

// Add returns the new entry's index in order. Put overwrites an entry without changing the count.
void DragDropFilesTest::formatListKeepsOrderAndIndexes()
{
    TFormatEtcList list;
    com::FormatEtc text{com::kCfText, nullptr, com::kDvAspectContent, -1, com::kTymedHGlobal};
    QCOMPARE(list.Add(com::kHDropFormat), 0);
    QCOMPARE(list.Add(text), 1);
    QCOMPARE(list.Count(), 2);
    QVERIFY(list.Get(0) == com::kHDropFormat);
    QVERIFY(list.Get(1) == text);
    list.Put(0, text);
    QVERIFY(list.Get(0) == text);
    QCOMPARE(list.Count(), 2);
}

// The three bad indexes are on an empty list, one equal to the count, and a negative one.
void DragDropFilesTest::formatListRefusesBadIndex_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("index");
    QTest::newRow("empty list") << 0 << 0;
    QTest::newRow("index equal to count") << 2 << 2;
    QTest::newRow("negative index") << 1 << -1;
}

// Get and Put both throw EListError for an index outside 0 to count - 1. Get's message is checked,
// and the failed calls leave the count unchanged.
void DragDropFilesTest::formatListRefusesBadIndex()
{
    QFETCH(int, entries);
    QFETCH(int, index);
    TFormatEtcList list;
    for (int i = 0; i < entries; ++i)
        list.Add(com::kHDropFormat);
    try {
        list.Get(index);
        QFAIL("Get accepted a bad index");
    } catch (const EListError& e) {
        QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("Invalid item index"));
    }
    QVERIFY_THROWS_EXCEPTION(EListError, list.Put(index, com::kHDropFormat));
    QCOMPARE(list.Count(), entries);
}

// An offer with a clipboard format already listed replaces that entry, even with a different
// aspect, index and medium. An offer marked as released is not added.
void DragDropFilesTest::offerFormatReplacesSameClipboardFormat()
{
    ComRef<ScriptedDataObject> data(new ScriptedDataObject(com::kTymedHGlobal, com::kSOk), ComRef<ScriptedDataObject>::Adopt);
    com::FormatEtc replacement{com::kCfHDrop, nullptr, 4, 0, com::kTymedIStream};
    data->OfferFormat(replacement, false);
    QCOMPARE(data->formats().Count(), 1);
    QVERIFY(data->formats().Get(0) == replacement);

    data->OfferFormat(com::FormatEtc{com::kCfText, nullptr, 1, -1, 1}, true);  // released: ignored
    QCOMPARE(data->formats().Count(), 1);
    data->OfferFormat(com::FormatEtc{com::kCfText, nullptr, 1, -1, 1}, false);
    QCOMPARE(data->formats().Count(), 2);
    QCOMPARE(data->formats().Get(1).cfFormat, com::kCfText);
}

// The files object starts with one reference and offers one entry, checked field by field against
// fixed values. It renders only requests for the HDROP clipboard format.
void DragDropFilesTest::filesObjectOffersAndRendersTheBlock()
{
    ComRef<TDataObjectFiles> data(new TDataObjectFiles(m_paths), ComRef<TDataObjectFiles>::Adopt);
    QCOMPARE(data->refCount(), 1u);
    QCOMPARE(data->formats().Count(), 1);
    const com::FormatEtc offered = data->formats().Get(0);
    QCOMPARE(offered.cfFormat, std::uint16_t(15));
    QCOMPARE(offered.ptd, nullptr);
    QCOMPARE(offered.dwAspect, 1u);
    QCOMPARE(offered.lindex, -1);
    QCOMPARE(offered.tymed, 1u);

    com::StgMedium untouched;
    // A request for text fails with kEFail and leaves the medium untouched.
    QCOMPARE(data->RenderData(com::FormatEtc{com::kCfText, nullptr, 1, -1, 1}, untouched), com::kEFail);
    QCOMPARE(untouched.tymed, com::kTymedNull);
    QVERIFY(untouched.hGlobal.isNull());

    // Only the clipboard format is compared: aspect, index and medium of the request do not matter.
    com::StgMedium first;
    com::StgMedium second;
    QCOMPARE(data->RenderData(com::FormatEtc{com::kCfHDrop, nullptr, 4, 3, com::kTymedIStream}, first), com::kSOk);
    QCOMPARE(data->RenderData(com::kHDropFormat, second), com::kSOk);
    QCOMPARE(first.tymed, com::kTymedHGlobal);
    QCOMPARE(first.pUnkForRelease, nullptr);
    QCOMPARE(first.hGlobal, buildFileListBlock(m_paths));
    QCOMPARE(second.hGlobal, first.hGlobal);
    // Both renderings are equal but held in different buffers: each request gets its own block,
    // not a shared one.
    QVERIFY(second.hGlobal.constData() != first.hGlobal.constData());
}

// Copying the file list empties the clipboard first, then offers three formats. The order of the
// formats is not fixed, so they are sorted before comparing.
void DragDropFilesTest::copyPutsFileListOnClipboard()
{
    TDragDropFiles files(nullptr);
    files.FileList() = m_paths;
    QVERIFY(files.CopyToClipboard());

    const QMimeData* mime = clipboard()->mimeData();
    QVERIFY(mime);
    // Emptied first: the old text is gone and only the file list is offered.
    QStringList formats = mime->formats();
    formats.sort();
    QCOMPARE(formats, QStringList({QString::fromLatin1(kHDropMimeType), QStringLiteral("text/uri-list"),
                                   QString::fromLatin1(kGnomeCopiedFilesMimeType)}));
    QList<QUrl> urls;
    for (const QString& path : m_paths)
        urls.append(QUrl::fromLocalFile(path));
    QCOMPARE(mime->urls(), urls);
    // The file-manager format is "copy" followed by one percent-encoded file URL per line, with no
    // final line break. The duplicate path is kept.
    QCOMPARE(mime->data(QString::fromLatin1(kGnomeCopiedFilesMimeType)),
             QByteArray("copy\nfile:///tmp/zelmarin%20test/a.txt\nfile:///tmp/b.bin\nfile:///tmp/b.bin"));
    QCOMPARE(mime->data(QString::fromLatin1(kHDropMimeType)), buildFileListBlock(m_paths));
    QCOMPARE(ClipboardFileNames(), m_paths);
}

// With an empty file list, the copy returns false and leaves the clipboard as it was.
void DragDropFilesTest::copyOfNothingLeavesClipboard()
{
    TDragDropFiles files(nullptr);
    QVERIFY(!files.CopyToClipboard());
    QCOMPARE(clipboardText(), QStringLiteral("before"));
}

void DragDropFilesTest::refusedStepReturnsFalse_data()
{
    QTest::addColumn<Step>("refused");
    QTest::addColumn<QString>("textAfter");
    // Refused at open the old contents survive; refused later the clipboard is left empty.
    QTest::newRow("open") << Step::Open << QStringLiteral("before");
    QTest::newRow("empty") << Step::Empty << QString();
    QTest::newRow("set data") << Step::SetData << QString();
    QTest::newRow("close") << Step::Close << QString();
}

// Whichever step is refused, the copy returns false and leaves no file names. The expected text
// depends on the step.
void DragDropFilesTest::refusedStepReturnsFalse()
{
    QFETCH(Step, refused);
    QFETCH(QString, textAfter);
    ClipboardPort::install(std::make_unique<RefusingClipboard>(refused));
    TDragDropFiles files(nullptr);
    files.FileList() = m_paths;
    QVERIFY(!files.CopyToClipboard());
    QCOMPARE(clipboardText(), textAfter);
    QVERIFY(ClipboardFileNames().isEmpty());

    // The clipboard was let go: the next copy works.
    ClipboardPort::install(nullptr);
    // This copy succeeds, which shows that the failed attempt let go of the clipboard.
    QVERIFY(files.CopyToClipboard());
    QCOMPARE(ClipboardFileNames(), m_paths);
}

// When rendering fails, the copy returns false after one attempt. The clipboard has already been
// emptied, so the old text is gone.
void DragDropFilesTest::failedRenderingLeavesClipboardEmpty()
{
    ComRef<ScriptedDataObject> data(new ScriptedDataObject(com::kTymedHGlobal, com::kEOutOfMemory),
                                    ComRef<ScriptedDataObject>::Adopt);
    QVERIFY(!data->CopyToClipboard());
    QCOMPARE(data->renders, 1);
    QCOMPARE(clipboardText(), QString());
    QVERIFY(ClipboardFileNames().isEmpty());
}

// An offer whose medium combines global memory and a stream is skipped without rendering. The copy
// still returns true, but the clipboard holds neither the old text nor file names.
void DragDropFilesTest::combinedMediumIsNotHandedOver()
{
    // Global memory or a stream is not plain global memory: that offer is passed over.
    ComRef<ScriptedDataObject> data(new ScriptedDataObject(com::kTymedHGlobal | com::kTymedIStream, com::kSOk),
                                    ComRef<ScriptedDataObject>::Adopt);
    QVERIFY(data->CopyToClipboard());
    QCOMPARE(data->renders, 0);
    QCOMPARE(clipboardText(), QString());
    QVERIFY(ClipboardFileNames().isEmpty());
}

void DragDropFilesTest::readsFileNamesFromClipboard_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("expected");

    // Lines end with CR LF. The https line is dropped because only file URLs name local files, and
    // %20 becomes a space.
    QTest::newRow("uri list, remote ones left out")
        << QString::fromLatin1(kUriListMimeType)
        << QByteArray("file:///tmp/one%20two.txt\r\nhttps://example.com/x\r\nfile:///tmp/three\r\n")
        << QStringList{QStringLiteral("/tmp/one two.txt"), QStringLiteral("/tmp/three")};
    // The first line, here "cut", is an action and not a name. %C3%A4 is decoded as UTF-8 to the
    // single letter shown.
    QTest::newRow("copied files of a file manager")
        << QString::fromLatin1(kGnomeCopiedFilesMimeType) << QByteArray("cut\nfile:///tmp/a\nfile:///tmp/%C3%A4")
        << QStringList{QStringLiteral("/tmp/a"), QStringLiteral("/tmp/\u00e4")};
    QTest::newRow("our own block") << QString::fromLatin1(kHDropMimeType)
                                   << buildFileListBlock(QStringList{QStringLiteral("/tmp/q"), QStringLiteral("/tmp/q")})
                                   << QStringList{QStringLiteral("/tmp/q"), QStringLiteral("/tmp/q")};
    // A block too short to read yields no names instead of an error.
    QTest::newRow("a broken block") << QString::fromLatin1(kHDropMimeType) << QByteArray("\x14\0\0", 3) << QStringList{};
    QTest::newRow("text only") << QStringLiteral("text/plain") << QByteArray("/tmp/a") << QStringList{};
    QTest::newRow("web addresses only") << QString::fromLatin1(kUriListMimeType) << QByteArray("https://example.com/\r\n")
                                        << QStringList{};
}

void DragDropFilesTest::readsFileNamesFromClipboard()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, data);
    QFETCH(QStringList, expected);
    // setMimeData takes ownership of the object, so it is not deleted here.
    auto* mime = new QMimeData;
    mime->setData(format, data);
    clipboard()->setMimeData(mime);
    QCOMPARE(ClipboardFileNames(), expected);
}

// All the slots run through QTest::qExec with the given arguments, which returns nonzero when any
// test fails.
int runDragDropFilesTest(int argc, char** argv)
{
    DragDropFilesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DragDropFilesTest.moc"
