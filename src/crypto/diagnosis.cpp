#include "crypto/diagnosis.h"

#include "crypto/blowfish.h"
#include "crypto/container.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>

namespace zelmarin {

namespace {

constexpr std::size_t kLineDigits = 42;
constexpr std::size_t kLineBytes = 21;
// Digits kept of a data line that is not whole: enough to mend one digit too many.
constexpr std::size_t kKeptDigits = 64;
// Damaged lines listed by name; beyond that only counted (a re-wrapped text has thousands).
constexpr std::size_t kListedLines = 100;
// The first blocks, where a changed digit hides the start of the message and so looks like a
// wrong password: searched at any size, as they are few.
constexpr std::size_t kStartBytesSearched = 72;
// Text record bytes looked at to judge whether a start reads as text.
constexpr std::size_t kTextBytesChecked = 64;
// A file name longer than this (in bytes) is taken for noise.
constexpr std::size_t kLongestName = 1024;
constexpr std::uint8_t kNotDigit = 0xFF;
constexpr std::string_view kDigits = "0123456789ABCDEF";

constexpr std::array<std::uint8_t, 256> kDigitValue = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(kNotDigit);
    for (int c = 0; c < 16; ++c)
        table[static_cast<unsigned char>(kDigits[std::size_t(c)])] = std::uint8_t(c);
    return table;
}();

std::uint8_t DigitValue(char c) { return kDigitValue[static_cast<unsigned char>(c)]; }

std::uint32_t LoadWord(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

void StoreWord(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

bool ReadsAsText(std::uint8_t b)
{
    return b >= 0x20 ? b != 0x7F : (b == '\t' || b == '\n' || b == '\r');
}

// ---- Where the armored block and its lines are ---------------------------------------------

bool RunOf(std::string_view text, std::size_t at, char c)
{
    if (text.size() - at < 8)
        return false;
    for (std::size_t i = 0; i < 8; ++i)
        if (text[at + i] != c)
            return false;
    return true;
}

struct Block {
    std::size_t from = 0;
    std::size_t to = 0;
    bool banner = false;
    bool footer = false;
};

// The same block Decode takes: after the last run of eight '>' before the first run of eight
// '<', up to that run. Searched with find (memchr), as the digits between hold neither.
Block FindBlock(std::string_view text)
{
    Block block{0, text.size(), false, false};
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        if (RunOf(text, at, '<')) {
            block.to = at;
            block.footer = true;
            break;
        }
    }
    for (std::size_t at = text.find('>'); at < block.to;) {
        if (RunOf(text, at, '>')) {
            block.from = at + 8;
            block.banner = true;
            at = text.find('>', at + 8);
        } else {
            at = text.find('>', at + 1);
        }
    }
    block.to = std::max(block.to, block.from);
    return block;
}

bool BreaksLine(std::string_view text, std::size_t i)
{
    return text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
}

// Calls visit(line number from 1, the line's part inside the block) for each line the block
// touches, until visit returns false. LF, CR LF and a lone CR each end a line, as editors and
// mail programs count them.
template <typename Visit>
void ForEachLine(std::string_view text, const Block& block, Visit&& visit)
{
    std::size_t number = 1;
    for (std::size_t i = 0; i < block.from; ++i)
        number += BreaksLine(text, i) ? 1 : 0;
    const std::string_view inside = text.substr(0, block.to);
    for (std::size_t begin = block.from;;) {
        std::size_t end = std::min(inside.find('\n', begin), block.to);
        // The first CR before that LF ends the line when it is a lone one (not the LF's own).
        const std::size_t cr = inside.substr(0, end).find('\r', begin);
        if (cr != std::string_view::npos && BreaksLine(text, cr))
            end = cr;
        if (!visit(number, text.substr(begin, end - begin)) || end >= block.to)
            return;
        ++number;
        begin = end + 1;
    }
}

std::size_t CountDigits(std::string_view line)
{
    return std::size_t(std::count_if(line.begin(), line.end(), [](char c) { return DigitValue(c) != kNotDigit; }));
}

struct ArmorLine {
    std::size_t index = 0;   // among the data lines (those holding digits), from 0
    std::size_t number = 0;  // in the whole text, from 1
    std::size_t digits = 0;
    std::string kept;        // its digits, when there are at most kKeptDigits
};

struct ScannedArmor {
    Block block;
    // Each data line's bytes at 21 times its index, whatever its neighbours hold: a lost digit
    // then garbles its own line only, where Decode would shift everything after it.
    std::vector<std::uint8_t> enciphered;
    std::vector<ArmorLine> irregular;  // data lines but the last whose digit count is not 42 (listed ones)
    std::size_t irregularCount = 0;
    ArmorLine last;
    std::size_t dataLines = 0;
};

ScannedArmor ScanArmor(std::string_view text)
{
    ScannedArmor scan;
    scan.block = FindBlock(text);
    scan.enciphered.reserve((scan.block.to - scan.block.from) / 2 + 1);
    const auto nextDataLine = [&scan] {
        if (scan.dataLines > 0 && scan.last.digits != kLineDigits) {
            if (scan.irregular.size() < kListedLines)
                scan.irregular.push_back(std::move(scan.last));
            ++scan.irregularCount;
        }
        scan.enciphered.resize(kLineBytes * scan.dataLines);
    };
    ForEachLine(text, scan.block, [&scan, &nextDataLine](std::size_t number, std::string_view line) {
        // Nearly every line is 42 digits and perhaps the CR of its break: decoded straight.
        if (line.size() == kLineDigits || (line.size() == kLineDigits + 1 && line.back() == '\r')) {
            std::array<std::uint8_t, kLineDigits> values;
            std::uint8_t any = 0;
            for (std::size_t i = 0; i < kLineDigits; ++i)
                any |= values[i] = DigitValue(line[i]);
            if (any != kNotDigit) {
                nextDataLine();
                for (std::size_t i = 0; i < kLineDigits; i += 2)
                    scan.enciphered.push_back(std::uint8_t(values[i] << 4 | values[i + 1]));
                scan.last = ArmorLine{scan.dataLines++, number, kLineDigits, {}};
                return true;
            }
        }
        const std::size_t digits = CountDigits(line);
        if (digits == 0)
            return true;
        nextDataLine();
        ArmorLine current{scan.dataLines, number, digits, {}};
        std::uint8_t high = 0;
        std::size_t seen = 0;
        for (const char c : line) {
            const std::uint8_t v = DigitValue(c);
            if (v == kNotDigit)
                continue;
            if (digits <= kKeptDigits)
                current.kept.push_back(c);
            if (seen++ % 2 == 0)
                high = v;
            else
                scan.enciphered.push_back(std::uint8_t(high << 4 | v));
        }
        scan.last = std::move(current);
        ++scan.dataLines;
        return true;
    });
    return scan;
}

std::size_t LineNumberOfDataLine(std::string_view text, const Block& block, std::size_t index)
{
    std::size_t seen = 0;
    std::size_t found = 0;
    ForEachLine(text, block, [&](std::size_t number, std::string_view line) {
        if (CountDigits(line) == 0)
            return true;
        found = number;
        return seen++ < index;
    });
    return found;
}

// ---- Trying a candidate: only its blocks are deciphered and checked ------------------------

// The checksum is an XOR of (word XOR its index), so the part of a message outside a few
// blocks is summed once, and each candidate for those blocks costs only their own words.
class CandidateCheck {
public:
    CandidateCheck(std::span<const std::uint8_t> enciphered, std::span<const std::uint8_t> plain, TBlowfish& cipher)
        : m_enciphered(enciphered), m_plain(plain), m_cipher(cipher), m_checksum(ContainerChecksum(plain.subspan(4)))
    {
    }

    // The next candidates replace the bytes from begin (a block boundary) up to end, and make
    // the message newCount bytes long; a change of length always runs to the end.
    void Place(std::size_t begin, std::size_t end, std::size_t newCount)
    {
        m_begin = begin;
        m_end = end;
        m_newCount = newCount;
        if (end < m_plain.size())
            m_outside = m_checksum ^ IndexedWords(m_plain.subspan(begin, end - begin), begin, m_plain.size());
        else
            m_outside = begin > 4 ? ContainerChecksum(m_plain.subspan(4, begin - 4)) : 0;
    }

    std::span<const std::uint8_t> Enciphered() const { return m_enciphered; }

    // window: the candidate's enciphered bytes from begin; deciphered in place. Whether the
    // message's checksum then matches.
    bool ChecksumMatches(std::span<std::uint8_t> window)
    {
        for (std::size_t b = 0; b + 8 <= window.size() && m_begin + b + 8 <= m_newCount; b += 8) {
            std::uint32_t left = LoadWord(window.data() + b);
            std::uint32_t right = LoadWord(window.data() + b + 4);
            m_cipher.DecryptBlock(left, right);
            StoreWord(window.data() + b, left);
            StoreWord(window.data() + b + 4, right);
        }
        if (m_newCount < kEmptyContainerSize)
            return false;
        const std::uint32_t stored = m_begin == 0 ? LoadWord(window.data()) : LoadWord(m_plain.data());
        return stored == (m_outside ^ IndexedWords(window, m_begin, m_newCount));
    }

    // Whether the message with this deciphered window walks its records to exactly the seven
    // filler bytes; whole receives it.
    bool WalksClean(std::span<const std::uint8_t> window, SecretBytes& whole) const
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

    // Whether a block the candidate changed (window: deciphered, from begin) is enciphered as
    // exactly one other block of the message is, in the window or outside it. The checksum is
    // an XOR, and the cipher gives equal blocks for equal plaintext: damage elsewhere that
    // turned a copy of the true block into the candidate's block cancels the candidate's own
    // change, so a wrong candidate passes. Such damage leaves one block like it (so a block that
    // the message truly holds twice is not mended either); a block that many others are like
    // is a run of equal data (zeros in a file), which one changed digit cannot make from
    // another block.
    bool RepeatsDamage(std::span<const std::uint8_t> window) const
    {
        std::vector<std::array<std::uint8_t, 8>> blocks;
        for (std::size_t b = 0; b + 8 <= window.size() && m_begin + b + 8 <= m_newCount; b += 8) {
            std::uint32_t left = LoadWord(window.data() + b);
            std::uint32_t right = LoadWord(window.data() + b + 4);
            m_cipher.EncryptBlock(left, right);
            std::array<std::uint8_t, 8>& block = blocks.emplace_back();
            StoreWord(block.data(), left);
            StoreWord(block.data() + 4, right);
        }
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const std::size_t at = m_begin + 8 * i;
            if (at + 8 <= m_enciphered.size() && std::memcmp(blocks[i].data(), m_enciphered.data() + at, 8) == 0)
                continue;  // as it arrived: no change of the candidate's
            std::size_t copies = 0;
            for (std::size_t j = 0; j < blocks.size() && copies < 2; ++j)
                copies += j != i && blocks[j] == blocks[i] ? 1 : 0;
            for (std::size_t k = 0; 8 * k + 8 <= m_enciphered.size() && copies < 2; ++k) {
                const bool inWindow = 8 * k >= m_begin && 8 * k < m_end;
                copies += !inWindow && std::memcmp(blocks[i].data(), m_enciphered.data() + 8 * k, 8) == 0 ? 1 : 0;
            }
            if (copies == 1)
                return true;
        }
        return false;
    }

private:
    // XOR of (word XOR index) over the checksummed words that lie in bytes, which start at
    // offset base of a message of count bytes.
    static std::uint32_t IndexedWords(std::span<const std::uint8_t> bytes, std::size_t base, std::size_t count)
    {
        std::uint32_t sum = 0;
        const std::size_t stop = std::min(base + bytes.size(), count);
        for (std::size_t o = std::max<std::size_t>(base, 4); o + 4 <= stop; o += 4)
            sum ^= LoadWord(bytes.data() + (o - base)) ^ std::uint32_t((o - 4) / 4);
        return sum;
    }

    std::span<const std::uint8_t> m_enciphered;
    std::span<const std::uint8_t> m_plain;
    TBlowfish& m_cipher;
    std::uint32_t m_checksum;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::size_t m_newCount = 0;
    std::uint32_t m_outside = 0;
};

// Counts the candidates that mend the message; keeps the first, and gives up at a second.
class Mender {
public:
    explicit Mender(CandidateCheck& check) : m_check(check) {}

    // Returns false once two candidates have matched: the search can stop, nothing is taken.
    bool Try(std::span<std::uint8_t> window, const ArmorRepair& described)
    {
        if (!m_check.ChecksumMatches(window) || !m_check.WalksClean(window, m_whole))
            return true;
        // A match the checksum cannot vouch for makes the search ambiguous, as a second would.
        if (m_check.RepeatsDamage(window))
            m_matches = 1;
        if (++m_matches > 1)
            return false;
        m_found = described;
        m_found->container = m_whole;
        return true;
    }

    std::optional<ArmorRepair> Result() { return m_matches == 1 ? std::move(m_found) : std::nullopt; }

private:
    CandidateCheck& m_check;
    SecretBytes m_whole;
    std::optional<ArmorRepair> m_found;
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
            for (const char v : kDigits)
                if (p == 0 || d[p - 1] != v)
                    out.push_back({d.substr(0, p) + v + d.substr(p), ArmorRepair::Fault::DigitMissing, p, v});
    if (remove)
        for (std::size_t p = 0; p < d.size(); ++p)
            if (p == 0 || d[p - 1] != d[p])
                out.push_back({d.substr(0, p) + d.substr(p + 1), ArmorRepair::Fault::DigitExtra, p, d[p]});
    return out;
}

std::size_t RoundUpToBlock(std::size_t n) { return (n + 7) / 8 * 8; }

std::optional<ArmorRepair> RepairLine(const ScannedArmor& scan, const ArmorLine& line, CandidateCheck& check)
{
    if (line.digits > kKeptDigits)
        return std::nullopt;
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
            return std::nullopt;
    }
    return mender.Result();
}

// One digit changed anywhere in the first `bytes` bytes: each of its 15 other values, one block
// deciphered each.
std::optional<ArmorRepair> RepairChangedDigit(std::string_view text, const ScannedArmor& scan, CandidateCheck& check,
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
                                                kDigits[std::size_t(v)], kDigits[std::size_t(was)], {}};
                    const bool goOn = mender.Try(std::span(window.data(), end - begin), described);
                    if (!goOn) {
                        SecureWipe(window.data(), window.size());
                        return std::nullopt;
                    }
                }
            }
        }
    }
    SecureWipe(window.data(), window.size());
    std::optional<ArmorRepair> repair = mender.Result();
    if (repair) {
        // position held the digit's place in the whole message until now.
        const std::size_t byte = repair->position / 2;
        const std::size_t index = std::min(byte / kLineBytes, scan.dataLines - 1);
        repair->line = LineNumberOfDataLine(text, scan.block, index);
        repair->position = repair->position - 2 * kLineBytes * index + 1;
    }
    return repair;
}

SecretBytes Deciphered(std::span<const std::uint8_t> enciphered, TBlowfish& cipher)
{
    SecretBytes plain(enciphered.begin(), enciphered.end());
    cipher.DecryptBuffer(plain);
    return plain;
}

// Whether the walk of a message that begins well ends inside a record or eats into the filler.
bool EndsInsideRecord(const UnpackResult& walk, std::size_t count)
{
    if (walk.tooManyFiles)
        return false;
    return walk.reachedEnd ? walk.walkEnd + kFillerSize > count : walk.walkEnd == count;
}

Diagnosis Found(DiagnosisKind kind, bool file = false)
{
    Diagnosis d;
    d.kind = kind;
    d.encryptedFile = file;
    return d;
}

} // namespace

bool BeginsLikeMessage(std::span<const std::uint8_t> c)
{
    const std::size_t n = c.size();
    // A tag and at least one byte of its record.
    if (n < 6)
        return false;
    std::size_t p = 4;
    // The first record, and the one after it when there is one: the builder writes a text
    // record first, then file records.
    for (int record = 0; record < 2; ++record) {
        if (p >= n)
            return true;
        const std::uint8_t tag = c[p];
        if (tag == kTextTag && record == 0) {
            std::size_t q = p + 1;
            while (q < n && c[q] != 0 && q - p <= kTextBytesChecked) {
                if (!ReadsAsText(c[q]))
                    return false;
                ++q;
            }
            if (q == p + 1 && q < n)
                return false;  // an empty text is never written
            if (q >= n || c[q] != 0)
                return true;  // the text runs on past what was looked at, or was cut
            p = q + 1;
        } else if (tag == kFileTag) {
            std::size_t q = p + 1;
            while (q < n && c[q] != 0) {
                if (c[q] < 0x20 || c[q] == 0x7F || q - p > kLongestName)
                    return false;
                ++q;
            }
            if (q == p + 1 && q < n)
                return false;  // an empty name is never written
            if (q >= n || n - (q + 1) < 4)
                return true;  // cut inside the name or the size
            const std::uint32_t size = LoadWord(c.data() + q + 1);
            if (size == 0 || size > std::uint32_t(std::numeric_limits<std::int32_t>::max()))
                return false;
            p = q + 5;
            if (size > n - p)
                return true;  // the bytes run past what arrived: cut short, or damage further on
            p += size;
        } else {
            return false;
        }
        if (p + kFillerSize >= n)
            return true;  // only the filler is left (or part of it)
    }
    return true;
}

Diagnosis DiagnoseEncryptedFile(std::span<const std::uint8_t> deciphered)
{
    if (deciphered.size() < kEmptyContainerSize)
        return Found(DiagnosisKind::NotAMessage, true);
    if (!BeginsLikeMessage(deciphered))
        return Found(DiagnosisKind::WrongPassword, true);
    const UnpackResult walk = UnpackContainer(deciphered);
    if (walk.checksumOk)
        return Found(DiagnosisKind::None, true);
    return Found(EndsInsideRecord(walk, deciphered.size()) ? DiagnosisKind::CutShort : DiagnosisKind::DamagedNotLocated,
                 true);
}

Diagnosis DiagnoseArmor(std::string_view text, TBlowfish& cipher)
{
    text = text.substr(0, text.find('\0'));
    const ScannedArmor scan = ScanArmor(text);
    const std::size_t count = scan.enciphered.size();
    if (count < kEmptyContainerSize)
        return Found(DiagnosisKind::NotAMessage);
    const SecretBytes plain = Deciphered(scan.enciphered, cipher);
    const bool plausible = BeginsLikeMessage(plain);
    CandidateCheck check(scan.enciphered, plain, cipher);

    // A banner without a footer: the end went missing (a clipped e-mail, a short selection).
    // The lines after the cut are of no use, nor is a signature below it.
    if (scan.block.banner && !scan.block.footer)
        return Found(plausible ? DiagnosisKind::CutShort : DiagnosisKind::WrongPassword);

    std::vector<DamagedLine> damaged;
    for (const ArmorLine& line : scan.irregular)
        damaged.push_back({line.number, line.digits, false});
    // The last line holds what is left, any even count; more than 42 is a block whose line
    // breaks were lost, which Decode reads as well.
    const bool lastDamaged = scan.last.digits % 2 == 1;
    if (lastDamaged && damaged.size() < kListedLines)
        damaged.push_back({scan.last.number, scan.last.digits, true});
    const std::size_t damagedCount = scan.irregularCount + (lastDamaged ? 1 : 0);

    if (damagedCount > 0) {
        // Judged on what comes before the damage only: a damaged line among the first bytes
        // makes any start read wrong. Damage in the very first line leaves nothing to judge by.
        const std::size_t firstDamaged = scan.irregular.empty() ? scan.last.index : scan.irregular.front().index;
        const std::size_t before = kLineBytes * firstDamaged / 8 * 8;  // its first block is garbled whole
        if (before < 6 || BeginsLikeMessage(std::span<const std::uint8_t>(plain).first(before))) {
            Diagnosis d = Found(DiagnosisKind::DamagedLine);
            if (damagedCount == 1)
                d.repair = RepairLine(scan, scan.irregular.empty() ? scan.last : scan.irregular.front(), check);
            d.damagedLines = std::move(damaged);
            d.damagedLineCount = damagedCount;
            return d;
        }
    }
    if (!plausible) {
        Diagnosis d = Found(DiagnosisKind::WrongPassword);
        if (damagedCount == 0)
            if (auto repair = RepairChangedDigit(text, scan, check, kStartBytesSearched)) {
                d = Found(DiagnosisKind::DamagedLine);
                d.damagedLines.push_back({repair->line, kLineDigits, false});
                d.damagedLineCount = 1;
                d.repair = std::move(repair);
            }
        return d;
    }
    const UnpackResult walk = UnpackContainer(plain);
    if (walk.checksumOk)
        return Found(DiagnosisKind::None);
    if (EndsInsideRecord(walk, count))
        return Found(DiagnosisKind::CutShort);
    Diagnosis d = Found(DiagnosisKind::DamagedNotLocated);
    if (count <= kChangedDigitSearchBytes)
        if (auto repair = RepairChangedDigit(text, scan, check, count)) {
            d.kind = DiagnosisKind::DamagedLine;
            d.damagedLines.push_back({repair->line, kLineDigits, false});
            d.damagedLineCount = 1;
            d.repair = std::move(repair);
        }
    return d;
}

namespace {

std::string LineFault(const DamagedLine& line)
{
    const std::string name = "line " + std::to_string(line.line);
    if (line.digits == kLineDigits)
        return name + " has a changed digit";
    const std::string held = name + " has " + std::to_string(line.digits) + (line.digits == 1 ? " digit" : " digits");
    if (line.last)
        return held + (line.digits > kLineDigits ? ", more than the 42 a line holds" : ", an odd number");
    return held + " where 42 belong";
}

} // namespace

std::string DiagnosisText(const Diagnosis& d)
{
    const std::string what = d.encryptedFile ? "file" : "message";
    switch (d.kind) {
    case DiagnosisKind::None:
        return "the " + what + " is whole";
    case DiagnosisKind::WrongPassword:
        return "the password is probably wrong: the " + what + " does not decrypt to anything that begins like a message";
    case DiagnosisKind::CutShort:
        return d.encryptedFile ? std::string("the file was cut short: its end is missing")
                               : "the message was cut short: its end is missing (a mail program may have clipped it, "
                                 "or the selection left out the last lines)";
    case DiagnosisKind::DamagedLine: {
        std::string text = "the message is damaged: ";
        const std::size_t shown = std::min<std::size_t>(d.damagedLines.size(), 3);
        for (std::size_t i = 0; i < shown; ++i)
            text += (i ? "; " : "") + LineFault(d.damagedLines[i]);
        if (d.damagedLineCount > shown)
            text += "; and " + std::to_string(d.damagedLineCount - shown) + " more lines";
        return text;
    }
    case DiagnosisKind::NotAMessage:
        return d.encryptedFile ? std::string("the file is too short to be a message (one is at least 11 bytes long)")
                               : "too few digits were found to be a message (one has at least 22)";
    case DiagnosisKind::DamagedNotLocated:
        return d.encryptedFile ? std::string("the file is damaged: it begins like a message, but the check fails further on")
                               : "the message is damaged, but not where it shows: every line has its 42 digits and it "
                                 "begins like a message, so a digit was probably changed";
    }
    return {};
}

std::string RepairText(const ArmorRepair& r)
{
    const std::string line = "line " + std::to_string(r.line);
    const std::string position = "digit " + std::to_string(r.position) + " of the line";
    switch (r.fault) {
    case ArmorRepair::Fault::DigitMissing:
        return line + " had lost a digit; '" + r.digit + "' was put back as " + position;
    case ArmorRepair::Fault::DigitExtra:
        return line + " had a digit too many; " + position + ", '" + r.digit + "', was taken out";
    case ArmorRepair::Fault::DigitChanged:
        return line + " had a changed digit; " + position + " was '" + r.was + "' and is now '" + r.digit + "'";
    }
    return {};
}

} // namespace zelmarin
