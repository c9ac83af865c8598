#pragma once

#include <QString>

class QFile;

namespace zelmarin {

// File-system helpers for the private working folder. The folder holds the plaintext of
// every attachment, so everything in it is created exclusively (nobody can take or pre-plant
// a name) and, on Linux and macOS, readable by the owner only.
namespace WorkFiles {

// Where the next generated name is tried first; 0 picks a random start.
inline constexpr unsigned kRandomStart = 0;

// "blo" + the number in upper-case hexadecimal (no leading zeros) + ".tmp".
QString generatedName(unsigned number);

// Creates a new folder with a generated name inside `parent` (mode 0700) and returns its
// full path, or an empty string when no folder could be made. A name that exists already,
// as anything, is passed over.
QString createUniqueDir(const QString& parent, unsigned start = kRandomStart);

// Creates a new, empty file with a generated name inside `dir` (mode 0600) and returns its
// full path, or an empty string when no file could be made.
QString createUniqueFile(const QString& dir, unsigned start = kRandomStart);

// Creates `dest`, which must not exist yet (mode 0600), and copies `source` into it.
// On failure nothing is left at `dest`.
bool copyToNewFile(const QString& source, const QString& dest);

// Replaces the contents of the existing file `dest` with those of `source`.
// On failure `dest` is removed.
bool copyOverFile(const QString& source, const QString& dest);

// Makes the folder `path` with mode 0700 unless it is a folder already.
bool ensurePrivateDir(const QString& path);

// Deletes a file, clearing a read-only flag first. Errors are ignored; returns whether the
// file is gone.
bool removeFile(const QString& path);

// Size of the file from its directory entry (the file is not opened), or -1 when there is
// no such file.
qint64 fileSize(const QString& path);

// A name from a message made safe to create inside a folder: only the part after the last
// '/', '\\' or ':'; control characters and <>:"/\|?* become '_'; "", "." and ".." become
// "attachment"; a device name (IsReservedDeviceName) gets a '_' in front. The result never
// leaves the folder it is joined to.
QString safeFileName(const QString& name);

} // namespace WorkFiles
} // namespace zelmarin
