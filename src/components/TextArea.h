// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPlainTextEdit>

#include <functional>

class QMimeData;

namespace zelmarin {

// A plain text edit whose pastes and text drops from elsewhere (keyboard, context menu, middle
// button, drag) all pass through one handler, so that the owner decides how the text is loaded.
class TTextArea : public QPlainTextEdit {
    Q_OBJECT
public:
    using InsertHandler = std::function<void(const QMimeData& source)>;

    explicit TTextArea(QWidget* parent = nullptr);

    // Replaces what a paste or a drop does; an empty handler restores the edit's own insert.
    void setInsertHandler(InsertHandler handler);

protected:
    void insertFromMimeData(const QMimeData* source) override;
    void dropEvent(QDropEvent* event) override;

private:
    InsertHandler m_insert;
    // Text dragged within the area itself is moved by the edit as usual, with its undo.
    bool m_ownDrop = false;
};

} // namespace zelmarin
