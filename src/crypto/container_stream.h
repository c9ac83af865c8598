// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "crypto/container.h"
#include "crypto/little_endian.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelmarin {

namespace detail {

// A little-endian 32-bit value whose four bytes may arrive split across pieces.
class PartialWord {
public:
    // Moves what the word still lacks from the front of bytes; true once it has all four
    // (it starts over with the next call).
    bool Fill(std::span<const std::uint8_t>& bytes)
    {
        const std::size_t take = std::min(bytes.size(), m_bytes.size() - m_size);
        std::copy_n(bytes.begin(), take, m_bytes.begin() + std::ptrdiff_t(m_size));
        m_size += take;
        bytes = bytes.subspan(take);
        if (m_size < m_bytes.size())
            return false;
        m_size = 0;
        return true;
    }
    bool Started() const { return m_size > 0; }
    // The word last completed.
    std::uint32_t Value() const { return Load32(m_bytes.data()); }

private:
    std::array<std::uint8_t, 4> m_bytes{};
    std::size_t m_size = 0;
};

} // namespace detail

// The container's checksum over bytes that arrive in pieces of any size: fed everything from
// offset 4 on, it gives ContainerChecksum of all of it. Made with skip 4, it is fed the whole
// container and passes over the stored checksum itself.
class ChecksumStream {
public:
    explicit ChecksumStream(std::size_t skip = 0) : m_skip(skip) {}
    void Update(std::span<const std::uint8_t> bytes);
    std::uint32_t Value() const;

private:
    std::uint32_t m_xor = 0;     // XOR of the whole words so far
    std::uint64_t m_words = 0;   // how many
    detail::PartialWord m_partial;  // a word split between two pieces
    std::size_t m_skip;             // bytes still to pass over
};

// Receives the records of a container in order, as the walk of UnpackContainer finds them.
class RecordSink {
public:
    virtual ~RecordSink() = default;
    virtual void BeginText() = 0;  // a text record: it replaces any text before it
    virtual void TextBytes(std::span<const std::uint8_t> bytes) = 0;
    virtual void BeginFile(std::string_view name, std::uint32_t size) = 0;
    virtual void FileBytes(std::span<const std::uint8_t> bytes) = 0;
    virtual void EndFile() = 0;   // all of the file's bytes have come
    // The data ended inside the file's bytes, after `arrived` of its `size`: it is no record,
    // but what arrived may be kept as an incomplete file.
    virtual void FileCut(std::uint32_t arrived, std::uint32_t size) = 0;
};

// A sink that keeps the last text record in memory, as both programs do; what becomes of the
// files is the derived class's. Not copied: the text is a message's plaintext.
class TextKeepingSink : public RecordSink {
public:
    TextKeepingSink() = default;
    TextKeepingSink(const TextKeepingSink&) = delete;
    TextKeepingSink& operator=(const TextKeepingSink&) = delete;

    void BeginText() override;
    void TextBytes(std::span<const std::uint8_t> bytes) override;
    // The last text record, if there was one.
    const std::optional<SecretBytes>& Text() const { return m_text; }

protected:
    void ForgetText() { m_text.reset(); }

private:
    std::optional<SecretBytes> m_text;
};

// UnpackContainer for a deciphered container that arrives in pieces: the same checksum, the
// same records (handed to the sink as they come) and the same result, in constant memory
// but for names: a name longer than kMaxNameBytes keeps its first kMaxNameBytes bytes. Since
// a tag is read only with eight bytes after it, the sink hears of each byte up to seven
// bytes after it was fed; Finish() gives the rest.
class ContainerUnpacker {
public:
    static constexpr std::size_t kMaxNameBytes = 64 * 1024;

    explicit ContainerUnpacker(RecordSink& sink, std::size_t maxFiles = kMaxAttachments);
    void Feed(std::span<const std::uint8_t> bytes);
    // The result as UnpackContainer gives it, with records left empty and cutFile without its
    // bytes (the sink has them).
    UnpackResult Finish();

private:
    enum class State { Checksum, Tag, Text, Name, FileSize, FileBytes, Stopped };
    void Walk(std::span<const std::uint8_t> bytes, bool tagsAllowed);
    void FileDone();  // all of the file's bytes have come

    RecordSink& m_sink;
    std::size_t m_maxFiles;
    std::size_t m_files = 0;
    ChecksumStream m_checksum{4};
    std::uint64_t m_fed = 0;
    std::array<std::uint8_t, 7> m_held{};  // the last bytes fed, not walked yet
    std::size_t m_heldSize = 0;
    State m_state = State::Checksum;
    detail::PartialWord m_field;  // the stored checksum, then each file's size
    std::uint32_t m_stored = 0;   // the stored checksum
    std::string m_name;
    std::uint32_t m_size = 0;  // the size of the file being read
    std::uint32_t m_left = 0;  // file bytes still to come
    bool m_reachedEnd = false;
    bool m_tooManyFiles = false;
};

} // namespace zelmarin
