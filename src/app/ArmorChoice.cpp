// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ArmorChoice.h"

#include <QPlainTextEdit>
#include <QTextCursor>

namespace zelmarin {

std::size_t messageAtCursor(const QPlainTextEdit& memo, std::span<const ArmorBlock> blocks)
{
    // With fewer than two blocks the answer is 0 either way, so the text is not read.
    if (blocks.size() < 2)
        return 0;
    // The blocks count the characters of the text's UTF-8, which the decrypt command reads.
    const QString text = memo.toPlainText();
    const QTextCursor cursor = memo.textCursor();
    // Turns a Qt position (UTF-16 units) into a UTF-8 byte offset; in "éx", position 1 gives 2.
    const auto bytesBefore = [&text](int position) { return std::size_t(text.left(position).toUtf8().size()); };
    const std::size_t from = bytesBefore(cursor.selectionStart());
    const std::size_t to = bytesBefore(cursor.selectionEnd());
    // The first block that overlaps or touches the selection wins, both ends inclusive.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i].from <= to && from <= blocks[i].to)
            return i;
    return 0;
}

QString otherMessagesNote(std::size_t count, std::size_t chosen)
{
    if (count < 2)
        return {};
    // Chosen is 0-based; the user sees it 1-based.
    return QStringLiteral("The text held %1 encrypted messages; this is message %2. To decrypt another, "
                          "put the cursor in it before decrypting.")
        .arg(count)
        .arg(chosen + 1);
}

QString cutShortNote()
{
    return QStringLiteral("The encrypted message is cut short: the text ends after its start banner.");
}

} // namespace zelmarin
