// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/GroupedLines.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <optional>

namespace zelmarin {

namespace {

// The characters QTextCursor::insertText starts a new block at (the frame marks included),
// and the line separator, which starts a new line inside one.
constexpr bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

struct Grouped {
    QString text;
    std::vector<int> lineCounts;  // one per text block, in order
};

// The text with a '\n' between groups and U+2028 between the lines of a group, or nothing when
// it has too few lines to be worth it. The break at the very end is always a block break, so
// that the empty last line is a block of its own as with setPlainText.
template <typename Char>
std::optional<Grouped> groupLines(const Char* in, qsizetype size, const LineGroupLimits& limits)
{
    Grouped grouped;
    // Every character is kept but the '\r' of a "\r\n", so the input's length is enough.
    grouped.text.resize(size);
    QChar* const first = grouped.text.data();
    QChar* out = first;
    QChar* groupStart = first;
    int groupLines = 0;
    qsizetype lines = 1;
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = static_cast<char16_t>(in[i]);
        if (!isLineBreak(c)) {
            *out++ = QChar(c);
            continue;
        }
        if (c == u'\r' && i + 1 < size && in[i + 1] == Char('\n'))
            ++i;
        ++lines;
        ++groupLines;
        if (i + 1 == size || out - groupStart >= limits.groupChars || groupLines >= limits.groupLines) {
            *out++ = QLatin1Char('\n');
            grouped.lineCounts.push_back(groupLines);
            groupLines = 0;
            groupStart = out;
        } else {
            *out++ = QChar::LineSeparator;
        }
    }
    if (lines < limits.groupFromLines)
        return std::nullopt;
    grouped.lineCounts.push_back(groupLines + 1);
    grouped.text.truncate(out - first);
    return grouped;
}

// The line count of a grouped block, kept with the block so that a new layout, which counts
// every block as one line again, costs no search of the text. It holds only while the block is
// unchanged: an edit changes the block's revision (and mostly its length too).
class KnownLineCount : public QTextBlockUserData {
public:
    KnownLineCount(const QTextBlock& block, int lines) { set(block, lines); }

    // The number of lines of a block that is not laid out.
    static int of(QTextBlock& block)
    {
        auto* known = dynamic_cast<KnownLineCount*>(block.userData());
        if (known && known->m_revision == block.revision() && known->m_length == block.length())
            return known->m_lines;
        const int lines = int(block.text().count(QChar::LineSeparator)) + 1;
        // Blocks of one line are left untagged: a text of many such blocks needs no memory for them.
        if (known)
            known->set(block, lines);
        else if (lines > 1)
            block.setUserData(new KnownLineCount(block, lines));
        return lines;
    }

private:
    void set(const QTextBlock& block, int lines)
    {
        m_revision = block.revision();
        m_length = block.length();
        m_lines = lines;
    }

    int m_revision = 0;
    int m_length = 0;
    int m_lines = 1;
};

} // namespace

GroupedLines::GroupedLines(QPlainTextEdit* edit, LineGroupLimits limits)
    : QObject(edit)
    , m_edit(edit)
    , m_limits(limits)
{
    // The layout sets every block back to one line whenever it lays the text out anew (the
    // edit gets wider or narrower) and tells of it with update(), as it does after edits that
    // add or remove blocks. The counts must be back before the edit hears of it: on the short
    // counts it would shrink its scroll range and move the view. Slots run in the order they
    // were connected, so the edit gets a document whose layout this object listens to first.
    auto* doc = new QTextDocument(edit);
    doc->setDocumentLayout(new QPlainTextDocumentLayout(doc));
    doc->setDefaultFont(edit->font());
    doc->setPlainText(edit->toPlainText());
    connect(doc->documentLayout(), &QAbstractTextDocumentLayout::update, this, &GroupedLines::restoreLineCounts);
    edit->setDocument(doc);
    edit->installEventFilter(this);
    edit->viewport()->installEventFilter(this);
}

void GroupedLines::insertText(QStringView text)
{
    QTextCursor cursor = m_edit->textCursor();
    qsizetype lines = 1;
    qsizetype crlf = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!isLineBreak(c))
            continue;
        ++lines;
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            ++crlf;
            ++i;
        }
    }
    if (lines < m_limits.groupFromLines) {
        cursor.insertText(text.toString());
        m_edit->setTextCursor(cursor);
        return;
    }
    const qsizetype start = cursor.selectionStart();
    const qsizetype end = cursor.selectionEnd();
    const bool wholeText = start == 0 && end >= m_edit->document()->characterCount() - 1;
    if (wholeText) {
        setText(text);
    } else {
        // Positions in the document count a line break as one character, as rawText writes it.
        const QString current = rawText();
        QString whole;
        whole.reserve(current.size() - (end - start) + text.size());
        whole.append(QStringView(current).left(start)).append(text).append(QStringView(current).mid(end));
        setText(whole);
    }
    cursor = m_edit->textCursor();
    cursor.setPosition(int(start + text.size() - crlf));
    m_edit->setTextCursor(cursor);
}

void GroupedLines::setText(QStringView text)
{
    m_grouped = false;
    if (auto grouped = groupLines(text.utf16(), text.size(), m_limits)) {
        m_edit->setPlainText(grouped->text);
        grouped->text.clear();
        setLineCounts(grouped->lineCounts);
    } else {
        m_edit->setPlainText(text.toString());
    }
}

void GroupedLines::setLatin1Text(QByteArrayView text) { setPrepared(prepareLatin1(text, m_limits)); }

GroupedLines::Prepared GroupedLines::prepareLatin1(QByteArrayView text, const LineGroupLimits& limits)
{
    if (auto grouped = groupLines(reinterpret_cast<const uchar*>(text.data()), text.size(), limits))
        return {std::move(grouped->text), std::move(grouped->lineCounts)};
    return {QString::fromLatin1(text), {}};
}

void GroupedLines::setPrepared(Prepared prepared)
{
    m_grouped = false;
    m_edit->setPlainText(prepared.text);
    prepared.text.clear();
    if (!prepared.lineCounts.empty())
        setLineCounts(prepared.lineCounts);
}

void GroupedLines::replaceText(QStringView text)
{
    m_grouped = false;
    // setPlainText would empty the edit's undo history; a cursor edit over the whole text keeps
    // what was there one Undo away.
    QTextCursor cursor(m_edit->document());
    cursor.select(QTextCursor::Document);
    if (auto grouped = groupLines(text.utf16(), text.size(), m_limits)) {
        cursor.insertText(grouped->text);
        grouped->text.clear();
        setLineCounts(grouped->lineCounts);
    } else {
        cursor.insertText(text.toString());
    }
}

QString GroupedLines::rawText() const
{
    QString text = m_edit->document()->toRawText();
    for (QChar& c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    }
    return text;
}

void GroupedLines::setLineCounts(const std::vector<int>& counts)
{
    m_grouped = true;
    QTextDocument* doc = m_edit->document();
    if (qsizetype(counts.size()) != doc->blockCount()) {
        restoreLineCounts();
        return;
    }
    // Until a block is laid out the edit counts it as one line; laying out the whole text to
    // learn the counts would cost what grouping saves, and they are known here.
    auto count = counts.begin();
    for (QTextBlock block = doc->firstBlock(); block.isValid(); block = block.next(), ++count) {
        if (*count > 1)
            block.setUserData(new KnownLineCount(block, *count));
        if (block.layout()->lineCount() == 0)
            block.setLineCount(*count);
    }
    announceSize();
}

void GroupedLines::restoreLineCounts()
{
    if (!m_grouped || m_restoring || m_edit->lineWrapMode() != QPlainTextEdit::NoWrap)
        return;
    const QScopedValueRollback restoring(m_restoring, true);
    bool anyGroup = false;
    bool changed = false;
    for (QTextBlock block = m_edit->document()->firstBlock(); block.isValid(); block = block.next()) {
        if (!block.isVisible())
            continue;
        // A block laid out has its lines counted by the layout itself.
        if (const int laidOut = block.layout()->lineCount(); laidOut > 0) {
            anyGroup = anyGroup || laidOut > 1;
            continue;
        }
        const int lines = KnownLineCount::of(block);
        anyGroup = anyGroup || lines > 1;
        if (block.lineCount() != lines) {
            block.setLineCount(lines);
            changed = true;
        }
    }
    // Once no group is left (the text was replaced), there is nothing to look after.
    m_grouped = anyGroup;
    if (changed)
        announceSize();
}

void GroupedLines::announceSize()
{
    // The edit sizes its scroll bars when the layout reports a new size; line counts set on the
    // blocks directly are not reported by the layout itself.
    QAbstractTextDocumentLayout* layout = m_edit->document()->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
}

bool GroupedLines::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress && m_grouped && !m_forwarding) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool select = key->matches(QKeySequence::SelectPreviousPage);
        if (select || key->matches(QKeySequence::MoveToPreviousPage)) {
            pageUp(key, select);
            return true;
        }
        return false;
    }
    if (watched != m_edit->viewport())
        return false;
    if (event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_doubleClickAt = mouse->position().toPoint();
            m_sinceDoubleClick.start();
        }
    } else if (event->type() == QEvent::MouseButtonPress && m_sinceDoubleClick.isValid()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        // The test the edit makes for a triple click.
        const bool triple = mouse->button() == Qt::LeftButton
            && m_sinceDoubleClick.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval()
            && (at - m_doubleClickAt).manhattanLength() < QApplication::startDragDistance();
        m_sinceDoubleClick.invalidate();
        if (triple) {
            // The edit selects the whole block; that is one line only when lines are not grouped.
            QCoreApplication::sendEvent(watched, event);
            narrowTripleClick(at);
            return true;
        }
    }
    return false;
}

void GroupedLines::pageUp(QKeyEvent* key, bool select)
{
    // A page up looks for the new top line in the blocks above the first one shown. When that
    // should be the shown block's own first line, the edit takes the line above instead, which
    // with a line to a block never happens: put the view and the caret one line down again.
    QScrollBar* bar = m_edit->verticalScrollBar();
    const int before = bar->value();
    const int firstShownBlockLine = m_edit->document()->findBlockByLineNumber(before).firstLineNumber();
    {
        const QScopedValueRollback forwarding(m_forwarding, true);
        QCoreApplication::sendEvent(m_edit, key);
    }
    const int after = bar->value();
    if (after + 1 != firstShownBlockLine)
        return;
    const QTextLayout* shown = m_edit->document()->findBlockByLineNumber(after).layout();
    if (!shown || shown->lineCount() == 0 || shown->lineAt(0).height() <= 0)
        return;
    const int wholeLines = int(m_edit->viewport()->height() / shown->lineAt(0).height());
    if (before - after != wholeLines + 1)
        return;
    bar->setValue(after + 1);
    // The caret keeps its place on the screen.
    QTextCursor caret = m_edit->textCursor();
    caret.movePosition(QTextCursor::Down, select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    m_edit->setTextCursor(caret);
}

void GroupedLines::narrowTripleClick(QPoint at)
{
    const QTextCursor under = m_edit->cursorForPosition(at);
    const QTextBlock block = under.block();
    const QTextLayout* layout = block.layout();
    QTextCursor selection = m_edit->textCursor();
    if (!layout || layout->lineCount() < 2 || selection.selectionStart() != block.position()
        || selection.selectionEnd() < block.position() + block.length() - 1)
        return;
    const QTextLine line = layout->lineForTextPosition(under.position() - block.position());
    if (!line.isValid())
        return;
    const int start = block.position() + line.textStart();
    int end = start + line.textLength();  // with the U+2028 that ends it
    // The last line of the block, like a line of its own, takes the block break along.
    if (line.lineNumber() == layout->lineCount() - 1)
        end = block.position() + block.length() - (block.next().isValid() ? 0 : 1);
    selection.setPosition(start);
    selection.setPosition(end, QTextCursor::KeepAnchor);
    m_edit->setTextCursor(selection);
}

} // namespace zelmarin
