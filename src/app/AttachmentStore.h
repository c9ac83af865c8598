// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>

namespace zelmarin {

// The record behind one row of the attachment list.
struct TFileAttach {
    QString StoredFile;  // full path of the stored copy (generated name); empty if the bytes never arrived
    QString FileName;    // bare name: the row's caption, the name in a message, the named copy's name
};

// Where the window keeps the plaintext of its attachments: the private working folder, made on
// first use, and the second one on disk for what the in-memory folder has no room for.
//
// Layout of a working folder (mode 0700):
//   owner                  which run made the folder, so that a later run can remove it
//                          once this one has ended without cleaning up
//   bloXXXX.tmp            stored copy of one attachment, or a scratch file
//   bloXXXX/<FileName>     named copy of the attachment stored as bloXXXX.tmp
// Every named copy lives in a folder of its own, named after its stored copy, so an
// attachment's name can never meet a stored copy, a scratch file or another attachment of
// the same name, while the named copy still carries exactly the attachment's name (shortened
// only when the file system takes no name that long).
//
// The working folder lies in the per-user runtime folder when there is one (in memory, never
// on disk) and in the system's temporary folder otherwise, inside a private folder of this
// user's there when others may write to it (WorkFiles::tempParent). The runtime folder is
// small: an attachment that does not fit there goes to a second working folder on disk.
class AttachmentStore {
public:
    // Hears what to tell the user when no working folder can be made; the call that needed
    // the folder then ends with CommandAborted.
    using FolderRefused = std::function<void(const QString& message)>;

    explicit AttachmentStore(FolderRefused folderRefused);
    // Removes both folders with everything in them, so that no plaintext outlives the store.
    ~AttachmentStore();
    AttachmentStore(const AttachmentStore&) = delete;
    AttachmentStore& operator=(const AttachmentStore&) = delete;

    // The working folder; empty until first used and after clean().
    const QString& workDir() const { return FWorkDir; }
    // The folder a file of `bytes` goes to: the working folder (made now when there is none),
    // or the folder on disk when the in-memory one has no room for it twice over (the stored
    // copy and its named copy) and some to spare.
    QString workDirFor(quint64 bytes);
    // A new, empty, exclusively created file in workDirFor(bytes); empty when none can be made.
    QString newFile(quint64 bytes = 0);
    // A new file that `fill` has filled; where the in-memory folder turns out to be full, the
    // file is made again on disk. Empty when neither worked, and then nothing is left.
    QString storeNewFile(quint64 bytes, const std::function<bool(const QString&)>& fill);
    // storeNewFile with these bytes, all of them or none.
    QString storeBytes(QByteArrayView bytes);

    // The attachment's named copy, made again from the stored copy when missing, or empty when
    // it cannot be made. When there is no room beside the stored copy in memory, the stored
    // copy moves to the folder on disk first (attach.StoredFile then names the new place).
    QString namedCopy(TFileAttach& attach);
    // Deletes the stored copy and its named copy's folder (any thread).
    static void deleteStoredCopy(const TFileAttach& attach);

    // Deletes everything in both folders and the folders themselves, the second even when the
    // first cannot go; a folder that cannot be removed raises CommandError "I/O error <system
    // error number>" and stays known, so that a later call tries again.
    void clean();

private:
    // Whether FWorkDir lies outside the temporary folder (in memory), so that a file that does
    // not fit there can go to the spill folder.
    bool canSpill() const;
    QString spillDir();
    static QString namedCopyFolder(const TFileAttach& attach);
    static QString makeNamedCopy(const TFileAttach& attach);

    FolderRefused m_folderRefused;
    QString FWorkDir;
    // Made only when FWorkDir lies in memory and an attachment does not fit there.
    QString m_spillDir;
};

} // namespace zelmarin
