// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QKeySequence>

// The keyboard's way to the window's commands. The encrypt and decrypt commands share
// Ctrl+Shift; the text file commands take the keys every editor gives them. None of them is a
// key the text area or the password box use themselves (Ctrl+C, V, X, Z, A, and on X11 the
// line editing keys Ctrl+D, E, K, U and Ctrl+Shift+A).
namespace zelmarin::Keys {

inline QKeySequence encryptWindow() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E); }
inline QKeySequence decryptWindow() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D); }
// C and V: the result goes to the clipboard, or the message comes from it.
inline QKeySequence encryptToClipboard() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C); }
inline QKeySequence decryptFromClipboard() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V); }
// Like Save As and an Open of another kind of file.
inline QKeySequence encryptToFile() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S); }
inline QKeySequence decryptFile() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O); }
inline QKeySequence attachFiles() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F); }
inline QKeySequence help() { return QKeySequence(Qt::Key_F1); }
inline QKeySequence clearText() { return QKeySequence(Qt::CTRL | Qt::Key_N); }
inline QKeySequence openText() { return QKeySequence(Qt::CTRL | Qt::Key_O); }
inline QKeySequence saveText() { return QKeySequence(Qt::CTRL | Qt::Key_S); }
inline QKeySequence printText() { return QKeySequence(Qt::CTRL | Qt::Key_P); }

} // namespace zelmarin::Keys
