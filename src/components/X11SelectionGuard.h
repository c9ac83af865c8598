// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QDeadlineTimer>

#include <cstdint>

namespace zelmarin {

// Keeps the program's clipboard and drags working on X11 beside programs that stamp their
// selection requests with a time that is not the X server's. Some file managers ask for the
// data of a drag (and of the clipboard) with the wall-clock time in seconds where the X
// server counts milliseconds since it started. Qt takes the time of every request it is sent
// as the server's time: one such request moves the program's idea of the time weeks ahead,
// the server then refuses every later claim to the clipboard ("Cannot set X11 selection
// owner") until the program restarts, and Qt refuses to hand the drag's data to the asker.
//
// The guard sees every X event before Qt does. It keeps the latest time the server itself
// stamped; a request, focus message or drop message whose time lies far from it reaches Qt with
// "current time" instead, which Qt accepts without moving its clock. While an attachment is
// dragged out, and for a while after the drop, it answers the drag's data requests itself.
class X11SelectionGuard : public QAbstractNativeEventFilter {
public:
    // Installs the one guard for the application when it runs on X11; harmless elsewhere.
    static void install();

    // The file list (an URI list, as desktops take it) of a drag that is about to start, and
    // the drag's end. The list stays on offer for a while after the drop, which is when the
    // target asks for it.
    static void dragStarted(const QByteArray& uriList);
    static void dragEnded();

    // How many answers (XdndStatus) drop targets in other programs have sent so far, whether
    // the latest one took the drop, and whether the guard runs at all (on X11 only).
    static std::uint64_t dropTargetAnswers();
    static bool lastDropTargetAnswerTakes();
    static bool running();

    // A time is plausible when it lies within ten minutes of the latest time the server
    // stamped (X time wraps around, so this is counted modulo 2^32).
    static bool plausible(std::uint32_t time, std::uint32_t serverTime);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    X11SelectionGuard();
    void noteServerTime(std::uint32_t time);
    bool sanitizeTime(std::uint32_t& time) const;
    bool answerDragRequest(const void* request);

    std::uint32_t m_serverTime = 0;
    bool m_haveServerTime = false;
    std::uint8_t m_xinputOpcode = 0;
    std::uint32_t m_atoms[8] = {};
    std::uint64_t m_dropTargetAnswers = 0;
    bool m_lastAnswerTakes = false;
    QByteArray m_dragData;  // what answerDragRequest hands out
    bool m_dragRunning = false;
    QDeadlineTimer m_dragDataUntil;
};

} // namespace zelmarin
