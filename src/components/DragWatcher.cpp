// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/DragWatcher.h"

#include "components/ComTypes.h"
#include "components/MyDropSource.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

namespace zelmarin {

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
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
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

} // namespace zelmarin
