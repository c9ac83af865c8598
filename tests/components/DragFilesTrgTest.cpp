// SPDX-License-Identifier: GPL-3.0-or-later
#include "ComponentTests.h"

#include "components/DragFilesTrg.h"

#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace zelmarin;

namespace {

// Which of the two form controls a data row drops onto.
enum class Control { List, TextArea };

// Whether the enter and drop events were accepted, and the action the drop event ended with.
struct DropResult {
    bool entered = false;
    bool dropped = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Drags the data onto the widget where the desktop would deliver it (a scroll area's
// viewport) and lets it go at pos.
DropResult dragAndDrop(QWidget* widget, QMimeData* mime, Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction,
                       QPoint pos = QPoint(7, 9))
{
    // Scroll areas get their drag events at the viewport, so the events are sent there; other
    // widgets receive them themselves.
    QWidget* receiver = widget;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
        receiver = area->viewport();
    DropResult result;
    QDragEnterEvent enter(pos, offered, mime, Qt::LeftButton, Qt::NoModifier);
    // Each event is marked ignored before it is sent, so isAccepted reports only what a handler
    // decided, not the default the event was built with.
    enter.ignore();
    QCoreApplication::sendEvent(receiver, &enter);
    result.entered = enter.isAccepted();
    // The drop is sent even when enter was refused, so a refused drag is shown to leave the drop
    // unaccepted as well.
    QDropEvent drop(QPointF(pos), offered, mime, Qt::NoButton, Qt::NoModifier);
    drop.ignore();
    QCoreApplication::sendEvent(receiver, &drop);
    result.dropped = drop.isAccepted();
    // The action a handler set on the drop, for example CopyAction when both copy and move were
    // offered.
    result.action = drop.dropAction();
    return result;
}

// Wraps each local path as a file URL. The caller owns the result, which must outlive the events
// that point to it.
std::unique_ptr<QMimeData> filesMime(const QStringList& paths)
{
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime->setUrls(urls);
    return mime;
}

} // namespace

// Lets the Control enum serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Control)

class DragFilesTrgTest : public QObject {
    Q_OBJECT
private slots:
    // Each test gets a fresh, shown form with a list and a text area, so a target set in one test
    // cannot carry over into the next.
    void init();
    void cleanup();

    void dropHandsOnFiles_data();
    void dropHandsOnFiles();
    void textAreaInsertsNothing();
    void leavesOtherDropsToTheControl_data();
    void leavesOtherDropsToTheControl();
    void enabledSwitchesReception();
    void targetChangeReleasesPrevious();
    void destroyedTargetIsForgotten();
    void destructionReleasesTarget();

private:
    // Owns the form; the list and the text area are its children, deleted with it in cleanup.
    std::unique_ptr<QWidget> m_form;
    QListWidget* m_list = nullptr;
    QPlainTextEdit* m_memo = nullptr;
};

void DragFilesTrgTest::init()
{
    m_form = std::make_unique<QWidget>();
    m_list = new QListWidget(m_form.get());
    m_list->setGeometry(0, 0, 200, 100);
    m_memo = new QPlainTextEdit(m_form.get());
    m_memo->setGeometry(0, 120, 200, 100);
    m_memo->setPlainText(QStringLiteral("message"));
    m_form->show();
    // Waits until the form is on screen, so drag events reach viewports that are already laid out.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void DragFilesTrgTest::cleanup() { m_form.reset(); }

void DragFilesTrgTest::dropHandsOnFiles_data()
{
    QTest::addColumn<Control>("control");
    QTest::newRow("list") << Control::List;
    QTest::newRow("text area") << Control::TextArea;
}

void DragFilesTrgTest::dropHandsOnFiles()
{
    QFETCH(Control, control);
    QWidget* target = control == Control::List ? static_cast<QWidget*>(m_list) : m_memo;
    TDragFilesTrg trg(m_form.get());
    // A new component is off and has no target.
    QVERIFY(!trg.Enabled());
    QCOMPARE(trg.Target(), nullptr);
    trg.setEnabled(true);
    trg.setTarget(target);
    QSignalSpy dropped(&trg, &TDragFilesTrg::OnDrop);

    // A folder is passed on like a file (what to attach is the window's business); a name
    // longer than 260 characters is passed on whole; a duplicate stays.
    const QString longName = QStringLiteral("/tmp/") + QString(300, QLatin1Char('l')) + QStringLiteral(".txt");
    const QStringList paths{QStringLiteral("/tmp/b.txt"), QStringLiteral("/tmp/folder/"), QStringLiteral("/tmp/b.txt"),
                            longName, QStringLiteral("/tmp/a b.txt")};
    auto mime = filesMime(paths);
    const DropResult result = dragAndDrop(target, mime.get());
    QVERIFY(result.entered);
    QVERIFY(result.dropped);
    QCOMPARE(result.action, Qt::CopyAction);  // never taken as a move, which would delete the source
    QCOMPARE(dropped.size(), 1);
    // The signal's first argument is the component itself.
    QCOMPARE(dropped.first().first().value<TDragFilesTrg*>(), &trg);
    // The list comes through unchanged: the same order, and the duplicate b.txt kept, which makes
    // the count 5.
    QCOMPARE(trg.Files(), paths);
    QCOMPARE(trg.FileCount(), 5);
    QWidget* viewport = static_cast<QAbstractScrollArea*>(target)->viewport();
    // DropPoint is given in the target's coordinates, not the viewport's where the event arrived:
    // (7, 9) is shifted by the viewport's offset inside the control's frame.
    QCOMPARE(trg.DropPoint(), viewport->mapTo(target, QPoint(7, 9)));

    // The next drop replaces the last one.
    auto one = filesMime({QStringLiteral("/tmp/c")});
    // Only a copy is offered this time, and the drop is still taken.
    dragAndDrop(target, one.get(), Qt::CopyAction, QPoint(1, 2));
    QCOMPARE(trg.Files(), QStringList{QStringLiteral("/tmp/c")});
    QCOMPARE(dropped.size(), 2);
}

void DragFilesTrgTest::textAreaInsertsNothing()
{
    TDragFilesTrg trg(m_form.get());
    trg.setEnabled(true);
    trg.setTarget(m_memo);
    auto mime = filesMime({QStringLiteral("/tmp/a.txt")});
    // The drop is accepted yet the text stays "message", because the component takes the drop
    // before the text area can insert anything.
    QVERIFY(dragAndDrop(m_memo, mime.get()).dropped);
    QCOMPARE(m_memo->toPlainText(), QStringLiteral("message"));

    // Switched off, the same drop is the text area's own again, which inserts the address:
    // so it was the component that kept the text unchanged.
    trg.setEnabled(false);
    QSignalSpy dropped(&trg, &TDragFilesTrg::OnDrop);
    dragAndDrop(m_memo, mime.get());
    QVERIFY(m_memo->toPlainText().contains(QStringLiteral("a.txt")));
    QCOMPARE(dropped.size(), 0);
}

void DragFilesTrgTest::leavesOtherDropsToTheControl_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("offered");
    // Plain text carries no URLs, so it is not a file drop.
    QTest::newRow("text") << QStringLiteral("text/plain") << QByteArray("hello") << int(Qt::CopyAction);
    // A web address is a URL but not a local file, so it is left to the control.
    QTest::newRow("web address") << QStringLiteral("text/uri-list") << QByteArray("https://example.org/\r\n")
                                 << int(Qt::CopyAction);
    // Files offered only for moving are refused too, since the component takes drops only as
    // copies.
    QTest::newRow("files offered for moving only") << QStringLiteral("text/uri-list") << QByteArray("file:///tmp/a\r\n")
                                                   << int(Qt::MoveAction);
}

void DragFilesTrgTest::leavesOtherDropsToTheControl()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, data);
    QFETCH(int, offered);
    TDragFilesTrg trg(m_form.get());
    trg.setEnabled(true);
    trg.setTarget(m_list);
    QSignalSpy dropped(&trg, &TDragFilesTrg::OnDrop);
    QMimeData mime;
    mime.setData(format, data);
    const DropResult result = dragAndDrop(m_list, &mime, Qt::DropActions(offered));
    // Refused at enter and left to the list's own handling; no signal is sent and no files are
    // stored.
    QVERIFY(!result.entered);
    QVERIFY(!result.dropped);
    QCOMPARE(dropped.size(), 0);
    QVERIFY(trg.Files().isEmpty());
}

void DragFilesTrgTest::enabledSwitchesReception()
{
    TDragFilesTrg trg(m_form.get());
    trg.setTarget(m_list);  // target first, still off
    auto mime = filesMime({QStringLiteral("/tmp/a")});
    QSignalSpy dropped(&trg, &TDragFilesTrg::OnDrop);
    QVERIFY(!dragAndDrop(m_list, mime.get()).entered);
    // While the component is disabled, the viewport does not accept drops, so the widget refuses
    // the drag itself.
    QVERIFY(!m_list->viewport()->acceptDrops());

    trg.setEnabled(true);
    // Enabling turns on acceptDrops at the target's viewport.
    QVERIFY(m_list->viewport()->acceptDrops());
    QVERIFY(dragAndDrop(m_list, mime.get()).dropped);
    QCOMPARE(dropped.size(), 1);

    trg.setEnabled(false);
    // Disabling turns it off again, and the drop count stays at 1.
    QVERIFY(!m_list->viewport()->acceptDrops());
    QVERIFY(!dragAndDrop(m_list, mime.get()).entered);
    QCOMPARE(dropped.size(), 1);

    trg.setEnabled(true);
    QVERIFY(dragAndDrop(m_list, mime.get()).dropped);
    QCOMPARE(dropped.size(), 2);
}

void DragFilesTrgTest::targetChangeReleasesPrevious()
{
    // The list's own setting before any component touches it; a change of target must restore
    // exactly this value.
    const bool listAccepted = m_list->viewport()->acceptDrops();
    TDragFilesTrg trg(m_form.get());
    trg.setEnabled(true);
    trg.setTarget(m_list);
    QSignalSpy dropped(&trg, &TDragFilesTrg::OnDrop);
    auto mime = filesMime({QStringLiteral("/tmp/a")});

    trg.setTarget(m_memo);
    QCOMPARE(trg.Target(), m_memo);
    // The former target's viewport gets its earlier acceptDrops value back.
    QCOMPARE(m_list->viewport()->acceptDrops(), listAccepted);
    // The list no longer takes file drops for the component.
    QVERIFY(!dragAndDrop(m_list, mime.get()).dropped);
    QCOMPARE(dropped.size(), 0);
    QVERIFY(dragAndDrop(m_memo, mime.get()).dropped);
    QCOMPARE(dropped.size(), 1);

    trg.setTarget(m_list);
    QVERIFY(dragAndDrop(m_list, mime.get()).dropped);
    QCOMPARE(dropped.size(), 2);
    dragAndDrop(m_memo, mime.get());  // the text area is its own again
    QCOMPARE(dropped.size(), 2);
    // Without the component, the text area inserts the dropped file address itself.
    QVERIFY(m_memo->toPlainText().contains(QStringLiteral("/tmp/a")));
}

void DragFilesTrgTest::destroyedTargetIsForgotten()
{
    TDragFilesTrg trg(m_form.get());
    trg.setEnabled(true);
    auto* doomed = new QListWidget(m_form.get());
    trg.setTarget(doomed);
    delete doomed;
    // Target reads null right after the control is deleted, with no call on the component in
    // between.
    QCOMPARE(trg.Target(), nullptr);

    trg.setTarget(m_list);  // nothing of the old control is touched on the way
    QSignalSpy dropped(&trg, &TDragFilesTrg::OnDrop);
    auto mime = filesMime({QStringLiteral("/tmp/a")});
    QVERIFY(dragAndDrop(m_list, mime.get()).dropped);
    QCOMPARE(dropped.size(), 1);
}

void DragFilesTrgTest::destructionReleasesTarget()
{
    const bool listAccepted = m_list->viewport()->acceptDrops();
    auto mime = filesMime({QStringLiteral("/tmp/a")});
    {
        TDragFilesTrg trg(m_form.get());
        trg.setEnabled(true);
        trg.setTarget(m_list);
        QVERIFY(m_list->viewport()->acceptDrops());
    }
    // The list gets back the acceptDrops value it had before the component took it over.
    QCOMPARE(m_list->viewport()->acceptDrops(), listAccepted);
    // The list no longer accepts the file drag at enter.
    QVERIFY(!dragAndDrop(m_list, mime.get()).entered);
}

// Runs every slot of this test object and returns QTest's result.
int runDragFilesTrgTest(int argc, char** argv)
{
    DragFilesTrgTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DragFilesTrgTest.moc"
