// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

class QFile;
class QFileDevice;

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
// `copied`, when given, hears of every chunk written (and may throw to stop the copy, which
// then leaves `dest` as far as it came, for the caller to remove).
bool copyOverFile(const QString& source, const QString& dest, const std::function<void(qint64)>& copied = {});

// Copies what is left to read of `in` to `out` (both open) through a buffer that wipes itself,
// as what goes through it is an attachment's plaintext. False on any read or write error.
bool copyContents(QFileDevice& in, QFileDevice& out, const std::function<void(qint64)>& progress = {});

// The path for the standard library's file functions (wide on Windows, the file system's own
// bytes elsewhere).
std::filesystem::path fsPath(const QString& path);

// Writes every byte or reports false. The file must be open unbuffered: a buffered write that
// the disk cuts short (full, or over a size limit) is only noticed, if at all, at flush time.
bool writeAll(QFileDevice& file, std::span<const std::uint8_t> bytes);

// Makes the folder `path` with mode 0700 unless it is a folder already.
bool ensurePrivateDir(const QString& path);

// Deletes a file, clearing a read-only flag first. Errors are ignored; returns whether the
// file is gone.
bool removeFile(const QString& path);

// Size of the file from its directory entry (the file is not opened), or -1 when there is
// no such file.
qint64 fileSize(const QString& path);

// A name from a message made safe to create inside a folder (SafeFileName, then
// VisibleFileName), rule by rule:
// - only the part after the last '/', '\\' or ':' is kept;
// - each ASCII control character (below 0x20, and DEL) and each of <>:"/\|?* becomes '_';
// - each invisible character becomes '_': Unicode's format characters (soft hyphen,
//   zero-width characters, direction marks, overrides and isolates, tags) and the line and
//   paragraph separators, so that a name cannot show other than it is;
// - "", "." and ".." become "attachment";
// - a device name (IsReservedDeviceName) gets a '_' in front;
// - a name starting with '.' (a hidden file) gets a '_' in front.
// The result never leaves the folder it is joined to.
QString safeFileName(const QString& name);

// ---- Working folders: where they go, whose they are, and what earlier runs left ----

// The file in every working folder that names the run it belongs to. Generated names never
// take this form, nor does a named copy (those live one folder further down).
inline constexpr char kOwnerFileName[] = "owner";

// The per-user runtime folder (Linux: XDG_RUNTIME_DIR, kept in memory and emptied at logout)
// when it is set, absolute, a folder of this user and private to it; else an empty string.
QString runtimeParent();

// The folder of this user's own that working folders go to in a shared temporary folder:
// "zelmarin-<uid>" (empty on systems without user ids in file modes).
QString privateFolderName();

// Whether others may add, rename or remove entries in the folder `path`: it is writable by its
// group or by everyone (the system's temporary folder, sticky or not), or another user (root
// aside) owns it. False for what is no folder.
bool sharedFolder(const QString& path);

// Where working folders go in the system's temporary folder: the folder itself while it is
// this user's alone, else its private folder (privateFolderName(), made 0700 when missing).
// That folder is used only when it is a real folder (never through a link) of this user that
// no one else may enter; else the answer is empty and `problem` says what is wrong with it.
QString tempParent(QString* problem = nullptr);

// Makes a working folder in the preferred place that takes one: the runtime folder, if any,
// then tempParent(). Empty when neither could; `problem` then says why the temporary folder
// was refused, when it was for a reason beyond the failure itself.
QString createPreferredWorkDir(QString* problem = nullptr);

// What the owner file of a folder made now holds: this process's id and start time, the boot
// and the host, so that a later run can tell whether the process is gone, even once its id
// has been given to another process.
QByteArray ownerRecord();

// True only when the run that wrote `record` has certainly ended: a record of another host,
// or one that cannot be read, belongs to a run that may still be going.
bool ownerGone(const QByteArray& record);

// Makes a new working folder in `parent` (a generated name, 0700) with its owner file (0600).
// An empty string when either cannot be made; nothing is left behind then.
QString createWorkDir(const QString& parent);

// Deletes everything in the working folder `dir`, then its owner file, then the folder; the
// owner file goes only once the rest is gone, so that a folder that could not be emptied is
// still known as ours to the next run. Links are removed, never followed. False (with the
// system's reason in `error`) when the folder is still there.
bool removeWorkDir(const QString& dir, int* error = nullptr);

// Removes from `parent` the working folders that earlier runs of this user left behind (a
// crash, a kill, a power cut): only real folders (no links) owned by this user whose owner
// file names a run that has ended. A folder of a run still going, another user's folder and
// anything without an owner file stay. Returns how many were removed.
int removeLeftoverDirs(const QString& parent);
// The same for every place a run may have used: the runtime folder, the private folder in the
// temporary folder, and the temporary folder itself (where earlier versions made them).
int removeLeftoverDirs();

// Bytes an unprivileged writer may still put on the file system of `path`, or nothing when
// that cannot be told.
std::optional<quint64> freeSpace(const QString& path);
// Replaces the free-space query (an empty function restores the system's); for tests, which
// cannot fill a file system.
void setFreeSpaceQuery(std::function<std::optional<quint64>(const QString&)> query);

} // namespace WorkFiles
} // namespace zelmarin
