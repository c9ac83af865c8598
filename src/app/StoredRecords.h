// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "crypto/container_stream.h"
#include "crypto/secret.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QFile;

namespace zelmarin {

// The records of a message deciphered piece by piece, kept the way the window keeps them:
// each attachment goes straight into a new file of the working folder as its bytes arrive,
// the text stays in memory. Runs on the work's thread. Files not handed over with keep() are
// deleted with the object, so that a cancelled or refused decrypt leaves nothing behind.
class StoredRecords : public TextKeepingSink {
public:
    struct File {
        std::string name;      // as stored in the message (not yet made safe)
        QString stored;        // the stored copy; empty when the bytes could not be stored
        std::uint32_t size = 0;     // what the record promised
        std::uint32_t arrived = 0;  // what came: size, but for a cut attachment
        bool cut = false;      // the message ended inside this attachment's bytes
    };

    explicit StoredRecords(QString folder);
    ~StoredRecords() override;

    void BeginFile(std::string_view name, std::uint32_t size) override;
    void FileBytes(std::span<const std::uint8_t> bytes) override;
    void EndFile() override;
    void FileCut(std::uint32_t arrived, std::uint32_t size) override;

    // The attachments in message order, the cut one (if any) last.
    const std::vector<File>& files() const { return m_files; }
    // Cuts the stored copy of the cut attachment to its first `bytes`; false when it cannot be.
    bool shortenCut(std::uint64_t bytes);
    // The stored copies now belong to the window's rows.
    void keep() { m_kept = true; }

private:
    void closeFile();

    QString m_folder;
    std::vector<File> m_files;
    std::unique_ptr<QFile> m_open;
    bool m_kept = false;
};

} // namespace zelmarin
