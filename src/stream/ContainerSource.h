// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "crypto/container_stream.h"
#include "crypto/secret.h"
#include "stream/FilePaths.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zelmarin {

// An attachment that cannot be read, or that changed while it was read; the text says which
// and why, in the words of the command-line program ("cannot open 'F': Permission denied").
class SourceError : public std::runtime_error {
public:
    SourceError(const std::string& message, std::size_t attachment, std::string reason)
        : std::runtime_error(message), m_attachment(attachment), m_reason(std::move(reason))
    {
    }
    std::size_t attachment() const { return m_attachment; }  // its place in the list given
    const std::string& reason() const { return m_reason; }    // "Permission denied", "it changed"

private:
    std::size_t m_attachment;
    std::string m_reason;
};

// An attachment as it goes into the message: its name on the wire and the file it is read from.
struct AttachmentInput {
    std::filesystem::path path;
    std::string wireName;
    std::uint64_t size = 0;
};

// The size of the container of a text of textBytes and these attachments.
std::uint64_t ContainerSize(std::uint64_t textBytes, std::span<const AttachmentInput> attachments);

// The container of one message, given piece by piece: the record heads, the text and the
// filler from memory, every attachment's bytes read from its file when they are reached. The
// checksum in front is set by the caller (see checksum()); the whole container is never held.
class ContainerSource {
public:
    // text: the message in wire bytes; attachments of size 0 get no record.
    ContainerSource(std::span<const std::uint8_t> text, const std::vector<AttachmentInput>& attachments,
                    std::span<const std::uint8_t> filler, std::uint32_t checksum);

    std::uint64_t size() const { return m_size; }
    std::uint64_t remaining() const { return m_size - m_given; }
    // Fills as much of out as there is; returns the count. Throws SourceError when a file cannot
    // be read or is no longer as long as it was.
    std::size_t read(std::span<std::uint8_t> out);
    // ContainerChecksum of what has been given from offset 4 on: once everything has been
    // read, the checksum of the container.
    std::uint32_t checksum() const { return m_checksum.Value(); }

    // Reads everything once for the checksum alone (for output that cannot be rewritten).
    static std::uint32_t checksumOf(std::span<const std::uint8_t> text, const std::vector<AttachmentInput>& attachments,
                                    std::span<const std::uint8_t> filler);

private:
    struct Segment {
        SecretBytes bytes;                 // from memory
        const AttachmentInput* file = nullptr;  // or from this file
        std::size_t index = 0;                  // its place in the list of attachments
        std::uint64_t size = 0;
    };
    std::size_t readFile(Segment& segment, std::span<std::uint8_t> out);

    std::vector<Segment> m_segments;
    std::size_t m_current = 0;
    std::uint64_t m_offset = 0;  // within the current segment
    FileHandle m_file;
    std::uint64_t m_size = 0, m_given = 0;
    ChecksumStream m_checksum{4};  // the checksum covers everything after its own four bytes
};

} // namespace zelmarin
