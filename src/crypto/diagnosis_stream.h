// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "crypto/container_stream.h"
#include "crypto/diagnosis.h"
#include "crypto/diagnosis_facts.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zelmarin {

class TBlowfish;

namespace detail {

// Deciphers a message's enciphered bytes as they come and keeps what the diagnosis judges it
// on: its size, its first records' starts and the walk of its records. A copy is a snapshot.
class PlainFacts {
public:
    explicit PlainFacts(TBlowfish& cipher);
    PlainFacts(const PlainFacts&) = default;

    void Feed(std::span<const std::uint8_t> enciphered);
    // The bytes past the last whole block, which stay as they are; nothing may follow.
    void Finish();
    std::size_t Count() const { return m_done + m_pendingSize; }
    const MessageStart& Start() const { return m_start; }
    UnpackResult Walk();

private:
    void Take(std::span<const std::uint8_t> plain);
    void Follow(std::span<const std::uint8_t> plain);

    TBlowfish& m_cipher;
    std::array<std::uint8_t, 8> m_pending{};  // the start of a block
    std::size_t m_pendingSize = 0;
    std::size_t m_done = 0;  // bytes deciphered and taken
    MessageStart m_start;
    ContainerUnpacker m_walker;
    // Where the walk stops (UnpackResult::walkEnd), which the unpacker does not say: records
    // followed whatever the message's size, which decides only at the end which were read.
    enum class Part { Tag, Text, Name, Size, FileBytes, Stopped };
    Part m_part = Part::Tag;
    std::size_t m_at = 4;                         // of the byte Follow takes next
    std::array<std::size_t, 8> m_recentTags{4};   // where the last records began
    std::size_t m_tags = 1;
    std::size_t m_left = 0;                       // of the size field or the file's bytes
    std::uint32_t m_size = 0;
    std::optional<std::size_t> m_unknownTag;
};

} // namespace detail

// DiagnoseArmor for armored text that arrives in pieces, in memory of a few pieces whatever the
// message's size. It gives the same diagnosis as DiagnoseArmor without the searches for a
// mend, which need the message whole: a damaged line is named but not mended.
class ArmorDiagnosisStream {
public:
    explicit ArmorDiagnosisStream(TBlowfish& cipher);
    void Feed(std::string_view piece);
    Diagnosis Finish();

private:
    void Restart();
    void EndLine();
    void StartDataLine();
    void Emit(std::uint8_t byte);
    void Flush();

    TBlowfish& m_cipher;
    std::optional<detail::PlainFacts> m_plain;
    std::optional<detail::PlainFacts> m_atLineEnd;  // at the end of a line that runs past 21 bytes
    std::vector<std::uint8_t> m_buffered;           // enciphered, not yet given to m_plain
    bool m_banner = false;
    bool m_footer = false;
    bool m_ended = false;
    bool m_afterCr = false;
    int m_lessRun = 0;
    int m_greaterRun = 0;
    std::size_t m_number = 1;     // of the line read, from 1
    detail::ArmorLine m_line;     // the line read (a data line once it has a digit)
    std::size_t m_lineBytes = 0;  // bytes its digits gave
    std::uint8_t m_high = 0;
    std::size_t m_lastBytes = 0;  // bytes the last data line gave
    std::size_t m_dataLines = 0;
    std::vector<detail::ArmorLine> m_irregular;
    std::size_t m_irregularCount = 0;
    detail::ArmorLine m_last;
};

// DiagnoseEncryptedFile for an encrypted file's bytes (enciphered) as they arrive.
class EncryptedFileDiagnosisStream {
public:
    explicit EncryptedFileDiagnosisStream(TBlowfish& cipher) : m_plain(cipher) {}
    void Feed(std::span<const std::uint8_t> piece) { m_plain.Feed(piece); }
    Diagnosis Finish();

private:
    detail::PlainFacts m_plain;
};

} // namespace zelmarin
