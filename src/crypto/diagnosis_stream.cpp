// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/diagnosis_stream.h"

#include "crypto/blowfish.h"
#include "crypto/secret.h"

#include <algorithm>
#include <cstring>

namespace zelmarin {

namespace detail {

namespace {

// The walk is wanted for its result only.
class NoRecords final : public RecordSink {
public:
    void BeginText() override {}
    void TextBytes(std::span<const std::uint8_t>) override {}
    void BeginFile(std::string_view, std::uint32_t) override {}
    void FileBytes(std::span<const std::uint8_t>) override {}
    void EndFile() override {}
    void FileCut(std::uint32_t, std::uint32_t) override {}
};

NoRecords g_noRecords;

// Enciphered bytes deciphered at a time, and held before deciphering.
constexpr std::size_t kPieceBytes = 64 * 1024;

} // namespace

PlainFacts::PlainFacts(TBlowfish& cipher) : m_cipher(cipher), m_walker(g_noRecords) {}

void PlainFacts::Take(std::span<const std::uint8_t> plain)
{
    m_start.Put(m_done, plain);
    m_walker.Feed(plain);
    if (m_done + plain.size() > 4)
        Follow(plain.subspan(std::min(plain.size(), 4 - std::min<std::size_t>(m_done, 4))));
    m_done += plain.size();
}

void PlainFacts::Follow(std::span<const std::uint8_t> plain)
{
    while (!plain.empty() && m_part != Part::Stopped) {
        std::size_t used = 1;
        switch (m_part) {
        case Part::Tag:
            if (plain[0] == kTextTag) {
                m_part = Part::Text;
            } else if (plain[0] == kFileTag) {
                m_part = Part::Name;
            } else {
                m_unknownTag = m_at;
                m_part = Part::Stopped;
            }
            break;
        case Part::Text:
        case Part::Name: {
            const auto* zero = static_cast<const std::uint8_t*>(std::memchr(plain.data(), 0, plain.size()));
            used = zero ? std::size_t(zero - plain.data()) + 1 : plain.size();
            if (zero && m_part == Part::Text) {
                m_part = Part::Tag;
                m_recentTags[m_tags++ % m_recentTags.size()] = m_at + used;
            } else if (zero) {
                m_part = Part::Size;
                m_left = 4;
                m_size = 0;
            }
            break;
        }
        case Part::Size:
            m_size |= std::uint32_t(plain[0]) << (8 * (4 - m_left));
            if (--m_left == 0) {
                m_left = m_size;
                // A negative size ends the walk as a record past the end does.
                m_part = std::int32_t(m_size) < 0 ? Part::Stopped : Part::FileBytes;
            }
            break;
        case Part::FileBytes:
            used = std::min(m_left, plain.size());
            m_left -= used;
            break;
        case Part::Stopped: break;
        }
        if (m_part == Part::FileBytes && m_left == 0) {
            m_part = Part::Tag;
            m_recentTags[m_tags++ % m_recentTags.size()] = m_at + used;
        }
        m_at += used;
        plain = plain.subspan(used);
    }
}

UnpackResult PlainFacts::Walk()
{
    UnpackResult walk = m_walker.Finish();
    const std::size_t count = Count();
    walk.walkEnd = count;
    if (walk.reachedEnd) {
        // The walk reads a tag only with more than seven bytes after it.
        for (std::size_t i = m_tags > m_recentTags.size() ? m_tags - m_recentTags.size() : 0; i < m_tags; ++i) {
            const std::size_t at = m_recentTags[i % m_recentTags.size()];
            if (at + kFillerSize >= count) {
                walk.walkEnd = at;
                break;
            }
        }
    } else if (m_unknownTag) {
        walk.walkEnd = *m_unknownTag;
    }
    return walk;
}

void PlainFacts::Feed(std::span<const std::uint8_t> enciphered)
{
    SecretBytes piece;
    while (!enciphered.empty()) {
        piece.assign(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(m_pendingSize));
        const std::size_t take = std::min(enciphered.size(), kPieceBytes - piece.size());
        piece.insert(piece.end(), enciphered.begin(), enciphered.begin() + std::ptrdiff_t(take));
        enciphered = enciphered.subspan(take);
        const std::size_t whole = piece.size() / 8 * 8;
        m_pendingSize = piece.size() - whole;
        std::copy(piece.begin() + std::ptrdiff_t(whole), piece.end(), m_pending.begin());
        piece.resize(whole);
        m_cipher.DecryptBuffer(piece);
        Take(piece);
    }
}

void PlainFacts::Finish()
{
    Take(std::span(m_pending.data(), m_pendingSize));
    SecureWipe(m_pending.data(), m_pending.size());
    m_pendingSize = 0;
}

} // namespace detail

ArmorDiagnosisStream::ArmorDiagnosisStream(TBlowfish& cipher) : m_cipher(cipher)
{
    Restart();
}

void ArmorDiagnosisStream::Restart()
{
    m_plain.emplace(m_cipher);
    m_atLineEnd.reset();
    m_buffered.clear();
    m_line = detail::ArmorLine{0, m_number, 0, {}};
    m_lineBytes = 0;
    m_lastBytes = 0;
    m_dataLines = 0;
    m_irregular.clear();
    m_irregularCount = 0;
    m_last = {};
}

void ArmorDiagnosisStream::Flush()
{
    m_plain->Feed(m_buffered);
    m_buffered.clear();
}

void ArmorDiagnosisStream::Emit(std::uint8_t byte)
{
    // Past its 21 bytes a line is kept only if it turns out to be the last (lost line breaks):
    // what follows it then is judged from this point again.
    if (m_lineBytes == detail::kLineBytes) {
        Flush();
        m_atLineEnd.emplace(*m_plain);
    }
    ++m_lineBytes;
    m_buffered.push_back(byte);
    if (m_buffered.size() >= 64 * 1024)
        Flush();
}

void ArmorDiagnosisStream::StartDataLine()
{
    if (m_dataLines > 0) {
        if (m_last.digits != detail::kLineDigits) {
            if (m_irregular.size() < detail::kListedLines)
                m_irregular.push_back(m_last);
            ++m_irregularCount;
        }
        // Each data line's bytes at 21 times its index, as ScanArmor places them.
        if (m_atLineEnd) {
            m_plain.emplace(*m_atLineEnd);
            m_atLineEnd.reset();
            m_buffered.clear();
        }
        for (std::size_t i = m_lastBytes; i < detail::kLineBytes; ++i)
            m_buffered.push_back(0);
    }
    m_line.index = m_dataLines++;
    m_lineBytes = 0;
}

void ArmorDiagnosisStream::EndLine()
{
    if (m_line.digits > 0) {
        m_last = m_line;
        m_lastBytes = m_lineBytes;
    }
    m_line = detail::ArmorLine{0, ++m_number, 0, {}};
}

void ArmorDiagnosisStream::Feed(std::string_view piece)
{
    for (const char c : piece) {
        if (m_ended)
            return;
        if (c == '\0') {
            m_ended = true;
            return;
        }
        const bool afterCr = m_afterCr;
        m_afterCr = false;
        // The block ends at the first run of eight '<' and starts again after each run of
        // eight '>' before it, as Decode reads it.
        m_lessRun = c == '<' ? m_lessRun + 1 : 0;
        if (m_lessRun == 8) {
            m_ended = true;
            m_footer = true;
            return;
        }
        m_greaterRun = c == '>' ? m_greaterRun + 1 : 0;
        if (m_greaterRun == 8) {
            m_greaterRun = 0;
            m_banner = true;
            Restart();
            continue;
        }
        // LF, CR LF and a lone CR each end a line, as editors and mail programs count them.
        if (c == '\n') {
            if (!afterCr)
                EndLine();
            continue;
        }
        if (c == '\r') {
            EndLine();
            m_afterCr = true;
            continue;
        }
        const std::uint8_t v = detail::DigitValue(c);
        if (v == detail::kNotDigit)
            continue;
        if (m_line.digits == 0)
            StartDataLine();
        if (m_line.digits++ % 2 == 0)
            m_high = v;
        else
            Emit(std::uint8_t(m_high << 4 | v));
    }
}

Diagnosis ArmorDiagnosisStream::Finish()
{
    if (m_line.digits > 0) {
        m_last = m_line;
        m_lastBytes = m_lineBytes;
    }
    Flush();
    m_plain->Finish();
    detail::ArmorFacts facts;
    facts.banner = m_banner;
    facts.footer = m_footer;
    facts.count = m_plain->Count();
    if (facts.count >= kEmptyContainerSize) {
        facts.plausible = m_plain->Start().BeginsLike(facts.count);
        const std::size_t before = detail::NoteDamagedLines(facts, m_irregular, m_irregularCount, m_last);
        facts.plausibleBeforeDamage = before < 6 || m_plain->Start().BeginsLike(before);
        facts.walk = m_plain->Walk();
    }
    return detail::JudgeArmor(facts, nullptr);
}

Diagnosis EncryptedFileDiagnosisStream::Finish()
{
    m_plain.Finish();
    const std::size_t count = m_plain.Count();
    const bool plausible = count >= kEmptyContainerSize && m_plain.Start().BeginsLike(count);
    return detail::JudgeEncryptedFile(count, plausible, plausible ? m_plain.Walk() : UnpackResult{});
}

} // namespace zelmarin
