// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/repair.h"

#include "crypto/blowfish.h"
#include "crypto/container.h"
#include "crypto/little_endian.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace zelmarin::detail {

CandidateCheck::CandidateCheck(std::span<const std::uint8_t> enciphered, std::span<const std::uint8_t> plain,
                               TBlowfish& cipher)
    : m_enciphered(enciphered), m_plain(plain), m_cipher(cipher), m_checksum(ContainerChecksum(plain.subspan(4)))
{
}

void CandidateCheck::Place(std::size_t begin, std::size_t end, std::size_t newCount)
{
    m_begin = begin;
    m_end = end;
    m_newCount = newCount;
    if (end < m_plain.size())
        m_outside = m_checksum ^ IndexedWords(m_plain.subspan(begin, end - begin), begin, m_plain.size());
    else
        m_outside = begin > 4 ? ContainerChecksum(m_plain.subspan(4, begin - 4)) : 0;
}

bool CandidateCheck::ChecksumMatches(std::span<std::uint8_t> window)
{
    for (std::size_t b = 0; b + 8 <= window.size() && m_begin + b + 8 <= m_newCount; b += 8) {
        std::uint32_t left = Load32(window.data() + b);
        std::uint32_t right = Load32(window.data() + b + 4);
        m_cipher.DecryptBlock(left, right);
        Store32(window.data() + b, left);
        Store32(window.data() + b + 4, right);
    }
    if (m_newCount < kEmptyContainerSize)
        return false;
    const std::uint32_t stored = m_begin == 0 ? Load32(window.data()) : Load32(m_plain.data());
    return stored == (m_outside ^ IndexedWords(window, m_begin, m_newCount));
}

bool CandidateCheck::WalksClean(std::span<const std::uint8_t> window, SecretBytes& whole) const
{
    whole.assign(m_plain.begin(), m_plain.begin() + std::ptrdiff_t(m_begin));
    whole.insert(whole.end(), window.begin(), window.end());
    if (m_end < m_plain.size())
        whole.insert(whole.end(), m_plain.begin() + std::ptrdiff_t(m_end), m_plain.end());
    const UnpackResult walk = UnpackContainer(whole, std::numeric_limits<std::size_t>::max());
    if (!walk.checksumOk || !walk.reachedEnd || walk.walkEnd + kFillerSize != whole.size())
        return false;
    // The checksum is blind to two equal changes (ECB repeats a repeated block, and XOR
    // cancels a pair): a wrong candidate that copies damage elsewhere passes it. Text is
    // the common case of repeated blocks, and a wrong block in it rarely reads as text.
    const std::size_t windowEnd = m_begin + window.size();
    for (const UnpackedRecord& record : walk.records) {
        if (record.kind != UnpackedRecord::Kind::Text)
            continue;
        const auto from = std::size_t(record.bytes.data() - whole.data());
        for (std::size_t i = std::max(from, m_begin); i < std::min(from + record.bytes.size(), windowEnd); ++i)
            if (!ReadsAsText(whole[i]))
                return false;
    }
    return true;
}

std::optional<std::size_t> CandidateCheck::RepeatsDamage(std::span<const std::uint8_t> window) const
{
    std::vector<std::array<std::uint8_t, 8>> blocks;
    for (std::size_t b = 0; b + 8 <= window.size() && m_begin + b + 8 <= m_newCount; b += 8) {
        std::uint32_t left = Load32(window.data() + b);
        std::uint32_t right = Load32(window.data() + b + 4);
        m_cipher.EncryptBlock(left, right);
        std::array<std::uint8_t, 8>& block = blocks.emplace_back();
        Store32(block.data(), left);
        Store32(block.data() + 4, right);
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::size_t at = m_begin + 8 * i;
        if (at + 8 <= m_enciphered.size() && std::memcmp(blocks[i].data(), m_enciphered.data() + at, 8) == 0)
            continue;  // as it arrived: no change of the candidate's
        std::size_t changed = 0;
        while (at + changed < m_enciphered.size() && changed < 7 && blocks[i][changed] == m_enciphered[at + changed])
            ++changed;
        std::size_t copies = 0;
        std::size_t other = 0;
        for (std::size_t j = 0; j < blocks.size() && copies < 2; ++j) {
            if (j != i && blocks[j] == blocks[i]) {
                ++copies;
                other = m_begin + 8 * j;
            }
        }
        for (std::size_t k = 0; 8 * k + 8 <= m_enciphered.size() && copies < 2; ++k) {
            const bool inWindow = 8 * k >= m_begin && 8 * k < m_end;
            if (!inWindow && std::memcmp(blocks[i].data(), m_enciphered.data() + 8 * k, 8) == 0) {
                ++copies;
                other = 8 * k;
            }
        }
        if (copies == 1)
            return other + changed;
    }
    return std::nullopt;
}

std::uint32_t CandidateCheck::IndexedWords(std::span<const std::uint8_t> bytes, std::size_t base, std::size_t count)
{
    std::uint32_t sum = 0;
    const std::size_t stop = std::min(base + bytes.size(), count);
    for (std::size_t o = std::max<std::size_t>(base, 4); o + 4 <= stop; o += 4)
        sum ^= Load32(bytes.data() + (o - base)) ^ std::uint32_t((o - 4) / 4);
    return sum;
}

namespace {

std::size_t LineOfByte(std::string_view text, const ScannedArmor& scan, std::size_t byte)
{
    return LineNumberOfDataLine(text, scan.block, std::min(byte / kLineBytes, scan.dataLines - 1));
}

// Counts the candidates that mend the message; keeps the first, and gives up at a second or at
// one that repeats damage (kept as refused when it came first, so the user hears where it was).
class Mender {
public:
    explicit Mender(CandidateCheck& check) : m_check(check) {}

    // Returns false once two candidates have matched, or one the checksum cannot vouch for: the
    // search can stop, nothing is taken.
    bool Try(std::span<std::uint8_t> window, const ArmorRepair& described)
    {
        if (!m_check.ChecksumMatches(window) || !m_check.WalksClean(window, m_whole))
            return true;
        // A match the checksum cannot vouch for makes the search ambiguous, as a second would.
        if (const std::optional<std::size_t> other = m_check.RepeatsDamage(window)) {
            if (m_matches == 0)
                m_refused = {described, *other};
            m_matches = 0;
            return false;
        }
        if (++m_matches > 1)
            return false;
        m_found = described;
        m_found->container = m_whole;
        return true;
    }

    // Line numbers are worked out only now, once for each candidate kept.
    MendResult Result(std::string_view text, const ScannedArmor& scan)
    {
        MendResult result;
        if (m_matches == 1)
            result.repair = std::move(m_found);
        if (m_refused)
            result.refused = RefusedRepair{std::move(m_refused->mend), LineOfByte(text, scan, m_refused->repeatedAt)};
        return result;
    }

private:
    CandidateCheck& m_check;
    SecretBytes m_whole;
    std::optional<ArmorRepair> m_found;
    struct Refused {
        ArmorRepair mend;
        std::size_t repeatedAt;  // byte of the message
    };
    std::optional<Refused> m_refused;
    int m_matches = 0;
};

struct LineCandidate {
    std::string digits;
    ArmorRepair::Fault fault;
    std::size_t position;  // from 0
    char digit;
};

// Every distinct way of putting one digit back into the line or taking one out that leaves
// it a length it may have. (Inserting a digit next to the same digit, or removing either of
// two equal neighbours, gives one line, counted once.)
std::vector<LineCandidate> LineCandidates(const std::string& d, bool last)
{
    const bool insert = last ? d.size() % 2 == 1 && d.size() < kLineDigits : d.size() + 1 == kLineDigits;
    const bool remove = last ? d.size() % 2 == 1 && d.size() >= 3 && d.size() <= kLineDigits + 1
                             : d.size() == kLineDigits + 1;
    std::vector<LineCandidate> out;
    if (insert)
        for (std::size_t p = 0; p <= d.size(); ++p)
            for (const char v : std::string_view(kHexDigits))
                if (p == 0 || d[p - 1] != v)
                    out.push_back({d.substr(0, p) + v + d.substr(p), ArmorRepair::Fault::DigitMissing, p, v});
    if (remove)
        for (std::size_t p = 0; p < d.size(); ++p)
            if (p == 0 || d[p - 1] != d[p])
                out.push_back({d.substr(0, p) + d.substr(p + 1), ArmorRepair::Fault::DigitExtra, p, d[p]});
    return out;
}

std::size_t RoundUpToBlock(std::size_t n) { return (n + 7) / 8 * 8; }

// A changed digit's position holds its place in the whole message until the search is over:
// only then is its line worked out.
MendResult Located(std::string_view text, const ScannedArmor& scan, MendResult result)
{
    for (ArmorRepair* r : {result.repair ? &*result.repair : nullptr, result.refused ? &result.refused->mend : nullptr}) {
        if (!r)
            continue;
        const std::size_t index = std::min(r->position / 2 / kLineBytes, scan.dataLines - 1);
        r->line = LineNumberOfDataLine(text, scan.block, index);
        r->position = r->position - 2 * kLineBytes * index + 1;
    }
    return result;
}

} // namespace

MendResult RepairLine(std::string_view text, const ScannedArmor& scan, const ArmorLine& line, CandidateCheck& check)
{
    if (line.digits > kKeptDigits)
        return {};
    const bool last = line.index + 1 == scan.dataLines;
    const std::span<const std::uint8_t> enciphered = check.Enciphered();
    const std::size_t count = enciphered.size();
    const std::size_t lineStart = kLineBytes * line.index;
    const std::size_t begin = lineStart / 8 * 8;
    Mender mender(check);
    SecretBytes window;  // deciphered in place by each try
    std::size_t placedCount = 0;
    for (const LineCandidate& candidate : LineCandidates(line.kept, last)) {
        const std::size_t lineBytes = candidate.digits.size() / 2;
        const std::size_t end = last ? count : std::min(count, RoundUpToBlock(lineStart + kLineBytes));
        const std::size_t newCount = last ? lineStart + lineBytes : count;
        if (newCount != placedCount) {
            check.Place(begin, end, newCount);
            placedCount = newCount;
        }
        window.assign(enciphered.begin() + std::ptrdiff_t(begin), enciphered.begin() + std::ptrdiff_t(lineStart));
        for (std::size_t i = 0; i < lineBytes; ++i)
            window.push_back(std::uint8_t(DigitValue(candidate.digits[2 * i]) << 4 | DigitValue(candidate.digits[2 * i + 1])));
        if (!last)
            window.insert(window.end(), enciphered.begin() + std::ptrdiff_t(lineStart + kLineBytes),
                          enciphered.begin() + std::ptrdiff_t(end));
        ArmorRepair described{candidate.fault, line.number, candidate.position + 1, candidate.digit, candidate.digit, {}};
        if (!mender.Try(window, described))
            break;
    }
    return mender.Result(text, scan);
}

MendResult RepairChangedDigit(std::string_view text, const ScannedArmor& scan, CandidateCheck& check,
                              std::size_t bytes)
{
    const std::span<const std::uint8_t> enciphered = check.Enciphered();
    const std::size_t count = enciphered.size();
    const std::size_t limit = std::min(count, bytes);
    Mender mender(check);
    std::array<std::uint8_t, 8> window{};
    for (std::size_t begin = 0; begin < limit; begin += 8) {
        const std::size_t end = std::min(begin + 8, count);
        check.Place(begin, end, count);
        for (std::size_t at = begin; at < std::min(end, limit); ++at) {
            for (int nibble = 0; nibble < 2; ++nibble) {
                const int shift = nibble == 0 ? 4 : 0;
                const int was = (enciphered[at] >> shift) & 0xF;
                for (int v = 0; v < 16; ++v) {
                    if (v == was)
                        continue;
                    std::copy(enciphered.begin() + std::ptrdiff_t(begin), enciphered.begin() + std::ptrdiff_t(end),
                              window.begin());
                    window[at - begin] = std::uint8_t((enciphered[at] & ~(0xF << shift)) | (v << shift));
                    // The line is worked out once the candidate is known to be the only one.
                    const ArmorRepair described{ArmorRepair::Fault::DigitChanged, 0, 2 * at + std::size_t(nibble),
                                                kHexDigits[v], kHexDigits[was], {}};
                    if (!mender.Try(std::span(window.data(), end - begin), described)) {
                        SecureWipe(window.data(), window.size());
                        return Located(text, scan, mender.Result(text, scan));
                    }
                }
            }
        }
    }
    SecureWipe(window.data(), window.size());
    return Located(text, scan, mender.Result(text, scan));
}

} // namespace zelmarin::detail
