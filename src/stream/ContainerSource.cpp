// SPDX-License-Identifier: GPL-3.0-or-later
#include "stream/ContainerSource.h"

#include "stream/FilePaths.h"
#include "crypto/little_endian.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace zelmarin {

ContainerSource::ContainerSource(std::span<const std::uint8_t> text, const std::vector<AttachmentInput>& attachments,
                                 std::span<const std::uint8_t> filler, std::uint32_t checksum)
{
    SecretBytes front(4);
    detail::Store32(front.data(), checksum);
    if (!text.empty()) {
        const std::string head = TextRecordHead();
        front.insert(front.end(), head.begin(), head.end());
        front.insert(front.end(), text.begin(), text.end());
        front.push_back(0);
    }
    m_segments.push_back({std::move(front), nullptr, 0, 0});
    for (std::size_t i = 0; i < attachments.size(); ++i) {
        const AttachmentInput& attachment = attachments[i];
        if (attachment.size == 0)
            continue;
        m_segments.push_back({ToSecret(FileRecordHead(attachment.wireName, std::uint32_t(attachment.size))), nullptr, 0, 0});
        m_segments.push_back({{}, &attachment, i, attachment.size});
    }
    m_segments.push_back({SecretBytes(filler.begin(), filler.end()), nullptr, 0, 0});
    for (Segment& segment : m_segments) {
        if (!segment.file)
            segment.size = segment.bytes.size();
        m_size += segment.size;
    }
}

std::uint64_t ContainerSize(std::uint64_t textBytes, std::span<const AttachmentInput> attachments)
{
    std::uint64_t total = kEmptyContainerSize + TextRecordSize(textBytes);
    for (const AttachmentInput& attachment : attachments)
        total += FileRecordSize(attachment.wireName.size(), attachment.size);
    return total;
}

std::size_t ContainerSource::readFile(Segment& segment, std::span<std::uint8_t> out)
{
    const std::string name = displayName(segment.file->path);
    if (!m_file) {
        m_file.reset(openFile(segment.file->path, "rb"));
        if (!m_file) {
            const std::string reason = std::generic_category().message(errno);
            throw SourceError("cannot open '" + name + "': " + reason, segment.index, reason);
        }
    }
    const std::size_t got = std::fread(out.data(), 1, out.size(), m_file.get());
    if (std::ferror(m_file.get())) {
        const std::string reason = std::generic_category().message(errno);
        throw SourceError("cannot read '" + name + "': " + reason, segment.index, reason);
    }
    std::uint8_t probe = 0;
    // Shorter than it was, or longer once its size has been read.
    if (got < out.size() || (m_offset + got == segment.size && std::fread(&probe, 1, 1, m_file.get()) != 0))
        throw SourceError("'" + name + "' changed while it was being read", segment.index, "it changed while it was being read");
    if (m_offset + got == segment.size)
        m_file.reset();
    return got;
}

std::size_t ContainerSource::read(std::span<std::uint8_t> out)
{
    std::size_t filled = 0;
    while (filled < out.size() && m_current < m_segments.size()) {
        Segment& segment = m_segments[m_current];
        const std::size_t take = std::size_t(std::min<std::uint64_t>(out.size() - filled, segment.size - m_offset));
        const std::span<std::uint8_t> into = out.subspan(filled, take);
        if (segment.file)
            readFile(segment, into);
        else if (take > 0)
            std::memcpy(into.data(), segment.bytes.data() + m_offset, take);
        m_checksum.Update(into);
        filled += take;
        m_offset += take;
        if (m_offset == segment.size) {
            ++m_current;
            m_offset = 0;
        }
    }
    m_given += filled;
    return filled;
}

std::uint32_t ContainerSource::checksumOf(std::span<const std::uint8_t> text,
                                          const std::vector<AttachmentInput>& attachments,
                                          std::span<const std::uint8_t> filler)
{
    ContainerSource source(text, attachments, filler, 0);
    SecretBytes buffer(std::size_t(1) << 20);
    while (source.read(buffer) > 0) {
    }
    return source.checksum();
}

} // namespace zelmarin
