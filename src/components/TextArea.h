#pragma once

#include <QPlainTextEdit>

#include <functional>

class QMimeData;

namespace zelmarin {

// A plain text edit whose pastes and text drops (keyboard, context menu, middle button, drag)
// all pass through one handler, so that the owner decides how the text is loaded.
class TTextArea : public QPlainTextEdit {
    Q_OBJECT
public:
    using InsertHandler = std::function<void(const QMimeData& source)>;

    explicit TTextArea(QWidget* parent = nullptr);

    // Replaces what a paste or a drop does; an empty handler restores the edit's own insert.
    void setInsertHandler(InsertHandler handler);

protected:
    void insertFromMimeData(const QMimeData* source) override;

private:
    InsertHandler m_insert;
};

} // namespace zelmarin
