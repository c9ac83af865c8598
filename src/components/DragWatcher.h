// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <cstdint>

class QMouseEvent;

namespace zelmarin {

class TMyDropSource;

// Lets the drop source have its say in a drag that Qt runs: it sees the Escape key and the
// release of the left button before Qt's drag loop does, asks the drop source, and turns a
// release it answers with "cancel" into an Escape for Qt. Where Qt's loop never shows these
// events to the application (the Windows drag loop), it simply sees nothing.
//
// On X11 a release may come before the program under the pointer has answered whether it
// takes the drop (the button let go on the first move over it), or when its first answer was
// "not yet" (file managers look at the files before they say yes, and answer the next move);
// Qt's loop then calls the drop off. The release waits here, asking again at the same place,
// until the program takes the drop or a while has passed, before Qt's loop sees it.
class TDragWatcher : public QObject {
    Q_OBJECT
public:
    // Starts watching once the drag loop runs (Qt's own watcher must come first, so that
    // ours, installed later, is asked before it); stops when destroyed. Lives on the stack
    // of the function that runs the drag.
    explicit TDragWatcher(TMyDropSource& source);
    ~TDragWatcher() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Until the program under the pointer takes the drop, or a while.
    void waitForTargetsYes(QObject* window, const QMouseEvent& release);

    TMyDropSource& m_source;
    bool m_cancelling = false;
    // Since the pointer's last move: the count of answers from other programs then, and
    // whether one of our own windows took the move (its answer comes at once, with no message).
    std::uint64_t m_answersAtLastMove = 0;
    bool m_overOwnWindow = false;
};

} // namespace zelmarin
