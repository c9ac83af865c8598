#include "components/TextArea.h"

#include <QMimeData>

namespace zelmarin {

TTextArea::TTextArea(QWidget* parent) : QPlainTextEdit(parent) {}

void TTextArea::setInsertHandler(InsertHandler handler) { m_insert = std::move(handler); }

void TTextArea::insertFromMimeData(const QMimeData* source)
{
    if (isReadOnly() || source == nullptr)
        return;
    if (m_insert)
        m_insert(*source);
    else
        QPlainTextEdit::insertFromMimeData(source);
}

} // namespace zelmarin
