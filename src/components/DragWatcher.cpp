// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/DragWatcher.h"

#include "components/ComTypes.h"
#include "components/MyDropSource.h"

#include "components/X11SelectionGuard.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

namespace zelmarin {

namespace {

// Desktop programs answer within a few milliseconds; a release over something that takes no
// drops (and so never answers) ends the drag after this.
constexpr int kTargetAnswerMs = 1000;

} // namespace

TDragWatcher::TDragWatcher(TMyDropSource& source) : m_source(source)
{
    QTimer::singleShot(0, this, [this] {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(this);
    });
}

TDragWatcher::~TDragWatcher()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool TDragWatcher::eventFilter(QObject* watched, QEvent* event)
{
    // Qt's drag loop reads the input where it reaches the window; the same event passed on
    // to a widget afterwards must not be answered twice.
    if (m_cancelling || !watched->isWindowType())
        return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        m_source.QueryContinueDrag(true, 0);
        return false;  // Qt's loop cancels on Escape by itself
    }
    if (event->type() == QEvent::MouseMove) {
        m_answersAtLastMove = X11SelectionGuard::dropTargetAnswers();
        m_overOwnWindow = false;
    }
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)
        m_overOwnWindow = true;
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        waitForTargetsYes(watched, *static_cast<QMouseEvent*>(event));
        const std::uint32_t keys = (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton) ? com::kMkLButton : 0;
        if (m_source.QueryContinueDrag(false, keys) != com::kDragDropSCancel)
            return false;  // Qt's loop drops on this release
        // Called off at the last moment: Qt's loop knows only Escape as a cancel.
        m_cancelling = true;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(watched, &escape);
        m_cancelling = false;
        return true;
    }
    return false;
}

void TDragWatcher::waitForTargetsYes(QObject* window, const QMouseEvent& release)
{
    if (!X11SelectionGuard::running() || m_overOwnWindow)
        return;
    const auto answered = [this] { return X11SelectionGuard::dropTargetAnswers() != m_answersAtLastMove; };
    if (answered() && X11SelectionGuard::lastDropTargetAnswerTakes())
        return;
    // The answers are X messages: let those in, keep the user's input for afterwards.
    const QDeadlineTimer deadline(kTargetAnswerMs);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (deadline.hasExpired() || m_overOwnWindow) {
            loop.quit();
        } else if (answered()) {
            if (X11SelectionGuard::lastDropTargetAnswerTakes()) {
                loop.quit();
                return;
            }
            // "Not yet": the same move again makes Qt ask again.
            QMouseEvent again(QEvent::MouseMove, release.position(), release.scenePosition(), release.globalPosition(),
                              Qt::NoButton, Qt::LeftButton, release.modifiers());
            QCoreApplication::sendEvent(window, &again);
        }
    });
    poll.start(10);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace zelmarin
