// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelmarin {

// The file-list block of the desktop's clipboard and drag format: a 20-byte header
// (offset of the names 20, drop point 0,0, non-client flag 0, wide flag 0), then every
// path as 8-bit bytes with a 0 byte after it, then one more 0 byte. Another copy of the
// program and the desktop read it by these offsets, so nothing here may move.

// Under this MIME type the block travels beside the URL list, so that our own paste reads
// the names exactly as they were offered.
inline constexpr char kHDropMimeType[] = "application/x-zelmarin-hdrop";
// What GNOME-style file managers paste: "copy" or "cut", then one URL a line.
inline constexpr char kGnomeCopiedFilesMimeType[] = "x-special/gnome-copied-files";
inline constexpr char kUriListMimeType[] = "text/uri-list";

inline constexpr int kFileListHeaderSize = 20;

// A path as the 8-bit bytes the block carries (Windows-1252 when every character fits,
// else UTF-8), and back.
QByteArray pathToAnsi(const QString& path);
QString ansiToPath(const QByteArray& bytes);

// Builds the whole block from paths already in 8-bit form; paths of any length are
// written in full.
QByteArray buildFileListBlock(const QList<QByteArray>& ansiPaths);
QByteArray buildFileListBlock(const QStringList& paths);

// Reads a block back (8-bit or 16-bit names, as the wide flag says). Anything that does
// not hold together (short header, names outside the block, no terminating zero) gives
// nothing rather than a guess.
std::optional<QStringList> parseFileListBlock(const QByteArray& block);

} // namespace zelmarin
