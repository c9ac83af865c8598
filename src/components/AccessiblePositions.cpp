// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/AccessiblePositions.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#if defined(ZELMARIN_HAVE_XCB)
#include <xcb/xcb.h>
#endif

#include <cmath>
#include <cstdlib>
#include <optional>

namespace zelmarin {
namespace {

// Qt's bridge serves every accessible object at a path below this one ("root" for the
// application), over the connection it opens to the accessibility bus under this name.
const QString kObjects = QStringLiteral("/org/a11y/atspi/accessible");
const QString kBridgeConnection = QStringLiteral("a11y");
const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
const QString kText = QStringLiteral("org.a11y.atspi.Text");

// How a caller gives or wants a place: on the screen, from the window's corner, or from the
// corner of the object's parent.
enum CoordType : uint { Screen = 0, Window = 1, Parent = 2 };

// Qt lays a window out in its own pixels from the window's corner. The X server has that
// corner in device pixels, which Qt keeps rounded to its own (an odd device place is lost), so
// the X server is asked. Only X11 has one grid of pixels shared by every program: on Wayland a
// program knows no place on the screen and the compositor counts in the same logical pixels as
// Qt, so Qt's answers stand there.
class Scale {
public:
    Scale() = default;
    Scale(QPoint logical, QPoint device, qreal factor) : m_logical(logical), m_device(device), m_factor(factor) {}

    QPoint toDevice(QPoint p) const
    {
        return m_device + QPoint(int(std::lround((p.x() - m_logical.x()) * m_factor)),
                                 int(std::lround((p.y() - m_logical.y()) * m_factor)));
    }

    QRect toDevice(const QRect& r) const
    {
        const QPoint topLeft = toDevice(r.topLeft());
        const QPoint end = toDevice(r.topLeft() + QPoint(r.width(), r.height()));
        return {topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y())};
    }

    // The logical pixel that holds a device pixel.
    QPoint toLogical(QPoint p) const
    {
        return m_logical + QPoint(int(std::floor((p.x() - m_device.x()) / m_factor)),
                                  int(std::floor((p.y() - m_device.y()) / m_factor)));
    }

private:
    QPoint m_logical;
    QPoint m_device;
    qreal m_factor = 1;
};

// Where the X server has the inside of a shown window, on its screen.
std::optional<QPoint> placeOnX(const QWindow* window)
{
#if defined(ZELMARIN_HAVE_XCB)
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !window->handle())
        return std::nullopt;
    const auto id = xcb_window_t(window->winId());
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    if (!geometry)
        return std::nullopt;
    const xcb_window_t root = geometry->root;
    std::free(geometry);
    xcb_translate_coordinates_reply_t* place =
        xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, id, root, 0, 0), nullptr);
    if (!place)
        return std::nullopt;
    const QPoint result(place->dst_x, place->dst_y);
    std::free(place);
    return result;
#else
    Q_UNUSED(window);
    return std::nullopt;
#endif
}

// The top-level window an object is shown in (cells and items have none of their own).
QWindow* windowOf(QAccessibleInterface* object)
{
    constexpr int kDeepest = 64;
    for (int depth = 0; object && depth < kDeepest; ++depth, object = object->parent()) {
        if (QWindow* window = object->window()) {
            while (QWindow* parent = window->parent())
                window = parent;
            return window;
        }
    }
    return nullptr;
}

Scale scaleFor(QAccessibleInterface* object, const QRect& logical)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    const QWindow* window = windowOf(object);
    const QScreen* screen = window ? window->screen() : QGuiApplication::screenAt(logical.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    if (window) {
        if (const std::optional<QPoint> place = placeOnX(window))
            return {window->geometry().topLeft(), *place, screen->devicePixelRatio()};
    }
    // Qt scales a screen from its corner, which stays where the display has it.
    return {screen->geometry().topLeft(), screen->geometry().topLeft(), screen->devicePixelRatio()};
}

QAccessibleInterface* objectAt(const QString& path)
{
    if (path == kObjects + QStringLiteral("/root"))
        return QAccessible::queryAccessibleInterface(qApp);
    if (!path.startsWith(kObjects + u'/'))
        return nullptr;
    bool ok = false;
    const QAccessible::Id id = path.mid(kObjects.size() + 1).toUInt(&ok);
    return ok ? QAccessible::accessibleInterface(id) : nullptr;
}

// In device pixels, the corner that places of this coordinate type are counted from. An object,
// its window and its parent share one window, so the object's scale serves for all three (and
// the X server is asked once).
QPoint originFor(QAccessibleInterface* object, uint coordType, const Scale& scale)
{
    if (coordType == Window) {
        if (const QWindow* window = windowOf(object))
            return scale.toDevice(window->geometry().topLeft());
    } else if (coordType == Parent) {
        if (QAccessibleInterface* parent = object->parent(); parent && parent->isValid()) {
            if (const QRect rect = parent->rect(); !rect.isNull())
                return scale.toDevice(rect.topLeft());
        }
    }
    return {};
}

QRect deviceRect(QAccessibleInterface* object, const QRect& logical, uint coordType)
{
    if (logical.isNull())
        return logical;
    const Scale scale = scaleFor(object, logical);
    return scale.toDevice(logical).translated(-originFor(object, coordType, scale));
}

// The characters [start, end) (end -1: to the end of the text), on the screen. Each is asked
// for its place up to a bound; past it a range spans whole lines, so the object's own width
// with the first and last characters stands for them (a screen reader may ask about a whole
// message of millions of characters).
QRect rangeRect(QAccessibleInterface* object, QAccessibleTextInterface* text, int start, int end)
{
    const int count = text->characterCount();
    if (end == -1)
        end = count;
    start = qBound(0, start, count);
    end = qBound(0, end, count);
    if (end <= start)
        return {};
    QRect rect = text->characterRect(start);
    constexpr int kCharactersAskedFor = 4096;
    if (end - start <= kCharactersAskedFor) {
        for (int i = start + 1; i < end; ++i)
            rect |= text->characterRect(i);
        return rect;
    }
    rect |= text->characterRect(end - 1);
    const QRect whole = object->rect();
    rect.setLeft(qMin(rect.left(), whole.left()));
    rect.setRight(qMax(rect.right(), whole.right()));
    return rect;
}

// The character at a point, or -1. Qt finds none in a plain text area (its layout has no hit
// test), so there the area's own cursor placement is asked, which gives the nearest boundary.
int offsetAt(QAccessibleInterface* object, QAccessibleTextInterface* text, QPoint logical)
{
    if (const int offset = text->offsetAtPoint(logical); offset >= 0)
        return offset;
    const auto* edit = qobject_cast<const QPlainTextEdit*>(object->object());
    if (!edit)
        return -1;
    const int boundary = edit->cursorForPosition(edit->viewport()->mapFromGlobal(logical)).position();
    for (const int offset : {boundary, boundary - 1}) {
        if (offset >= 0 && offset < text->characterCount() && text->characterRect(offset).contains(logical))
            return offset;
    }
    return -1;
}

QVariantList spread(const QRect& rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }

class DevicePixelAnswers : public QDBusVirtualObject {
public:
    explicit DevicePixelAnswers(QObject* parent) : QDBusVirtualObject(parent) {}

    void setBridge(QDBusVirtualObject* bridge) { m_bridge = bridge; }

    QString introspect(const QString& path) const override
    {
        return m_bridge ? m_bridge->introspect(path) : QString();
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (!m_bridge)
            return false;
        return answer(message, connection) || m_bridge->handleMessage(message, connection);
    }

private:
    bool answer(const QDBusMessage& message, const QDBusConnection& connection)
    {
        const QString interfaceName = message.interface();
        if (interfaceName != kComponent && interfaceName != kText)
            return false;
        QAccessibleInterface* object = objectAt(message.path());
        if (!object || !object->isValid())
            return false;
        const QString method = message.member();
        const QVariantList arguments = message.arguments();
        // Sent or not, the question is answered here: Qt must not answer it a second time.
        const auto reply = [&](const QVariantList& values) {
            connection.send(message.createReply(values));
            return true;
        };

        if (interfaceName == kComponent) {
            if (method == QLatin1String("GetExtents") && arguments.size() == 1)
                return reply({QVariant::fromValue(deviceRect(object, object->rect(), arguments[0].toUInt()))});
            if (method == QLatin1String("GetPosition") && arguments.size() == 1) {
                const QRect rect = deviceRect(object, object->rect(), arguments[0].toUInt());
                return reply({rect.x(), rect.y()});
            }
            if (method == QLatin1String("GetSize") && arguments.isEmpty()) {
                const QRect rect = deviceRect(object, object->rect(), Screen);
                return reply({rect.width(), rect.height()});
            }
            if ((method == QLatin1String("Contains") || method == QLatin1String("GetAccessibleAtPoint"))
                && arguments.size() == 3)
                return askAtLogicalPoint(object, message, connection);
            return false;
        }

        QAccessibleTextInterface* text = object->textInterface();
        if (!text)
            return false;
        if (method == QLatin1String("GetCharacterExtents") && arguments.size() == 2)
            return reply(spread(deviceRect(object, text->characterRect(arguments[0].toInt()), arguments[1].toUInt())));
        if (method == QLatin1String("GetRangeExtents") && arguments.size() == 3)
            return reply(spread(deviceRect(object, rangeRect(object, text, arguments[0].toInt(), arguments[1].toInt()),
                                           arguments[2].toUInt())));
        if (method == QLatin1String("GetOffsetAtPoint") && arguments.size() == 3)
            return reply({offsetAt(object, text, logicalPoint(object, arguments))});
        return false;
    }

    // A point given as (x, y, coordinate type), in Qt's pixels on the screen.
    static QPoint logicalPoint(QAccessibleInterface* object, const QVariantList& arguments)
    {
        const Scale scale = scaleFor(object, object->rect());
        const QPoint device = QPoint(arguments[0].toInt(), arguments[1].toInt())
                              + originFor(object, arguments[2].toUInt(), scale);
        return scale.toLogical(device);
    }

    // A question about a point: Qt answers it, asked about the same point given in its own
    // pixels on the screen. The reply still goes to the caller.
    bool askAtLogicalPoint(QAccessibleInterface* object, const QDBusMessage& message, const QDBusConnection& connection)
    {
        const QPoint logical = logicalPoint(object, message.arguments());
        QDBusMessage asked = message;
        asked.setArguments({logical.x(), logical.y(), uint(Screen)});
        return m_bridge->handleMessage(asked, connection);
    }

    QPointer<QDBusVirtualObject> m_bridge;
};

// Waits for Qt's bridge to serve its objects on the accessibility bus, then takes its place
// there with the answers above in front of it.
class BridgeWatch : public QObject, public QAccessible::ActivationObserver {
public:
    explicit BridgeWatch(QObject* parent) : QObject(parent), m_answers(new DevicePixelAnswers(this))
    {
        QAccessible::installActivationObserver(this);
        if (QAccessible::isActive())
            lookSoon();
    }

    ~BridgeWatch() override { QAccessible::removeActivationObserver(this); }

    void accessibilityActiveChanged(bool active) override
    {
        if (active)
            lookSoon();
    }

private:
    // The bridge turns accessibility on, then serves its objects.
    void lookSoon()
    {
        m_looks = 0;
        QTimer::singleShot(0, this, &BridgeWatch::takeOver);
    }

    void takeOver()
    {
        QDBusConnection bus(kBridgeConnection);
        QObject* served = bus.isConnected() ? bus.objectRegisteredAt(kObjects) : nullptr;
        if (served == m_answers)
            return;
        if (auto* bridge = qobject_cast<QDBusVirtualObject*>(served)) {
            bus.unregisterObject(kObjects);
            m_answers->setBridge(bridge);
            if (!bus.registerVirtualObject(kObjects, m_answers, QDBusConnection::SubPath))
                bus.registerVirtualObject(kObjects, bridge, QDBusConnection::SubPath);
            return;
        }
        constexpr int kLooks = 50;
        if (++m_looks < kLooks)
            QTimer::singleShot(100, this, &BridgeWatch::takeOver);
    }

    DevicePixelAnswers* m_answers;
    int m_looks = 0;
};

} // namespace

void answerAccessibilityInDevicePixels()
{
    static QPointer<BridgeWatch> watch;
    if (!watch)
        watch = new BridgeWatch(QCoreApplication::instance());
}

} // namespace zelmarin
