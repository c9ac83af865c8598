// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/DragFilesTrg.h"

#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <algorithm>

namespace zelmarin {

TDragFilesTrg::TDragFilesTrg(QObject* parent) : QObject(parent) {}

TDragFilesTrg::~TDragFilesTrg()
{
    m_enabled = false;
    release();
}

void TDragFilesTrg::setEnabled(bool enabled)
{
    m_enabled = enabled;
    applyAcceptDrops();
}

void TDragFilesTrg::setTarget(QWidget* target)
{
    if (target == m_target)
        return;
    release();
    m_target = target;
    if (m_target)
        attach();
}

void TDragFilesTrg::attach()
{
    // The control can go at any time; then it is simply forgotten, nothing of it touched.
    m_targetGone = connect(m_target, &QObject::destroyed, this, [this] {
        m_target = nullptr;
        m_viewport = nullptr;
    });
    m_targetAcceptedDrops = m_target->acceptDrops();
    m_target->installEventFilter(this);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(m_target.data())) {
        m_viewport = area->viewport();
        m_viewportAcceptedDrops = m_viewport->acceptDrops();
        m_viewport->installEventFilter(this);
    }
    applyAcceptDrops();
}

void TDragFilesTrg::release()
{
    disconnect(m_targetGone);
    if (m_viewport) {
        m_viewport->removeEventFilter(this);
        m_viewport->setAcceptDrops(m_viewportAcceptedDrops);
    }
    if (m_target) {
        m_target->removeEventFilter(this);
        m_target->setAcceptDrops(m_targetAcceptedDrops);
    }
    m_target = nullptr;
    m_viewport = nullptr;
}

// Enabled turns drop acceptance on; disabled gives the control back what it had of its own.
void TDragFilesTrg::applyAcceptDrops()
{
    if (m_target)
        m_target->setAcceptDrops(m_enabled || m_targetAcceptedDrops);
    if (m_viewport)
        m_viewport->setAcceptDrops(m_enabled || m_viewportAcceptedDrops);
}

// Files are only ever copied in: a drop that the source would carry out as a move (and
// so delete at its end) is refused rather than taken as a move.
bool TDragFilesTrg::takes(const QMimeData* mime, Qt::DropActions offered) const
{
    if (!m_enabled || mime == nullptr || !mime->hasUrls() || !(offered & Qt::CopyAction))
        return false;
    const QList<QUrl> urls = mime->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

bool TDragFilesTrg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_target && watched != m_viewport)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!takes(drag->mimeData(), drag->possibleActions()))
            return false;
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!takes(drop->mimeData(), drop->possibleActions()))
            return false;
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        QPoint position = drop->position().toPoint();
        if (watched == m_viewport && m_target)
            position = m_viewport->mapTo(m_target, position);
        HandleDrop(drop->mimeData(), position);
        return true;
    }
    default:
        return false;
    }
}

void TDragFilesTrg::HandleDrop(const QMimeData* mime, QPoint position)
{
    m_files.clear();
    m_dropPoint = position;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            m_files.append(url.toLocalFile());
    }
    emit OnDrop(this);
}

} // namespace zelmarin
