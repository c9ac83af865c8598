// SPDX-License-Identifier: GPL-3.0-or-later
// The main window with the desktop: files dropped on the list or the text area, attachments
// dragged out, the notification-area icon and its menu, minimising, and the help window.
#include "fixture.h"

#include "app/FHelp.h"
#include "app/Icons.h"
#include "app/TerminationSignals.h"
#include "components/DragFilesSrc.h"
#include "components/DragFilesTrg.h"
#include "components/UrlLabel.h"
#include "components/WinTaskbar.h"

#include <QCursor>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitterHandle>
#include <QTimer>
#include <QToolButton>

#include <csignal>

using namespace zelmarin;
using namespace zelmarin::testing;

namespace {

using Messages = QList<int>;

// Drags the paths over the control and drops them there, as the desktop does; returns
// whether the drop was taken.
bool dropOn(QWidget* control, QMimeData& mime, Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction)
{
    // A scroll area takes drops on its viewport, so the events go there and not to the frame.
    QWidget* area = control;
    if (auto* scroll = qobject_cast<QAbstractScrollArea*>(control))
        area = scroll->viewport();
    const QPoint at = area->rect().center();
    // The enter event comes first, as in a real drag. The result is whether the drop event itself
    // ended up accepted.
    QDragEnterEvent enter(at, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &enter);
    QDropEvent drop(at, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &drop);
    return drop.isAccepted();
}

// Each path becomes a local-file URL in a single mime object, so all of them arrive in one drop.
bool dropFilesOn(QWidget* control, const QStringList& paths, Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    mime.setUrls(urls);
    return dropOn(control, mime, offered);
}

// Attachment file names, in row order.
QStringList rowNames(const TFormMain& window)
{
    QStringList names;
    for (int row = 0; row < window.attachmentCount(); ++row)
        names << window.attachment(row)->FileName;
    return names;
}

// The global position is derived from the widget's own point. The event is sent directly, so the
// real cursor never moves.
void sendMouse(QWidget* target, QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// Counts how often a widget is hidden.
class HideCounter : public QObject {
public:
    // The counter is a child of the widget, so it is destroyed with it.
    explicit HideCounter(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    int hides = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The bool adds 1 for each Hide event. Returning false lets every event through unchanged.
        hides += event->type() == QEvent::Hide;
        return false;
    }
};

// Runs the event loop until the program is ended, or for at most two seconds; returns the
// loop's exit code (99 when it was not ended).
int runUntilEnded(const std::function<void()>& action)
{
    // If nothing ends the program, this timer stops the loop after 2000 ms with code 99, so a test
    // that fails here cannot hang.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    giveUp.start(2000);
    // The action is queued, so it runs only once exec below has started the loop it needs to end.
    QTimer::singleShot(0, qApp, action);
    const int code = QCoreApplication::exec();
    // The timer is stopped so it cannot fire into a later event loop.
    giveUp.stop();
    return code;
}

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT

private slots:
    void init() { m_fx = std::make_unique<AppFixture>(); }
    void cleanup()
    {
        // Each hook is reset because the lambdas the tests install capture locals by reference.
        TDragFilesSrc::setDragRunner(nullptr);
        TCustomWinTaskbar::setMenuRunner(nullptr);
        TFormMain::setNotificationAreaProbe(nullptr);
        m_fx.reset();
    }

    void droppedFilesBecomeAttachments_data();
    void droppedFilesBecomeAttachments();
    void textAreaNeverTakesFilesAsText_data();
    void textAreaNeverTakesFilesAsText();
    void dropTargetsFollowEnabledAndTarget();
    void dragOffersTheNamedCopyAsAMove();
    void dragStartsOncePerPressAndOnlyOverARow();
    void trayIconAsLaidOut();
    void trayDispatch_data();
    void trayDispatch();
    void trayMenuTogglesTheWindow();
    void minimising_data();
    void minimising();
    void endingWhileHidden_data();
    void endingWhileHidden();
    void helpWindow();

private:
    std::unique_ptr<AppFixture> m_fx;
};

// The duplicate row already holds first/b.bin. Dropping a.txt, B.BIN and c.txt adds only a.txt and
// c.txt after it, so the name match ignores case. A folder on its own adds no row.
void TestDesktop::droppedFilesBecomeAttachments_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("attached");  // before the drop
    QTest::addColumn<QStringList>("dropped");   // a trailing '/' makes a folder
    QTest::addColumn<QStringList>("rows");

    for (const char* control : {"LVFiles", "Memo1"}) {
        const QString name = QLatin1String(control);
        QTest::addRow("files on %s", control) << name << QStringList{} << QStringList{"a.txt", "b.bin"}
                                              << QStringList{"a.txt", "b.bin"};
        QTest::addRow("folder on %s", control) << name << QStringList{} << QStringList{"album/"} << QStringList{};
        QTest::addRow("duplicate on %s", control) << name << QStringList{"first/b.bin"}
                                                  << QStringList{"a.txt", "B.BIN", "c.txt"}
                                                  << QStringList{"b.bin", "a.txt", "c.txt"};
    }
}

void TestDesktop::droppedFilesBecomeAttachments()
{
    QFETCH(QString, target);
    QFETCH(QStringList, attached);
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, rows);

    const auto window = m_fx->makeWindow();
    auto* memo = control<QPlainTextEdit>(*window, "Memo1");
    memo->setPlainText(QStringLiteral("the message"));
    // A trailing '/' makes a folder from the name without the slash. Any other name makes a file
    // whose content is "bytes of " plus that name, so a stored file shows which one it came from.
    const auto pathOf = [this](const QString& name) {
        return name.endsWith(QLatin1Char('/')) ? m_fx->makeFolder(name.chopped(1))
                                               : m_fx->makeFile(name, QByteArray("bytes of ") + name.toUtf8());
    };
    QStringList before;
    for (const QString& name : attached)
        before << pathOf(name);
    window->AddFiles(before);
    QStringList paths;
    for (const QString& name : dropped)
        paths << pathOf(name);

    const QStringList rowsBefore = rowNames(*window);
    QVERIFY(dropFilesOn(window->findChild<QWidget*>(target), paths));
    // The drop returns to the dragging program at once; the files are attached right after.
    QCOMPARE(rowNames(*window), rowsBefore);
    QCoreApplication::processEvents();

    QCOMPARE(rowNames(*window), rows);
    QCOMPARE(memo->toPlainText(), QStringLiteral("the message"));
    // The files panel and its splitter handle are hidden exactly when there are no rows.
    QCOMPARE(control<QWidget>(*window, "PFiles")->isHidden(), rows.isEmpty());
    QCOMPARE(control<QSplitterHandle>(*window, "SplitFiles")->isHidden(), rows.isEmpty());
    if (!rows.isEmpty())
        QCOMPARE(readAll(window->attachment(int(rows.size()) - 1)->StoredFile), QByteArray("bytes of ") + rows.last().toUtf8());
}

void TestDesktop::textAreaNeverTakesFilesAsText_data()
{
    QTest::addColumn<Qt::DropActions>("offered");
    QTest::addColumn<bool>("enabled");
    // A move the text area accepted would have the source delete the user's file.
    QTest::newRow("offered only as a move") << Qt::DropActions(Qt::MoveAction) << true;
    QTest::newRow("drop target switched off") << Qt::DropActions(Qt::CopyAction | Qt::MoveAction) << false;
}

void TestDesktop::textAreaNeverTakesFilesAsText()
{
    QFETCH(Qt::DropActions, offered);
    QFETCH(bool, enabled);
    const auto window = m_fx->makeWindow();
    window->findChild<TDragFilesTrg*>(QStringLiteral("DragFilesTrg2"))->setEnabled(enabled);
    auto* memo = control<QPlainTextEdit>(*window, "Memo1");
    memo->setPlainText(QStringLiteral("the message"));
    const QString file = m_fx->makeFile(QStringLiteral("a.txt"), QByteArray("abc"));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file)});
    // The file's path is also offered as plain text, the way a text control would take it in.
    mime.setText(file);  // what a text control would paste

    // The drop must be refused, leaving both the text and the attachment list as they were.
    QVERIFY(!dropOn(memo, mime, offered));
    QCOMPARE(memo->toPlainText(), QStringLiteral("the message"));
    QCOMPARE(window->attachmentCount(), 0);

    // Text that is no file still drops into the text as ever.
    QMimeData words;
    // Mime data with only text and no URLs must still be taken by the text area.
    words.setText(QStringLiteral("dropped words "));
    QVERIFY(dropOn(memo, words));
    QVERIFY(memo->toPlainText().contains(QStringLiteral("dropped words")));
}

void TestDesktop::dropTargetsFollowEnabledAndTarget()
{
    const auto window = m_fx->makeWindow();
    auto* list = control<QListWidget>(*window, "LVFiles");
    auto* memo = control<QPlainTextEdit>(*window, "Memo1");
    auto* listTarget = window->findChild<TDragFilesTrg*>(QStringLiteral("DragFilesTrg1"));
    auto* memoTarget = window->findChild<TDragFilesTrg*>(QStringLiteral("DragFilesTrg2"));
    QVERIFY(listTarget && memoTarget);
    QCOMPARE(listTarget->Target(), list);
    QCOMPARE(memoTarget->Target(), memo);
    QVERIFY(listTarget->Enabled() && memoTarget->Enabled());
    // An enabled target makes the list's viewport accept drops. Disabling the target turns that
    // off, as the check after setEnabled(false) shows.
    QVERIFY(list->viewport()->acceptDrops());

    const QString a = m_fx->makeFile(QStringLiteral("a.txt"), 3);
    const QString b = m_fx->makeFile(QStringLiteral("b.txt"), 3);
    const QString c = m_fx->makeFile(QStringLiteral("c.txt"), 3);
    listTarget->setEnabled(false);
    QVERIFY(!list->viewport()->acceptDrops());
    QVERIFY(!dropFilesOn(list, {a}));
    listTarget->setEnabled(true);
    QVERIFY(dropFilesOn(list, {a}));
    QCoreApplication::processEvents();
    QCOMPARE(rowNames(*window), QStringList{"a.txt"});

    // While the list's target points at the text area, a drop on the list is refused. Pointing it
    // back restores the drop.
    listTarget->setTarget(memo);
    QVERIFY(!dropFilesOn(list, {b}));
    listTarget->setTarget(list);
    QVERIFY(dropFilesOn(list, {b}));
    // The text area still reports once, through its own target.
    QVERIFY(dropFilesOn(memo, {c}));
    QCoreApplication::processEvents();
    // Three drops were accepted in total, one each for a, b and c, so each reached exactly one
    // row.
    QCOMPARE(rowNames(*window), (QStringList{"a.txt", "b.txt", "c.txt"}));
}

void TestDesktop::dragOffersTheNamedCopyAsAMove()
{
    const auto window = m_fx->makeWindow();
    window->show();
    const QByteArray bytes("the attachment's bytes");
    QCOMPARE(window->AddFiles({m_fx->makeFile(QStringLiteral("report.pdf"), bytes)}), 1);
    window->ShowFilesPanel();
    auto* list = control<QListWidget>(*window, "LVFiles");
    QCoreApplication::processEvents();
    const QPoint onRow = list->visualItemRect(list->item(0)).center();
    const QString folder = m_fx->makeFolder(QStringLiteral("desktop folder"));

    QList<QUrl> offered;
    Qt::DropAction allowed = Qt::IgnoreAction;
    // The runner takes the place of the platform drag. It records the offered URLs and the allowed
    // action, then renames the first file into the folder and reports MoveAction only if the
    // rename worked.
    TDragFilesSrc::setDragRunner([&](QDrag& drag, Qt::DropAction action, TMyDropSource&) {
        offered = drag.mimeData()->urls();
        allowed = action;
        // The file manager moves the file into its folder.
        const QString from = offered.value(0).toLocalFile();
        return QFile::rename(from, QDir(folder).filePath(QFileInfo(from).fileName())) ? Qt::MoveAction : Qt::IgnoreAction;
    });
    // A move at the very point of the press, with the left button held, is enough to start the
    // drag.
    sendMouse(list->viewport(), QEvent::MouseButtonPress, onRow, Qt::LeftButton, Qt::LeftButton);
    sendMouse(list->viewport(), QEvent::MouseMove, onRow, Qt::NoButton, Qt::LeftButton);

    QCOMPARE(offered.size(), 1);
    QCOMPARE(allowed, Qt::MoveAction);
    const QString named = offered.first().toLocalFile();
    QCOMPARE(QFileInfo(named).fileName(), QStringLiteral("report.pdf"));
    // The offered file lives under the window's work folder and is a separate named copy, not the
    // attachment's stored file.
    QVERIFY(named.startsWith(window->workDir() + QLatin1Char('/')));
    QVERIFY(named != window->attachment(0)->StoredFile);
    QCOMPARE(readAll(QDir(folder).filePath(QStringLiteral("report.pdf"))), bytes);

    // The attachment is untouched; its named copy is made again when next needed.
    QVERIFY(!QFileInfo::exists(named));
    QCOMPARE(rowNames(*window), QStringList{"report.pdf"});
    QCOMPARE(readAll(window->attachment(0)->StoredFile), bytes);
    QCOMPARE(window->NamedCopyPath(list->item(0)), named);
    QCOMPARE(readAll(named), bytes);
}

void TestDesktop::dragStartsOncePerPressAndOnlyOverARow()
{
    const auto window = m_fx->makeWindow();
    window->show();
    QCOMPARE(window->AddFiles({m_fx->makeFile(QStringLiteral("a.txt"), 5)}), 1);
    window->ShowFilesPanel();
    auto* list = control<QListWidget>(*window, "LVFiles");
    QCoreApplication::processEvents();
    QWidget* area = list->viewport();
    const QRect rowRect = list->visualItemRect(list->item(0));
    const QPoint onRow = rowRect.center();
    // A point in the bottom-right corner of the viewport, checked to lie outside the only row.
    const QPoint empty(area->width() - 2, area->height() - 2);
    QVERIFY(!rowRect.contains(empty));

    int drags = 0;
    TDragFilesSrc::setDragRunner([&drags](QDrag&, Qt::DropAction, TMyDropSource&) {
        ++drags;
        return Qt::IgnoreAction;
    });
    // A move with no button held never starts a drag.
    sendMouse(area, QEvent::MouseMove, onRow, Qt::NoButton, Qt::NoButton);
    QCOMPARE(drags, 0);
    // A press elsewhere in the list that moves onto a row starts the drag there, once.
    sendMouse(area, QEvent::MouseButtonPress, empty, Qt::LeftButton, Qt::LeftButton);
    sendMouse(area, QEvent::MouseMove, empty, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(drags, 0);
    sendMouse(area, QEvent::MouseMove, onRow, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(drags, 1);
    // A further move while the same press is held must not start a second drag.
    sendMouse(area, QEvent::MouseMove, onRow + QPoint(1, 1), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(drags, 1);
    // Only after a release and a new press does a drag start again, bringing the count to 2.
    sendMouse(area, QEvent::MouseButtonRelease, onRow, Qt::LeftButton, Qt::NoButton);
    sendMouse(area, QEvent::MouseButtonPress, onRow, Qt::LeftButton, Qt::LeftButton);
    sendMouse(area, QEvent::MouseMove, onRow, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(drags, 2);
    QCOMPARE(rowNames(*window), QStringList{"a.txt"});
}

void TestDesktop::trayIconAsLaidOut()
{
    const auto window = m_fx->makeWindow();
    auto* taskbar = window->findChild<TWinTaskbar*>(QStringLiteral("Taskbar"));
    QVERIFY(taskbar);
    QCOMPARE(taskbar->Hint(), QStringLiteral("Zelmarin - don't leave the desktop without it!"));
    QVERIFY(taskbar->ShowIcon());
    QCOMPARE(taskbar->PopUpMenu(), window->findChild<QMenu*>(QStringLiteral("TrayMenu")));
    const QSize size(32, 32);
    // The tray picture at 32×32 must match, pixel for pixel, the icon loaded from Icons::path for
    // "tray".
    const QImage picture = taskbar->Icon().pixmap(size).toImage();
    QCOMPARE(picture.size(), size);
    QCOMPARE(picture, QIcon(Icons::path(QStringLiteral("tray"))).pixmap(size).toImage());

    QStringList items;
    for (const QAction* action : taskbar->PopUpMenu()->actions())
        items << action->objectName() + QLatin1Char('=') + (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(items, (QStringList{"ToggleShow1=&Toggle Show", "N1=-", "Exit1=E&xit"}));
}

void TestDesktop::trayDispatch_data()
{
    using T = TCustomWinTaskbar;
    QTest::addColumn<Messages>("messages");
    QTest::addColumn<bool>("withDblClick");
    QTest::addColumn<bool>("shownAfter");
    QTest::addColumn<int>("hides");
    QTest::addColumn<int>("dblClicks");
    QTest::addColumn<int>("menus");

    // A double click arrives as down, up, double-click, up.
    const Messages dbl{T::kWmLButtonDown, T::kWmLButtonUp, T::kWmLButtonDblClk, T::kWmLButtonUp};
    // One click hides the shown window. Two clicks hide it and show it again, with a single hide
    // counted.
    QTest::newRow("click") << Messages{T::kWmLButtonDown, T::kWmLButtonUp} << false << false << 1 << 0 << 0;
    QTest::newRow("two clicks") << Messages{T::kWmLButtonDown, T::kWmLButtonUp, T::kWmLButtonDown, T::kWmLButtonUp}
                                << false << true << 1 << 0 << 0;
    // Without a handler the double click is two clicks: hidden and shown again.
    QTest::newRow("double click") << dbl << false << true << 1 << 0 << 0;
    // With a double-click handler, the first down/up still hides the window. The double-click then
    // goes only to the handler, so the window stays hidden.
    QTest::newRow("double click with handler") << dbl << true << false << 1 << 1 << 0;
    // A right click pops up the menu once and neither hides nor shows the window. The middle
    // button does nothing.
    QTest::newRow("right click") << Messages{T::kWmRButtonDown, T::kWmRButtonUp} << false << true << 0 << 0 << 1;
    QTest::newRow("middle button") << Messages{T::kWmMButtonDown, T::kWmMButtonUp} << false << true << 0 << 0 << 0;
}

void TestDesktop::trayDispatch()
{
    QFETCH(Messages, messages);
    QFETCH(bool, withDblClick);
    QFETCH(bool, shownAfter);
    QFETCH(int, hides);
    QFETCH(int, dblClicks);
    QFETCH(int, menus);

    const auto window = m_fx->makeWindow();
    window->show();
    // The counter is installed after show(), so only hides caused by the messages are counted.
    auto* counter = new HideCounter(window.get());
    auto* taskbar = window->findChild<TWinTaskbar*>(QStringLiteral("Taskbar"));
    int dblSeen = 0;
    if (withDblClick)
        connect(taskbar, &TWinTaskbar::OnDblClick, window.get(), [&dblSeen] { ++dblSeen; });
    QList<QPoint> popups;
    // The runner records where the menu would pop up instead of showing it. It also checks that
    // the menu passed in is TrayMenu.
    TCustomWinTaskbar::setMenuRunner([&](QMenu& menu, const QPoint& at) {
        QCOMPARE(menu.objectName(), QStringLiteral("TrayMenu"));
        popups << at;
    });

    for (const int message : messages)
        taskbar->dispatchMouseMessage(message);

    // Both the window's own shown flag and its real visibility must agree with the expectation.
    QCOMPARE(window->windowShown(), shownAfter);
    QCOMPARE(window->isVisible(), shownAfter);
    QCOMPARE(counter->hides, hides);
    QCOMPARE(dblSeen, dblClicks);
    QCOMPARE(popups.size(), menus);
    if (menus > 0)
        QCOMPARE(popups.first(), QCursor::pos());
}

void TestDesktop::trayMenuTogglesTheWindow()
{
    const auto window = m_fx->makeWindow();
    window->show();
    auto* taskbar = window->findChild<TWinTaskbar*>(QStringLiteral("Taskbar"));
    // The runner triggers Toggle Show at once, so each right-button press toggles the window: the
    // first hides it, the second shows it.
    TCustomWinTaskbar::setMenuRunner([](QMenu& menu, const QPoint&) {
        menu.findChild<QAction*>(QStringLiteral("ToggleShow1"))->trigger();
    });
    taskbar->dispatchMouseMessage(TCustomWinTaskbar::kWmRButtonDown);
    QVERIFY(!window->windowShown());
    QVERIFY(window->isHidden());
    taskbar->dispatchMouseMessage(TCustomWinTaskbar::kWmRButtonDown);
    QVERIFY(window->windowShown());
    QVERIFY(window->isVisible());
}

void TestDesktop::minimising_data()
{
    QTest::addColumn<bool>("notificationArea");
    QTest::newRow("with a notification area") << true;
    // Nothing could bring a hidden window back: it only minimises.
    QTest::newRow("without a notification area") << false;
}

void TestDesktop::minimising()
{
    QFETCH(bool, notificationArea);
    // The probe is installed before makeWindow and tells the window whether a notification area
    // exists.
    TFormMain::setNotificationAreaProbe([notificationArea] { return notificationArea; });
    const auto window = m_fx->makeWindow();
    window->show();

    // With a notification area, minimising also hides the window. Without one it stays visible,
    // only minimised, and in both cases it reports isMinimized.
    window->setWindowState(Qt::WindowMinimized);
    QCOMPARE(window->isHidden(), notificationArea);
    QCOMPARE(window->windowShown(), !notificationArea);
    QVERIFY(window->isMinimized());
    if (!notificationArea)
        return;

    // One click on the icon shows it again, no longer minimised.
    auto* taskbar = window->findChild<TWinTaskbar*>(QStringLiteral("Taskbar"));
    // A single down/up on the icon must bring the window back both visible and no longer
    // minimised.
    taskbar->dispatchMouseMessage(TCustomWinTaskbar::kWmLButtonDown);
    taskbar->dispatchMouseMessage(TCustomWinTaskbar::kWmLButtonUp);
    QVERIFY(window->isVisible());
    QVERIFY(!window->isMinimized());
    QVERIFY(window->windowShown());
}

void TestDesktop::endingWhileHidden_data()
{
    // 0 means using the tray menu's Exit. The other rows raise that signal instead.
    QTest::addColumn<int>("signal");  // 0: "E&xit" in the tray menu
    QTest::newRow("tray Exit") << 0;
#ifdef Q_OS_UNIX
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
#endif
}

void TestDesktop::endingWhileHidden()
{
    QFETCH(int, signal);
    const auto window = m_fx->makeWindow();
    new TerminationSignals(window.get());
    window->show();
    QCOMPARE(window->AddFiles({m_fx->makeFile(QStringLiteral("secret.txt"), 10)}), 1);
    QVERIFY(!window->workDir().isEmpty());
    // The checked state of DoubleCheckBtn must survive the ending, since it is read back below as
    // ConfirmPassword = 1.
    control<QToolButton>(*window, "DoubleCheckBtn")->setChecked(true);
    window->findChild<QAction*>(QStringLiteral("ToggleShow1"))->trigger();
    QVERIFY(window->isHidden());

    auto* exit = window->findChild<QAction*>(QStringLiteral("Exit1"));
    // The action runs inside the event loop. It must end the loop with code 0; 99 would mean the
    // two-second timer ended it instead. void() gives both branches of the conditional the same
    // type.
    QCOMPARE(runUntilEnded([exit, signal] { signal == 0 ? exit->trigger() : void(std::raise(signal)); }), 0);

    QCOMPARE(m_fx->settings()->value(QStringLiteral("ConfirmPassword")).toInt(), 1);
    // Ending while hidden must still leave no temporary entries, including the work folder that
    // held secret.txt.
    QCOMPARE(m_fx->tempEntries(), QStringList{});
}

void TestDesktop::helpWindow()
{
    const auto window = m_fx->makeWindow();
    window->show();
    const QList<TFHelp*> helps = window->findChildren<TFHelp*>();
    QCOMPARE(helps.size(), 1);
    TFHelp* help = helps.first();
    QCOMPARE(help->objectName(), QStringLiteral("FHelp"));
    QVERIFY(help->isHidden());

    auto* button = control<QToolButton>(*window, "ToolButton1");
    // Two clicks on the button leave the help visible and still only one TFHelp, so a second click
    // neither hides it nor makes a new one.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(help->isVisible());
    QCOMPARE(window->findChildren<TFHelp*>().size(), 1);
    // CRLF is turned into LF because QPlainTextEdit::toPlainText returns lines joined by '\n'.
    const QString quickStart = TFHelp::QuickStartText().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QCOMPARE(help->findChild<QPlainTextEdit*>(QStringLiteral("Memo2"))->toPlainText(), quickStart);

    // With this single candidate path, the click must record exactly one message, the one saying
    // the Help file cannot be found.
    help->setHelpFileCandidates({m_fx->sourcePath(QStringLiteral("zelmarin.html"))});
    QTest::mouseClick(help->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
    QCOMPARE(m_fx->dialogs().messages().size(), 1);
    QCOMPARE(m_fx->dialogs().messages().first().title, QStringLiteral("Zelmarin"));
    QCOMPARE(m_fx->dialogs().messages().first().text,
             QStringLiteral("The Help file cannot be found!\r\rPlease ensure that it is installed in the same\r"
                            "directory as the Zelmarin program and try again."));

    auto* link = help->findChild<TUrlLabel*>(QStringLiteral("UrlLabel1"));
    // Clicking the label's caption must open kMakerUrl, and nothing else, through the fixture's
    // dialogs.
    QTest::mouseClick(link->caption(), Qt::LeftButton);
    QCOMPARE(m_fx->dialogs().openedUrls(), QList<QUrl>{QUrl(TFHelp::kMakerUrl)});
}

ZELMARIN_TEST_MAIN(TestDesktop)
#include "test_desktop.moc"
