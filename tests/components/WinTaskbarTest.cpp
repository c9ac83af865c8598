// SPDX-License-Identifier: GPL-3.0-or-later
#include "ComponentTests.h"

#include "components/WinTaskbar.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include <memory>

using namespace zelmarin;

namespace {

using Sequence = QList<int>;
// Short names for the left-button message codes, used to build the message sequences below.
constexpr int kDown = TCustomWinTaskbar::kWmLButtonDown;
constexpr int kUp = TCustomWinTaskbar::kWmLButtonUp;
constexpr int kDbl = TCustomWinTaskbar::kWmLButtonDblClk;

// A solid 32-by-32 picture; each call makes a new icon, so their cache keys tell two icons apart.
QIcon squareIcon(QColor colour)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// One recorded menu run: which menu, at what position, and whether the owner window was active at
// that moment.
struct MenuShown {
    QMenu* menu = nullptr;
    QPoint position;
    bool ownerActive = false;
};

} // namespace

class WinTaskbarTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void clicks_data();
    void clicks();
    void rightClickOpensMenuAtPointer();
    void noMenuNoPopup();
    void middleButtonAndMovesDoNothing();
    void hintIsCut_data();
    void hintIsCut();
    void iconFollowsShowIconAndImage();

private:
    // Recreated in init for each test and destroyed in cleanup, so no window state passes from one
    // test to the next.
    std::unique_ptr<QWidget> m_owner;
    QList<MenuShown> m_menus;
};

void WinTaskbarTest::init()
{
    m_owner = std::make_unique<QWidget>();
    m_menus.clear();
    // Replaces the real menu run, so no test blocks on a popup; events are processed first so that
    // an activation of the owner has taken effect before isActiveWindow is read.
    TCustomWinTaskbar::setMenuRunner([this](QMenu& menu, const QPoint& position) {
        QCoreApplication::processEvents();
        m_menus.append({&menu, position, m_owner->isActiveWindow()});
    });
}

void WinTaskbarTest::cleanup()
{
    // Clears the runner, whose lambda captures this and reads the owner, before the owner is
    // destroyed.
    TCustomWinTaskbar::setMenuRunner(nullptr);
    m_owner.reset();
}

// messages are raw button codes fed to dispatchMouseMessage, activations are Qt tray reasons
// emitted before them, and clicks and dblClicks are the expected numbers of OnClick and
// OnDblClick.
void WinTaskbarTest::clicks_data()
{
    QTest::addColumn<Sequence>("messages");
    QTest::addColumn<QList<int>>("activations");
    QTest::addColumn<bool>("dblClickHandler");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("dblClicks");

    const Sequence doubleClick{kDown, kUp, kDbl, kUp};
    const QList<int> qtDoubleClick{QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick};
    QTest::newRow("click") << Sequence{kDown, kUp} << QList<int>{} << false << 1 << 0;
    QTest::newRow("two clicks") << Sequence{kDown, kUp, kDown, kUp} << QList<int>{} << false << 2 << 0;
    // Without a double-click handler the release after the double click is a second click.
    QTest::newRow("double click, no handler") << doubleClick << QList<int>{} << false << 2 << 0;
    // With a handler, the double click fires OnDblClick once and its trailing release is
    // swallowed, which leaves only the first click.
    QTest::newRow("double click, handler") << doubleClick << QList<int>{} << true << 1 << 1;
    QTest::newRow("Qt click") << Sequence{} << QList<int>{QSystemTrayIcon::Trigger} << false << 1 << 0;
    // Without a handler, a Qt double click counts as a second click.
    QTest::newRow("Qt double click, no handler") << Sequence{} << qtDoubleClick << false << 2 << 0;
    QTest::newRow("Qt double click, handler") << Sequence{} << qtDoubleClick << true << 1 << 1;
    // The Qt double click is emitted before the raw pair, whose click still counts, so the
    // double-click state does not swallow a later release.
    QTest::newRow("Qt double click, then click") << Sequence{kDown, kUp}
                                                 << QList<int>{QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick}
                                                 << true << 2 << 1;
}

void WinTaskbarTest::clicks()
{
    QFETCH(Sequence, messages);
    QFETCH(QList<int>, activations);
    QFETCH(bool, dblClickHandler);
    QFETCH(int, clicks);
    QFETCH(int, dblClicks);

    // The owner and menu are set, so a stray menu run would show up in m_menus.
    TWinTaskbar taskbar(m_owner.get());
    QMenu menu(m_owner.get());
    taskbar.setPopUpMenu(&menu);
    int clicked = 0;
    int doubleClicked = 0;
    connect(&taskbar, &TWinTaskbar::OnClick, this, [&](TWinTaskbar* sender) {
        QCOMPARE(sender, &taskbar);
        ++clicked;
    });
    if (dblClickHandler)
        connect(&taskbar, &TWinTaskbar::OnDblClick, this, [&] { ++doubleClicked; });

    // Emits the tray icon's own signal, as Qt would on a real activation.
    for (int activation : activations)
        emit taskbar.trayIcon()->activated(QSystemTrayIcon::ActivationReason(activation));
    for (int message : messages)
        taskbar.dispatchMouseMessage(message);

    QCOMPARE(clicked, clicks);
    QCOMPARE(doubleClicked, dblClicks);
    // Whatever the sequence, no double-click state may be left over afterwards.
    QVERIFY(!taskbar.DblClickSeen());
    QVERIFY(m_menus.isEmpty());
}

void WinTaskbarTest::rightClickOpensMenuAtPointer()
{
    // A second window is made active first, so the test can see the taskbar bring the owner
    // forward by itself.
    QWidget other;
    m_owner->show();
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));

    TWinTaskbar taskbar(m_owner.get());
    QMenu menu(m_owner.get());
    taskbar.setPopUpMenu(&menu);
    QSignalSpy clicked(&taskbar, &TWinTaskbar::OnClick);
    // The menu position is compared with QCursor::pos read back afterwards, not with these
    // numbers.
    QCursor::setPos(120, 80);
    taskbar.dispatchMouseMessage(TCustomWinTaskbar::kWmRButtonDown);
    // A right down-up pair runs the menu once and raises no OnClick.
    taskbar.dispatchMouseMessage(TCustomWinTaskbar::kWmRButtonUp);

    QCOMPARE(m_menus.size(), 1);
    QCOMPARE(m_menus.first().menu, &menu);
    QCOMPARE(m_menus.first().position, QCursor::pos());
    QVERIFY(m_menus.first().ownerActive);  // brought to the front before the menu showed
    QCOMPARE(clicked.size(), 0);

    // Qt's context activation runs the menu too, which makes a second recorded run.
    emit taskbar.trayIcon()->activated(QSystemTrayIcon::Context);
    QCOMPARE(m_menus.size(), 2);
}

void WinTaskbarTest::noMenuNoPopup()
{
    TWinTaskbar taskbar(m_owner.get());
    // Before any menu is set, a right button does nothing.
    taskbar.dispatchMouseMessage(TCustomWinTaskbar::kWmRButtonDown);
    auto* menu = new QMenu(m_owner.get());
    taskbar.setPopUpMenu(menu);
    // The taskbar notices the menu's deletion, reports no menu, and the next right button runs
    // none.
    delete menu;
    QCOMPARE(taskbar.PopUpMenu(), nullptr);
    taskbar.dispatchMouseMessage(TCustomWinTaskbar::kWmRButtonDown);
    QVERIFY(m_menus.isEmpty());
}

void WinTaskbarTest::middleButtonAndMovesDoNothing()
{
    TWinTaskbar taskbar(m_owner.get());
    QMenu menu(m_owner.get());
    taskbar.setPopUpMenu(&menu);
    QSignalSpy clicked(&taskbar, &TWinTaskbar::OnClick);
    // Middle-button messages, a move and a code the taskbar does not handle must all pass without
    // a click, a menu or leftover double-click state.
    for (int message : {TCustomWinTaskbar::kWmMButtonDown, TCustomWinTaskbar::kWmMButtonUp,
                        TCustomWinTaskbar::kWmMouseMove, TCustomWinTaskbar::kWmMButtonDblClk, 0x20A})
        taskbar.dispatchMouseMessage(message);
    emit taskbar.trayIcon()->activated(QSystemTrayIcon::MiddleClick);
    QCOMPARE(clicked.size(), 0);
    QVERIFY(m_menus.isEmpty());
    QVERIFY(!taskbar.DblClickSeen());

    // The base reports the raw button events to whoever asks.
    TCustomWinTaskbar base(m_owner.get());
    QSignalSpy downs(&base, &TCustomWinTaskbar::OnMouseDown);
    QSignalSpy ups(&base, &TCustomWinTaskbar::OnMouseUp);
    base.dispatchMouseMessage(TCustomWinTaskbar::kWmMButtonDown);
    base.dispatchMouseMessage(TCustomWinTaskbar::kWmMButtonUp);
    QCOMPARE(downs.size(), 1);
    // The second signal argument carries the button.
    QCOMPARE(downs.first().at(1).value<Qt::MouseButton>(), Qt::MiddleButton);
    QCOMPARE(ups.size(), 1);
}

// Hints keep at most 63 UTF-16 units: shorter ones pass whole and longer ones are cut to 63.
void WinTaskbarTest::hintIsCut_data()
{
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("kept");
    const QString program = QStringLiteral("Zelmarin - don't leave the desktop without it!");
    const QString sixtyThree(63, QLatin1Char('h'));
    QTest::newRow("46 characters") << program << program;
    QTest::newRow("63 characters") << sixtyThree << sixtyThree;
    QTest::newRow("64 characters") << sixtyThree + QLatin1Char('!') << sixtyThree;
    QTest::newRow("100 characters") << QString(100, QLatin1Char('x')) << QString(63, QLatin1Char('x'));
    const QString emoji = QStringLiteral("\U0001F600");
    // The emoji takes two UTF-16 units at positions 63 and 64, so a cut at 63 would split it; the
    // whole character is dropped instead, leaving 62.
    QTest::newRow("no half character") << QString(62, QLatin1Char('e')) + emoji << QString(62, QLatin1Char('e'));
}

void WinTaskbarTest::hintIsCut()
{
    QFETCH(QString, hint);
    QFETCH(QString, kept);
    TWinTaskbar taskbar(m_owner.get());
    // The icon is set and shown, so the cut hint also reaches the visible tray icon's tooltip.
    taskbar.setIcon(squareIcon(Qt::blue));
    taskbar.setShowIcon(true);
    taskbar.setHint(hint);
    QCOMPARE(taskbar.Hint(), kept);
    QCOMPARE(taskbar.trayIcon()->toolTip(), kept);
}

// The tray icon appears only once ShowIcon is on and a picture is set; a hint set while it is
// hidden is stored and applied when it shows.
void WinTaskbarTest::iconFollowsShowIconAndImage()
{
    TWinTaskbar taskbar(m_owner.get());
    QSystemTrayIcon* tray = taskbar.trayIcon();
    QVERIFY(!taskbar.ShowIcon());
    taskbar.setHint(QStringLiteral("first"));  // not shown yet: nothing appears
    QVERIFY(!tray->isVisible());

    taskbar.setShowIcon(true);  // no picture: nothing to show
    QVERIFY(!tray->isVisible());

    const QIcon blue = squareIcon(Qt::blue);
    taskbar.setIcon(blue);
    // UpdateIcon is what pushes the picture to the tray icon, both on first show and after a
    // change.
    taskbar.UpdateIcon();
    QVERIFY(tray->isVisible());
    QCOMPARE(tray->toolTip(), QStringLiteral("first"));
    QCOMPARE(tray->icon().cacheKey(), blue.cacheKey());

    taskbar.setHint(QStringLiteral("second"));  // shown: changed in place
    QVERIFY(tray->isVisible());
    QCOMPARE(tray->toolTip(), QStringLiteral("second"));
    const QIcon red = squareIcon(Qt::red);
    taskbar.setIcon(red);
    taskbar.UpdateIcon();
    QCOMPARE(tray->icon().cacheKey(), red.cacheKey());

    // Turning ShowIcon off hides the tray icon, and turning it back on shows it again.
    taskbar.setShowIcon(false);
    QVERIFY(!tray->isVisible());
    taskbar.setShowIcon(true);
    QVERIFY(tray->isVisible());
}

int runWinTaskbarTest(int argc, char** argv)
{
    // Entry point for this test class; it returns QTest::qExec's result.
    WinTaskbarTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WinTaskbarTest.moc"
