// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/diagnosis.h"

#include "crypto/armor_lines.h"
#include "crypto/diagnosis_facts.h"
#include "crypto/diagnosis_stream.h"
#include "crypto/blowfish.h"
#include "crypto/container.h"
#include "crypto/little_endian.h"
#include "crypto/repair.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace zelmarin {

namespace {

// The first blocks, where a changed digit hides the start of the message and so looks like a
// wrong password: searched at any size, as they are few.
constexpr std::size_t kStartBytesSearched = 72;
// Text record bytes looked at to judge whether a start reads as text.
constexpr std::size_t kTextBytesChecked = 64;
// A file name longer than this (in bytes) is taken for noise.
constexpr std::size_t kLongestName = 1024;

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

// One changed digit found, and mended or refused: its line is the one damaged line.
std::optional<Diagnosis> ChangedDigitFound(detail::MendResult mend)
{
    if (!mend.repair && !mend.refused)
        return std::nullopt;
    Diagnosis d = Found(DiagnosisKind::DamagedLine);
    if (mend.repair) {
        d.damagedLines.push_back({mend.repair->line, detail::kLineDigits, false});
        d.damagedLineCount = 1;
    }
    d.repair = std::move(mend.repair);
    d.refused = std::move(mend.refused);
    return d;
}

} // namespace

namespace {

// Reads c[i] for i below c.size() only, and only within the first kRecordStartBytes bytes of
// the first two records.
template <typename Bytes>
bool BeginsLike(const Bytes& c)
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
                if (!detail::ReadsAsText(c[q]))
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
            const std::uint32_t size = std::uint32_t(c[q + 1]) | std::uint32_t(c[q + 2]) << 8 |
                                       std::uint32_t(c[q + 3]) << 16 | std::uint32_t(c[q + 4]) << 24;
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

// The bytes MessageStart keeps, as BeginsLike reads them.
struct KeptStart {
    const std::array<std::uint8_t, detail::kRecordStartBytes>& first;
    const std::array<std::uint8_t, detail::kRecordStartBytes>& second;
    std::size_t secondAt;
    std::size_t count;
    std::size_t size() const { return count; }
    std::uint8_t operator[](std::size_t i) const
    {
        if (i < first.size())
            return first[i];
        return i >= secondAt && i - secondAt < second.size() ? second[i - secondAt] : 0;
    }
};

} // namespace

bool BeginsLikeMessage(std::span<const std::uint8_t> c)
{
    return BeginsLike(c);
}

namespace detail {

std::size_t SecondRecordAt(std::span<const std::uint8_t> c)
{
    if (c.size() < 6 || c[4] != kFileTag)
        return 0;
    std::size_t q = 5;
    while (q < c.size() && c[q] != 0 && q - 4 <= kLongestName)
        ++q;
    if (q + 5 > c.size() || c[q] != 0)
        return 0;
    return q + 5 + Load32(c.data() + q + 1);
}

void MessageStart::Put(std::size_t at, std::span<const std::uint8_t> bytes)
{
    // Each stretch takes the part of the bytes that falls in it; the second is known once the
    // first is complete, and lies after it.
    const auto keep = [&](std::size_t from, std::span<std::uint8_t> into) {
        const std::size_t begin = std::max(at, from);
        const std::size_t end = std::min(at + bytes.size(), from + into.size());
        if (begin < end)
            std::copy_n(bytes.begin() + std::ptrdiff_t(begin - at), end - begin, into.begin() + std::ptrdiff_t(begin - from));
    };
    keep(0, m_first);
    if (at < m_first.size() && at + bytes.size() >= m_first.size())
        m_secondAt = SecondRecordAt(m_first);
    if (m_secondAt != 0)
        keep(m_secondAt, m_second);
}

bool MessageStart::BeginsLike(std::size_t count) const
{
    return zelmarin::BeginsLike(KeptStart{m_first, m_second, m_secondAt, count});
}

std::size_t NoteDamagedLines(ArmorFacts& facts, const std::vector<ArmorLine>& irregular, std::size_t irregularCount,
                             const ArmorLine& last)
{
    for (const ArmorLine& line : irregular)
        facts.damaged.push_back({line.number, line.digits, false});
    // The last line holds what is left, any even count; more than 42 is a block whose line
    // breaks were lost, which Decode reads as well.
    const bool lastDamaged = last.digits % 2 == 1;
    if (lastDamaged && facts.damaged.size() < kListedLines)
        facts.damaged.push_back({last.number, last.digits, true});
    facts.damagedCount = irregularCount + (lastDamaged ? 1 : 0);
    const std::size_t firstDamaged = irregular.empty() ? last.index : irregular.front().index;
    return kLineBytes * firstDamaged / 8 * 8;  // its first block is garbled whole
}

Diagnosis JudgeEncryptedFile(std::size_t count, bool plausible, const UnpackResult& walk)
{
    if (count < kEmptyContainerSize)
        return Found(DiagnosisKind::NotAMessage, true);
    if (!plausible)
        return Found(DiagnosisKind::WrongPassword, true);
    if (walk.checksumOk)
        return Found(DiagnosisKind::None, true);
    return Found(EndsInsideRecord(walk, count) ? DiagnosisKind::CutShort : DiagnosisKind::DamagedNotLocated, true);
}

Diagnosis JudgeArmor(const ArmorFacts& facts, Mending* mending)
{
    const std::size_t count = facts.count;
    if (count < kEmptyContainerSize)
        return Found(DiagnosisKind::NotAMessage);
    // A banner without a footer: the end went missing (a clipped e-mail, a short selection).
    // The lines after the cut are of no use, nor is a signature below it.
    if (facts.banner && !facts.footer)
        return Found(facts.plausible ? DiagnosisKind::CutShort : DiagnosisKind::WrongPassword);

    // Judged on what comes before the damage only: a damaged line among the first bytes makes
    // any start read wrong. Damage in the very first line leaves nothing to judge by.
    if (facts.damagedCount > 0 && facts.plausibleBeforeDamage) {
        Diagnosis d = Found(DiagnosisKind::DamagedLine);
        if (facts.damagedCount == 1 && mending) {
            MendResult mend = mending->Line();
            d.repair = std::move(mend.repair);
            d.refused = std::move(mend.refused);
        }
        d.mendSkipped = facts.damagedCount == 1 && !mending;
        d.damagedLines = facts.damaged;
        d.damagedLineCount = facts.damagedCount;
        return d;
    }
    if (!facts.plausible) {
        if (facts.damagedCount == 0 && mending) {
            if (auto found = ChangedDigitFound(mending->ChangedDigit(kStartBytesSearched)))
                return std::move(*found);
        }
        return Found(DiagnosisKind::WrongPassword);
    }
    if (facts.walk.checksumOk)
        return Found(DiagnosisKind::None);
    if (EndsInsideRecord(facts.walk, count))
        return Found(DiagnosisKind::CutShort);
    if (count <= kChangedDigitSearchBytes && mending) {
        if (auto found = ChangedDigitFound(mending->ChangedDigit(count)))
            return std::move(*found);
    }
    return Found(DiagnosisKind::DamagedNotLocated);
}

} // namespace detail

Diagnosis DiagnoseEncryptedFile(std::span<const std::uint8_t> deciphered)
{
    const bool whole = deciphered.size() >= kEmptyContainerSize;
    const bool plausible = whole && BeginsLikeMessage(deciphered);
    return detail::JudgeEncryptedFile(deciphered.size(), plausible,
                                      plausible ? UnpackContainer(deciphered) : UnpackResult{});
}

namespace {

// The searches for a mend over the whole text and its deciphered bytes.
class WholeMending final : public detail::Mending {
public:
    WholeMending(std::string_view text, const detail::ScannedArmor& scan, std::span<const std::uint8_t> plain,
                 TBlowfish& cipher)
        : m_text(text), m_scan(scan), m_plain(plain), m_cipher(cipher)
    {
    }
    detail::MendResult Line() override
    {
        // Sums the whole message: made only where a repair is tried.
        detail::CandidateCheck check(m_scan.enciphered, m_plain, m_cipher);
        return detail::RepairLine(m_text, m_scan, m_scan.irregular.empty() ? m_scan.last : m_scan.irregular.front(),
                                  check);
    }
    detail::MendResult ChangedDigit(std::size_t bytes) override
    {
        detail::CandidateCheck check(m_scan.enciphered, m_plain, m_cipher);
        return detail::RepairChangedDigit(m_text, m_scan, check, bytes);
    }

private:
    std::string_view m_text;
    const detail::ScannedArmor& m_scan;
    std::span<const std::uint8_t> m_plain;
    TBlowfish& m_cipher;
};

} // namespace

namespace detail {

Diagnosis DiagnoseArmorWhole(std::string_view text, TBlowfish& cipher, bool mend)
{
    text = text.substr(0, text.find('\0'));
    const ScannedArmor scan = ScanArmor(text);
    ArmorFacts facts;
    facts.banner = scan.block.banner;
    facts.footer = scan.block.footer;
    facts.count = scan.enciphered.size();
    if (facts.count < kEmptyContainerSize)
        return JudgeArmor(facts, nullptr);
    const SecretBytes plain = Deciphered(scan.enciphered, cipher);
    facts.plausible = BeginsLikeMessage(plain);
    const std::size_t before = NoteDamagedLines(facts, scan.irregular, scan.irregularCount, scan.last);
    facts.plausibleBeforeDamage = before < 6 || BeginsLikeMessage(std::span<const std::uint8_t>(plain).first(before));
    facts.walk = UnpackContainer(plain);
    facts.walk.records.clear();
    WholeMending mending(text, scan, plain, cipher);
    return JudgeArmor(facts, mend ? &mending : nullptr);
}

} // namespace detail

Diagnosis DiagnoseArmor(std::string_view text, TBlowfish& cipher)
{
    if (text.size() <= kMendedTextBytes)
        return detail::DiagnoseArmorWhole(text, cipher, true);
    ArmorDiagnosisStream stream(cipher);
    stream.Feed(text);
    return stream.Finish();
}

namespace {

std::string LineFault(const DamagedLine& line)
{
    const std::string name = "line " + std::to_string(line.line);
    if (line.digits == detail::kLineDigits)
        return name + " has a changed digit";
    const std::string held = name + " has " + std::to_string(line.digits) + (line.digits == 1 ? " digit" : " digits");
    if (line.last)
        return held + (line.digits > detail::kLineDigits ? ", more than the 42 a line holds" : ", an odd number");
    return held + " where 42 belong";
}

// Why a mend that makes the check pass was not taken.
std::string RefusedText(const RefusedRepair& refused)
{
    const ArmorRepair& r = refused.mend;
    const std::string digit = "digit " + std::to_string(r.position) + " of line " + std::to_string(r.line);
    std::string mend;
    switch (r.fault) {
    case ArmorRepair::Fault::DigitMissing: mend = std::string("putting '") + r.digit + "' back as " + digit; break;
    case ArmorRepair::Fault::DigitExtra: mend = "taking out " + digit; break;
    case ArmorRepair::Fault::DigitChanged: mend = "making " + digit + " '" + r.digit + "'"; break;
    }
    return "it could not be mended safely: " + mend + " makes the check pass, but gives a block like one on line " +
           std::to_string(refused.repeatedLine) + ", and a digit changed there would make the check pass as well";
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
        if (d.damagedLineCount == 0 && d.refused) {
            // A changed digit: the mend's line and the line it repeats are the two places it can be.
            const std::size_t line = d.refused->mend.line;
            const std::size_t other = d.refused->repeatedLine;
            return text + "a digit was changed on line " + std::to_string(std::min(line, other)) +
                   (line == other ? "" : " or line " + std::to_string(std::max(line, other))) + "; " +
                   RefusedText(*d.refused);
        }
        const std::size_t shown = std::min<std::size_t>(d.damagedLines.size(), 3);
        for (std::size_t i = 0; i < shown; ++i)
            text += (i ? "; " : "") + LineFault(d.damagedLines[i]);
        if (d.damagedLineCount > shown)
            text += "; and " + std::to_string(d.damagedLineCount - shown) + " more lines";
        if (d.refused)
            text += "; " + RefusedText(*d.refused);
        if (d.mendSkipped)
            text += "; it was not mended: a mend needs the whole message in memory, and it is larger than " +
                    std::to_string(kMendedTextBytes >> 20) + " MiB of text or than the memory there was";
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

CheckedMessage CheckDiagnoseMend(bool checksumOk, const std::function<std::optional<Diagnosis>()>& diagnose)
{
    CheckedMessage checked;
    if (checksumOk)
        return checked;
    checked.diagnosis = diagnose();
    checked.outcome = checked.diagnosis && checked.diagnosis->repair ? CheckedMessage::Outcome::Mended
                                                                     : CheckedMessage::Outcome::Failed;
    return checked;
}

} // namespace zelmarin
