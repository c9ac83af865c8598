// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/X11SelectionGuard.h"

#include <QGuiApplication>

#if defined(ZELMARIN_HAVE_XCB)
#include <xcb/xcb.h>
#endif

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace zelmarin {

namespace {

// Ten minutes in milliseconds, the server's unit of time.
constexpr std::uint32_t kPlausibleSpan = 10 * 60 * 1000;  // milliseconds
// A drop target asks for the data after the drop, and may take its time about it.
constexpr int kDragDataAfterDropMs = 60 * 1000;

// Indexes into kAtomNames and m_atoms, which share this order; AtomCount is their number.
enum Atom { XdndSelection, WmProtocols, WmTakeFocus, XdndPosition, XdndDrop, XdndStatus, Targets, UriList, AtomCount };
constexpr std::array<const char*, AtomCount> kAtomNames = {
    "XdndSelection", "WM_PROTOCOLS", "WM_TAKE_FOCUS", "XdndPosition", "XdndDrop", "XdndStatus", "TARGETS", "text/uri-list",
};

X11SelectionGuard*& theGuard()
{
    // One guard per process, shared by the static methods; it stays null until install() succeeds,
    // and off X11 it always does.
    static X11SelectionGuard* guard = nullptr;
    return guard;
}

#if defined(ZELMARIN_HAVE_XCB)
xcb_connection_t* x11Connection()
{
    // Null when the platform is not X11 and before a QGuiApplication exists.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}
#endif

} // namespace

bool X11SelectionGuard::plausible(std::uint32_t time, std::uint32_t serverTime)
{
    if (time == 0)  // "current time"
        return true;
    // Both differences are unsigned, so the smaller is the distance either way round the wrap:
    // server 5000 and time 3000 give 2000, which is plausible; a time 2^31 away gives over two
    // billion, which is not.
    return std::min(time - serverTime, serverTime - time) <= kPlausibleSpan;
}

void X11SelectionGuard::install()
{
#if defined(ZELMARIN_HAVE_XCB)
    if (theGuard() != nullptr || x11Connection() == nullptr)
        return;
    // Lives as long as the program: the filter is asked about every event until the end.
    theGuard() = new X11SelectionGuard;
    qGuiApp->installNativeEventFilter(theGuard());
#endif
}

void X11SelectionGuard::dragStarted(const QByteArray& uriList)
{
    if (X11SelectionGuard* guard = theGuard()) {
        // Ignored when no guard runs, so callers need not check running() first.
        guard->m_dragData = uriList;
        guard->m_dragRunning = true;
    }
}

void X11SelectionGuard::dragEnded()
{
    if (X11SelectionGuard* guard = theGuard()) {
        guard->m_dragRunning = false;
        // The data stays on offer for a minute after the drop; the next drag replaces it.
        guard->m_dragDataUntil = QDeadlineTimer(kDragDataAfterDropMs);
    }
}

std::uint64_t X11SelectionGuard::dropTargetAnswers()
{
    const X11SelectionGuard* guard = theGuard();
    return guard ? guard->m_dropTargetAnswers : 0;
}

bool X11SelectionGuard::lastDropTargetAnswerTakes()
{
    const X11SelectionGuard* guard = theGuard();
    return guard && guard->m_lastAnswerTakes;
}

bool X11SelectionGuard::running() { return theGuard() != nullptr; }

X11SelectionGuard::X11SelectionGuard()
{
#if defined(ZELMARIN_HAVE_XCB)
    xcb_connection_t* connection = x11Connection();
    std::array<xcb_intern_atom_cookie_t, AtomCount> cookies{};
    // Every request goes out before any reply is awaited, so the round trips overlap.
    for (std::size_t i = 0; i < AtomCount; ++i)
        cookies[i] = xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(kAtomNames[i])), kAtomNames[i]);
    const char* xinput = "XInputExtension";
    const xcb_query_extension_cookie_t extension =
        xcb_query_extension(connection, std::uint16_t(std::strlen(xinput)), xinput);
    for (std::size_t i = 0; i < AtomCount; ++i) {
        // A failed request leaves its atom at 0; xcb replies are allocated with malloc, hence
        // free.
        if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr)) {
            m_atoms[i] = reply->atom;
            std::free(reply);
        }
    }
    if (xcb_query_extension_reply_t* reply = xcb_query_extension_reply(connection, extension, nullptr)) {
        // Stays 0 when XInput is absent, which turns off the XGE case below.
        if (reply->present)
            m_xinputOpcode = reply->major_opcode;
        std::free(reply);
    }
#endif
}

void X11SelectionGuard::noteServerTime(std::uint32_t time)
{
    if (time == 0)
        return;
    // Only moves forward; the signed difference counts a step across the wrap as forward, e.g.
    // 0xFFFFFFF0 to 0x10 is +32.
    if (!m_haveServerTime || std::int32_t(time - m_serverTime) > 0)
        m_serverTime = time;
    m_haveServerTime = true;
}

bool X11SelectionGuard::sanitizeTime(std::uint32_t& time) const
{
    // Returns whether the time was replaced; before any server time is seen, no time counts as
    // implausible.
    if (!m_haveServerTime || plausible(time, m_serverTime))
        return false;
    time = 0;
    return true;
}

bool X11SelectionGuard::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    Q_UNUSED(result);
#if defined(ZELMARIN_HAVE_XCB)
    if (eventType != "xcb_generic_event_t" || message == nullptr)
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The event code without the SendEvent flag, so a sent event is sorted like one from the
    // server.
    const std::uint8_t type = event->response_type & 0x7f;
    // Only what the server sent itself carries its clock; SendEvent sets the top bit.
    const bool fromServer = (event->response_type & 0x80) == 0;
    switch (type) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    case XCB_MOTION_NOTIFY:
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY:
        // These seven share their layout up to the time.
        if (fromServer)
            noteServerTime(reinterpret_cast<const xcb_key_press_event_t*>(event)->time);
        break;
    case XCB_PROPERTY_NOTIFY:
        if (fromServer)
            noteServerTime(reinterpret_cast<const xcb_property_notify_event_t*>(event)->time);
        break;
    case XCB_GE_GENERIC:
        // Input events of XInput 2 (the pointer and keys as Qt reads them) keep the time at byte 12.
        if (fromServer && m_xinputOpcode != 0
            && reinterpret_cast<const xcb_ge_generic_event_t*>(event)->extension == m_xinputOpcode) {
            std::uint32_t time = 0;
            std::memcpy(&time, reinterpret_cast<const char*>(event) + 12, sizeof time);
            noteServerTime(time);
        }
        break;
    case XCB_SELECTION_REQUEST: {
        // The time of a request is the asker's word, passed on by the server unchecked.
        auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
        // Plausible times, and every time before the server's clock is known, pass to Qt
        // unchanged.
        if (!m_haveServerTime || plausible(request->time, m_serverTime))
            break;
        // An implausible request for the drag's data is answered here while the drag runs or
        // within its minute after; returning true keeps it from Qt entirely.
        if (request->selection == m_atoms[XdndSelection]
            && (m_dragRunning || (!m_dragData.isEmpty() && !m_dragDataUntil.hasExpired())))
            return answerDragRequest(request);
        // Other selections, such as the clipboard, reach Qt with the time zeroed in place.
        request->time = 0;
        break;
    }
    case XCB_SELECTION_NOTIFY:
        // The reply to a request of ours carries the other program's time as well.
        sanitizeTime(reinterpret_cast<xcb_selection_notify_event_t*>(event)->time);
        break;
    case XCB_CLIENT_MESSAGE: {
        auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
        // The messages handled here all use 32-bit data fields.
        if (client->format != 32)
            break;
        // The time sits in field 1 of WM_TAKE_FOCUS, field 3 of XdndPosition and field 2 of
        // XdndDrop; each is zeroed in place when implausible.
        if (client->type == m_atoms[WmProtocols] && client->data.data32[0] == m_atoms[WmTakeFocus])
            sanitizeTime(client->data.data32[1]);
        else if (client->type == m_atoms[XdndPosition])
            sanitizeTime(client->data.data32[3]);
        else if (client->type == m_atoms[XdndDrop])
            sanitizeTime(client->data.data32[2]);
        else if (client->type == m_atoms[XdndStatus]) {
            ++m_dropTargetAnswers;
            // Bit 0 of field 1 is set when the target accepts the drop.
            m_lastAnswerTakes = (client->data.data32[1] & 1) != 0;
        }
        break;
    }
    default: break;
    }
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
#endif
    return false;
}

bool X11SelectionGuard::answerDragRequest(const void* requestEvent)
{
#if defined(ZELMARIN_HAVE_XCB)
    const auto* request = static_cast<const xcb_selection_request_event_t*>(requestEvent);
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr)
        return false;
    // Old clients name no property; the target's name is the property then.
    const xcb_atom_t property = request->property != XCB_NONE ? request->property : request->target;
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request->time;
    notify.requestor = request->requestor;
    notify.selection = request->selection;
    notify.target = request->target;
    // Starts as a refusal; only TARGETS and text/uri-list are answered with data.
    notify.property = XCB_NONE;
    if (request->target == m_atoms[Targets]) {
        const std::array<xcb_atom_t, 2> targets = {m_atoms[Targets], m_atoms[UriList]};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM, 32,
                            std::uint32_t(targets.size()), targets.data());
        notify.property = property;
    } else if (request->target == m_atoms[UriList]) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, m_atoms[UriList], 8,
                            std::uint32_t(m_dragData.size()), m_dragData.constData());
        notify.property = property;
    }
    // SendEvent always sends 32 bytes; the event itself is shorter.
    std::array<char, 32> padded{};
    std::memcpy(padded.data(), &notify, sizeof notify);
    // With no event mask the event goes to the client that created the requestor's window; the
    // flush sends it now rather than at the connection's next flush.
    xcb_send_event(connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, padded.data());
    xcb_flush(connection);
    // True even for a refusal, so Qt never handles this request.
    return true;
#else
    Q_UNUSED(requestEvent);
    return false;
#endif
}

} // namespace zelmarin
