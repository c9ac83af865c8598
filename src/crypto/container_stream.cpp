// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/container_stream.h"

#include <algorithm>
#include <cstring>

namespace zelmarin {

// Passes over the first m_skip bytes, then finishes a word left open by the last piece, XORs the
// whole words and keeps the rest for the next call. For example, with skip 4, pieces of 10 and 2
// bytes: the first passes 4, XORs one word and keeps 2; the second completes that word.
void ChecksumStream::Update(std::span<const std::uint8_t> bytes)
{
    const std::size_t passed = std::min(m_skip, bytes.size());
    bytes = bytes.subspan(passed);
    m_skip -= passed;
    // A word begun earlier takes the front of this piece first, so words keep the same boundaries
    // however the data is split.
    if (m_partial.Started()) {
        if (!m_partial.Fill(bytes))
            return;
        m_xor ^= m_partial.Value();
        ++m_words;
    }
    // Rounds down to a multiple of four: 11 bytes give 8.
    const std::size_t whole = bytes.size() & ~std::size_t(3);
    m_xor ^= XorOfWords(bytes.first(whole));
    m_words += whole / 4;
    std::span<const std::uint8_t> tail = bytes.subspan(whole);
    m_partial.Fill(tail);  // fewer than four bytes: kept for the next piece
}

std::uint32_t ChecksumStream::Value() const
{
    // XOR of (word ^ index) over all words equals the XOR of the words XORed with the XOR of the
    // indices, so only the running XOR and the count are kept. A part word still held is left out,
    // as in ContainerChecksum.
    return m_words == 0 ? 0 : m_xor ^ XorOfIndices(m_words);
}

void TextKeepingSink::BeginText()
{
    // Each text record replaces the one before; the old one is wiped as it goes.
    m_text.emplace();
}

void TextKeepingSink::TextBytes(std::span<const std::uint8_t> bytes)
{
    m_text->insert(m_text->end(), bytes.begin(), bytes.end());
}

ContainerUnpacker::ContainerUnpacker(RecordSink& sink, std::size_t maxFiles) : m_sink(sink), m_maxFiles(maxFiles) {}

// The last seven bytes fed are always held back unwalked, because a tag there must not be read
// until more data shows it is not filler. Every byte goes to the checksum at once.
void ContainerUnpacker::Feed(std::span<const std::uint8_t> bytes)
{
    m_checksum.Update(bytes);
    m_fed += bytes.size();
    // A tag at p is read only while p < count - 7: walk a byte once seven more have come.
    const std::size_t total = m_heldSize + bytes.size();
    if (total <= m_held.size()) {
        std::memcpy(m_held.data() + m_heldSize, bytes.data(), bytes.size());
        m_heldSize = total;
        return;
    }
    // For example, with 5 held and 4 fed, total is 9: the 2 oldest held bytes are walked, and the
    // 3 other held bytes plus the 4 new ones are held.
    const std::size_t walk = total - m_held.size();
    const std::size_t fromHeld = std::min(walk, m_heldSize);
    Walk(std::span<const std::uint8_t>(m_held.data(), fromHeld), true);
    Walk(bytes.first(walk - fromHeld), true);
    // What is held now: the rest of the old held bytes, then the end of the new ones.
    std::array<std::uint8_t, 7> next{};
    std::size_t k = 0;
    for (std::size_t i = fromHeld; i < m_heldSize; ++i)
        next[k++] = m_held[i];
    for (std::size_t i = walk - fromHeld; i < bytes.size(); ++i)
        next[k++] = bytes[i];
    m_held = next;
    m_heldSize = k;
}

// Walks one state per step until the piece is used up. A state that needs more bytes than the
// piece has returns and resumes on the next call.
void ContainerUnpacker::Walk(std::span<const std::uint8_t> bytes, bool tagsAllowed)
{
    while (!bytes.empty()) {
        switch (m_state) {
        case State::Stopped:
            return;
        case State::Checksum:
        case State::FileSize: {
            if (!m_field.Fill(bytes))
                return;
            if (m_state == State::Checksum) {
                m_stored = m_field.Value();
                m_state = State::Tag;
                break;
            }
            // The size field is signed, so a size of 2^31 or more stops the walk without
            // reachedEnd.
            const auto size = static_cast<std::int32_t>(m_field.Value());
            if (size < 0) {
                m_state = State::Stopped;
                return;
            }
            m_sink.BeginFile(m_name, std::uint32_t(size));
            m_size = std::uint32_t(size);
            m_left = m_size;
            m_state = State::FileBytes;
            // A zero-size file has no bytes to wait for and ends at once, counting towards
            // maxFiles.
            if (m_left == 0)
                FileDone();
            break;
        }
        case State::Tag: {
            // Only the held filler is walked with tags off, so a tag position there means the
            // records ended before the filler.
            if (!tagsAllowed) {
                m_reachedEnd = true;
                m_state = State::Stopped;
                return;
            }
            const std::uint8_t tag = bytes[0];
            bytes = bytes.subspan(1);
            if (tag == kTextTag) {
                m_sink.BeginText();
                m_state = State::Text;
            } else if (tag == kFileTag && m_files < m_maxFiles) {
                m_name.clear();
                m_state = State::Name;
            } else {
                // An unknown tag stops the walk with tooManyFiles false.
                m_tooManyFiles = tag == kFileTag;
                m_state = State::Stopped;
                return;
            }
            break;
        }
        case State::Text:
        case State::Name: {
            // The zero byte may lie in a later piece; without one the whole piece is content and
            // the state stays.
            const auto* zero = static_cast<const std::uint8_t*>(std::memchr(bytes.data(), 0, bytes.size()));
            const std::size_t length = zero ? std::size_t(zero - bytes.data()) : bytes.size();
            if (m_state == State::Text) {
                if (length > 0)
                    m_sink.TextBytes(bytes.first(length));
            } else {
                // Name bytes past kMaxNameBytes are consumed but not kept.
                const std::size_t room = kMaxNameBytes - std::min(kMaxNameBytes, m_name.size());
                m_name.append(reinterpret_cast<const char*>(bytes.data()), std::min(room, length));
            }
            if (!zero)
                return;
            bytes = bytes.subspan(length + 1);
            m_state = m_state == State::Text ? State::Tag : State::FileSize;
            break;
        }
        case State::FileBytes: {
            const std::size_t take = std::min<std::size_t>(bytes.size(), m_left);
            m_sink.FileBytes(bytes.first(take));
            bytes = bytes.subspan(take);
            m_left -= std::uint32_t(take);
            if (m_left == 0)
                FileDone();
            break;
        }
        }
    }
}

void ContainerUnpacker::FileDone()
{
    m_sink.EndFile();
    ++m_files;
    m_state = State::Tag;
}

UnpackResult ContainerUnpacker::Finish()
{
    // The last seven bytes: records may run into them, but no tag there is read.
    Walk(std::span<const std::uint8_t>(m_held.data(), m_heldSize), false);
    m_heldSize = 0;
    UnpackResult result;
    // Fewer than 4 bytes hold no stored checksum, so checksumOk stays false.
    if (m_fed < 4) {
        result.reachedEnd = true;  // nothing to walk
        return result;
    }
    result.checksumOk = m_stored == m_checksum.Value();
    if (m_state == State::Tag)
        m_reachedEnd = true;  // the last record ended exactly at the end of the data
    // The bytes that came were already handed to the sink, so cutFile carries only the name and
    // size.
    if (m_state == State::FileBytes) {
        m_sink.FileCut(m_size - m_left, m_size);
        result.cutFile = CutFile{m_name, m_size, {}};
    }
    result.reachedEnd = m_reachedEnd;
    result.tooManyFiles = m_tooManyFiles;
    m_state = State::Stopped;
    return result;
}

} // namespace zelmarin
