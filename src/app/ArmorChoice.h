// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "crypto/armor_blocks.h"

#include <QString>

#include <span>

class QPlainTextEdit;

namespace zelmarin {

// Which of the messages in the text area the user means: the one that holds the cursor or the
// selection, else the first (an index into blocks, 0 when there are none).
std::size_t messageAtCursor(const QPlainTextEdit& memo, std::span<const ArmorBlock> blocks);

// What the window says when the text held more than one message, after decrypting the one at
// index chosen; empty when there was only one.
QString otherMessagesNote(std::size_t count, std::size_t chosen);

// What the window says of a text whose message stops after its start banner.
QString cutShortNote();

} // namespace zelmarin
