// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "cli/SignalCleanup.h"

namespace zelmarin::cli {

// Whether anything is there, a dangling symbolic link included.
bool pathExists(const std::filesystem::path& path);

// Throws CliError when the path is a symbolic link that the kernel's protection of shared
// folders would not follow either: one in a sticky folder that others may write to (such as
// /tmp), owned by neither this user nor the folder's owner. Someone else may have planted it
// to make us write where they want.
void refuseForeignLink(const std::filesystem::path& path);

// A folder opened once: the files of one output are made, named and looked at relative to
// this descriptor, so that swapping a path component for a link afterwards changes nothing.
class Folder {
public:
    // Opens the folder (following links in the path as the user gave it). Throws CliError.
    explicit Folder(std::filesystem::path path);
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
#ifndef _WIN32
    int fd() const { return m_fd; }
#endif

private:
    std::filesystem::path m_path;
#ifndef _WIN32
    int m_fd = -1;
#endif
};

// A file written where nobody can see it and moved into place only when complete: a failed
// write leaves no partial file and never harms an existing one. On Linux it has no name at all
// until commit (so it vanishes with the process, however that ends); where the file system
// cannot make such a file it has a temporary name in the same folder, marked with its run so
// that a later run can remove what a killed one left, and deleted on every signal that can be
// caught. It is readable by its owner only until commit gives it its final mode.
class AtomicFile {
public:
    enum class NewFileMode {
        Private,     // 0600, always: decrypted data
        FollowUmask  // what the umask gives new files, or the permissions of the file replaced
                     // (never its set-user-ID, set-group-ID or sticky bits): encrypted data
    };
    AtomicFile(std::shared_ptr<const Folder> folder, std::string name, NewFileMode mode = NewFileMode::Private);
    // The same in the target's own folder.
    explicit AtomicFile(const std::filesystem::path& target, NewFileMode mode = NewFileMode::Private);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void write(std::span<const std::uint8_t> bytes);
    // No more bytes will be written. The file may give up its descriptor now (it then takes a
    // temporary name), so that a message of thousands of attachments needs no more descriptors
    // than the system allows.
    void close();
    // Writes over bytes written before, at offset (from the start).
    void rewrite(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Bytes an unprivileged writer may still put on the file's file system, when that is known.
    std::optional<std::uint64_t> freeSpace() const;
    // The bytes written so far.
    std::uint64_t size() const { return m_size; }
    // Another name in the same folder, for a file whose name is settled only once it is written.
    void retarget(std::string name) { m_name = std::move(name); }
    // Moves the finished file to its name. Without replace, an existing file of that name (even
    // one that appeared since it was checked) is left alone and the commit fails; with replace,
    // whatever has the name (a link too) is replaced, never written through, and (flushFirst)
    // the new bytes reach the disk before the name moves, so that a power cut leaves the old
    // file or the new one.
    void commit(bool replace, bool flushFirst = true);

    std::filesystem::path target() const;
    // A path that reads what was written so far, for this process only (valid until commit).
    std::filesystem::path readablePath() const;

    // For tests: every file is made with a temporary name, as on a file system that cannot
    // make unnamed files.
    static void useNamedFilesOnly(bool named);

private:
    void createNamed();
    void giveTemporaryName();
    void setFinalMode(bool replacing);
    void flushToDisk();
    void releaseHeld();
    void rememberIdentity();
    void checkTemporaryName() const;
    [[noreturn]] void failWrite(int error) const;

    std::shared_ptr<const Folder> m_folder;
    std::string m_name;
    std::string m_tempName;  // empty while the file has no name
    int m_fd = -1;
    std::unique_ptr<TemporaryFileRegistration> m_registration;
    NewFileMode m_newFileMode;
    std::uint64_t m_size = 0;
    bool m_committed = false;
    bool m_held = false;
    std::uint64_t m_device = 0, m_inode = 0;  // which file is ours, should its name be taken  // a complete unnamed file that counts against the descriptors held
};

// Removes from the folder the temporary files that earlier runs of this user left behind when
// they were killed: only regular files owned by this user, named the way AtomicFile names
// them, of a run on this computer that has certainly ended. Returns how many went.
int removeLeftoverTemporaryFiles(const Folder& folder);

#ifndef _WIN32
// The path by which this process reaches what an open descriptor refers to (Linux's /proc).
std::string descriptorPath(int fd);
#endif

} // namespace zelmarin::cli
