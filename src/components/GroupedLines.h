// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringView>

#include <vector>

class QKeyEvent;
class QPlainTextEdit;

namespace zelmarin {

// When a text is loaded in groups of lines, and how large a group grows.
struct LineGroupLimits {
    // A text of fewer lines is loaded one line to a text block, exactly as setPlainText does.
    int groupFromLines = 4096;
    // A group ends at the first line break from this many characters on, or at this many lines.
    int groupChars = 4096;
    int groupLines = 128;
};

// Loads long texts into a QPlainTextEdit without the edit's cost per line.
//
// The edit spends its time per text block, and setPlainText makes one block per line: tens of
// megabytes of short lines take seconds. A text of many lines is therefore loaded with a group
// of lines to a block, the lines inside a group joined by U+2028, a line break the edit shows
// and edits as one and that QTextDocument::toPlainText (and so copy and save) turns back into
// '\n'. The object also keeps what the edit does per block right for grouped lines: the scroll
// bar counts every line, a page up moves a page of lines, and a triple click selects one line.
// One difference stays: when the area's height is within a pixel of a whole number of lines,
// a page turn inside a group moves one line more or less (the edit places lines by rounded
// heights but measures the view's top within a block by an unrounded one).
// The edit gets a new document (with the text it held) at construction, and must keep it; it
// must not wrap lines.
class GroupedLines : public QObject {
    Q_OBJECT
public:
    explicit GroupedLines(QPlainTextEdit* edit, LineGroupLimits limits = {});

    // Replaces the edit's text. Lines end where setPlainText ends them: at "\r\n", a lone '\r',
    // '\n' and U+2029; U+2028 also ends one, as the edit shows it.
    void setText(QStringView text);
    // The same for Latin-1 text, which is made wide only once, already grouped.
    void setLatin1Text(QByteArrayView text);
    // setLatin1Text in two steps, so that the long first one can run on another thread: the
    // text made wide and grouped (any thread), then handed to the edit (the edit's thread).
    struct Prepared {
        QString text;
        std::vector<int> lineCounts;  // one per block; empty: one line to a block
    };
    static Prepared prepareLatin1(QByteArrayView text, const LineGroupLimits& limits);
    void setPrepared(Prepared prepared);
    const LineGroupLimits& limits() const { return m_limits; }
    // Replaces the edit's text as setText does, but as one edit that Undo takes back.
    void replaceText(QStringView text);
    // Puts the text in place of the selection with the caret after it, as a paste does. A text of
    // many lines is loaded like setText, the edit's other text around it (the edit's undo history
    // ends there); a shorter one is inserted through the cursor and can be undone.
    void insertText(QStringView text);
    // The edit's text with every line break as '\n' and every other character as it stands
    // (toPlainText() would also turn no-break spaces into plain spaces).
    QString rawText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <typename Char>
    void load(const Char* text, qsizetype size, QStringView original);
    void setLineCounts(const std::vector<int>& counts);
    void restoreLineCounts();
    void announceSize();
    void pageUp(QKeyEvent* key, bool select);
    void narrowTripleClick(QPoint at);

    QPlainTextEdit* m_edit;
    LineGroupLimits m_limits;
    bool m_grouped = false;
    bool m_restoring = false;
    bool m_forwarding = false;
    QElapsedTimer m_sinceDoubleClick;
    QPoint m_doubleClickAt;
};

} // namespace zelmarin
