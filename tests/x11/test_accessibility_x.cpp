// SPDX-License-Identifier: GPL-3.0-or-later
// On a real X server at a scale of 2, with the desktop's accessibility bus: what a screen
// reader is told of where controls and characters are matches where the X server shows them,
// in its own pixels, and a click made there reaches the control. Questions are asked over the
// bus as a screen reader asks them (the window answers them in this same process, so each
// call is waited for while its events run).
#include "fixture.h"
#include "x11_tools.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>

using namespace zelmarin;
using namespace zelmarin::testing;

namespace {

const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
const QString kText = QStringLiteral("org.a11y.atspi.Text");
constexpr uint kScreen = 0, kWindow = 1;

QString pathOf(QWidget* widget)
{
    return QStringLiteral("/org/a11y/atspi/accessible/%1")
        .arg(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(widget)));
}

QRect rectFrom(const QVariantList& values)
{
    return values.size() == 4 ? QRect(values[0].toInt(), values[1].toInt(), values[2].toInt(), values[3].toInt()) : QRect();
}

// Where the X server has a window's inside, in its own pixels.
QPoint xPlaceOf(QWidget* window)
{
    const QByteArray info = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window->winId())})
                                .value_or(QByteArray());
    const QRegularExpression x(QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)"));
    const QRegularExpression y(QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)"));
    const QString text = QString::fromLatin1(info);
    return {x.match(text).captured(1).toInt(), y.match(text).captured(1).toInt()};
}

} // namespace

class TestAccessibilityX : public QObject {
    Q_OBJECT

private:
    QDBusConnection m_bus{QString()};
    QString m_program; // this program's name on the accessibility bus

    // A call to the window's accessible objects, answered by this process's own event loop.
    QVariantList ask(const QString& path, const QString& interfaceName, const QString& method, const QVariantList& arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(m_program, path, interfaceName, method);
        call.setArguments(arguments);
        const QDBusPendingCall pending = m_bus.asyncCall(call, 5000);
        const QDeadlineTimer deadline(6000);
        while (!pending.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const QDBusMessage answer = pending.reply();
        if (answer.type() != QDBusMessage::ReplyMessage)
            qWarning() << method << answer.errorName() << answer.errorMessage();
        return answer.arguments();
    }

    QRect extents(QWidget* widget, uint coordType)
    {
        const QVariantList answer = ask(pathOf(widget), kComponent, QStringLiteral("GetExtents"), {coordType});
        QRect rect;
        if (answer.size() == 1)
            answer[0].value<QDBusArgument>() >> rect;
        return rect;
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
        QDBusMessage where = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        const QDBusMessage address = QDBusConnection::sessionBus().call(where, QDBus::Block, 10000);
        if (address.type() != QDBusMessage::ReplyMessage) {
            if (qEnvironmentVariableIsSet("CI"))
                QFAIL(qPrintable(QStringLiteral("no accessibility bus: ") + address.errorMessage()));
            QSKIP("no accessibility bus here (at-spi2-core)");
        }
        m_bus = QDBusConnection::connectToBus(address.arguments().value(0).toString(), QStringLiteral("screen reader"));
        QVERIFY(m_bus.isConnected());
    }

    void placesAreTheDisplaysPixels()
    {
        AppFixture fx;
        std::unique_ptr<TFormMain> window = fx.makeWindow();
        auto* password = control<QLineEdit>(*window, "EPassWord");
        auto* memo = control<QPlainTextEdit>(*window, "Memo1");
        memo->setPlainText(QStringLiteral("Meet at six."));
        window->move(40, 30);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), 10000);
        QTRY_COMPARE(focusName(), QStringLiteral("EPassWord"));

        // The program is listed by the desktop's registry once its bridge is up.
        const QDeadlineTimer listed(10000);
        while (m_program.isEmpty() && !listed.hasExpired()) {
            QDBusMessage children = QDBusMessage::createMethodCall(kRegistry, QStringLiteral("/org/a11y/atspi/accessible/root"),
                                                                   QStringLiteral("org.a11y.atspi.Accessible"),
                                                                   QStringLiteral("GetChildren"));
            const QDBusMessage answer = m_bus.call(children, QDBus::Block, 5000);
            if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty()) {
                const QDBusArgument list = answer.arguments()[0].value<QDBusArgument>();
                list.beginArray();
                while (!list.atEnd()) {
                    QString name;
                    QDBusObjectPath path;
                    list.beginStructure();
                    list >> name >> path;
                    list.endStructure();
                    m_program = name;
                }
                list.endArray();
            }
            if (m_program.isEmpty())
                QTest::qWait(100);
        }
        QVERIFY2(!m_program.isEmpty(), "the window never appeared on the accessibility bus");

        const QPoint windowCorner = xPlaceOf(window.get());
        QVERIFY(!windowCorner.isNull());
        for (QWidget* widget : {static_cast<QWidget*>(password), static_cast<QWidget*>(memo)}) {
            const QByteArray name = widget->objectName().toLatin1();
            const QRect expected(windowCorner + 2 * widget->mapTo(window.get(), QPoint()), 2 * widget->size());
            QCOMPARE(extents(widget, kScreen), expected);
            QCOMPARE(extents(widget, kWindow), expected.translated(-windowCorner));
            QCOMPARE(ask(pathOf(widget), kComponent, QStringLiteral("GetPosition"), {kWindow}),
                     QVariantList({expected.x() - windowCorner.x(), expected.y() - windowCorner.y()}));
            QCOMPARE(ask(pathOf(widget), kComponent, QStringLiteral("GetSize"), {}),
                     QVariantList({expected.width(), expected.height()}));

            // The point-taking questions count in the same pixels: inside, and just past the edge.
            const QPoint inside = expected.bottomRight();
            const QPoint past = inside + QPoint(2, 0);
            QCOMPARE(ask(pathOf(widget), kComponent, QStringLiteral("Contains"), {inside.x(), inside.y(), kScreen}),
                     QVariantList({true}));
            QCOMPARE(ask(pathOf(widget), kComponent, QStringLiteral("Contains"), {past.x(), past.y(), kScreen}),
                     QVariantList({false}));
            const QPoint inWindow = expected.center() - windowCorner;
            const QVariantList found = ask(pathOf(window.get()), kComponent, QStringLiteral("GetAccessibleAtPoint"),
                                           {inWindow.x(), inWindow.y(), kWindow});
            QVERIFY2(found.size() == 1, name.constData());
            QString foundName;
            QDBusObjectPath foundPath;
            const QDBusArgument reference = found[0].value<QDBusArgument>();
            reference.beginStructure();
            reference >> foundName >> foundPath;
            reference.endStructure();
            // The deepest object there: the control, or a part of it (the text area's viewport).
            const QAccessibleInterface* hit = QAccessible::accessibleInterface(foundPath.path().section(u'/', -1).toUInt());
            auto* hitWidget = hit ? qobject_cast<QWidget*>(hit->object()) : nullptr;
            QVERIFY2(hitWidget && (hitWidget == widget || widget->isAncestorOf(hitWidget)), name.constData());
        }

        // Characters: the fifth one is inside the text area, twice the font's height, and the
        // point at its middle is its offset; a range spans from its first to its last character.
        const QRect memoRect = extents(memo, kScreen);
        const QRect fifth = rectFrom(ask(pathOf(memo), kText, QStringLiteral("GetCharacterExtents"), {5, kScreen}));
        QVERIFY2(memoRect.contains(fifth), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(fifth.x()).arg(fifth.y())
                                                          .arg(fifth.width()).arg(fifth.height())));
        QCOMPARE(fifth.height(), 2 * memo->fontMetrics().height());
        QCOMPARE(ask(pathOf(memo), kText, QStringLiteral("GetOffsetAtPoint"),
                     {fifth.center().x(), fifth.center().y(), kScreen}),
                 QVariantList({5}));
        const QRect first = rectFrom(ask(pathOf(memo), kText, QStringLiteral("GetCharacterExtents"), {0, kWindow}));
        const QRect fourth = rectFrom(ask(pathOf(memo), kText, QStringLiteral("GetCharacterExtents"), {3, kWindow}));
        QCOMPARE(rectFrom(ask(pathOf(memo), kText, QStringLiteral("GetRangeExtents"), {0, 4, kWindow})), first | fourth);

        // Where the screen reader is told the text area is, a click reaches it.
        QVERIFY(runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(memoRect.center().x()),
                                                    QString::number(memoRect.center().y()), QStringLiteral("click"),
                                                    QStringLiteral("1")}));
        QTRY_COMPARE(focusName(), QStringLiteral("Memo1"));
    }
};

int main(int argc, char** argv)
{
    // The display at twice the scale, and Qt's bridge on as when a screen reader runs.
    qputenv("QT_SCALE_FACTOR", "2");
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    zelmarin::Application app(argc, argv);
    TestAccessibilityX test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_accessibility_x.moc"
