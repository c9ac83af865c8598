// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/TextArea.h"

#include <QDropEvent>
#include <QMimeData>

namespace zelmarin {

TTextArea::TTextArea(QWidget* parent) : QPlainTextEdit(parent) {}

void TTextArea::setInsertHandler(InsertHandler handler) { m_insert = std::move(handler); }

void TTextArea::insertFromMimeData(const QMimeData* source)
{
    if (isReadOnly() || source == nullptr)
        return;
    // A drop that started in this area skips the handler, so the move happens in the edit itself.
    if (m_insert && !m_ownDrop)
        m_insert(*source);
    else
        QPlainTextEdit::insertFromMimeData(source);
}

void TTextArea::dropEvent(QDropEvent* event)
{
    // The base dropEvent calls insertFromMimeData, so the flag must be set before it and cleared
    // after it.
    m_ownDrop = event->source() == this;
    QPlainTextEdit::dropEvent(event);
    m_ownDrop = false;
}

} // namespace zelmarin
