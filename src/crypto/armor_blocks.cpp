// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/armor_blocks.h"

#include "crypto/armor_kernels.h"
#include "crypto/armor_lines.h"

#include <algorithm>
#include <array>

namespace zelmarin {

namespace detail {

template <typename Visit>
void ArmorLineSplitter::Feed(std::string_view piece, Visit&& visit)
{
    // A line is looked for whole in the piece and handed on as a view of it; only a line that
    // goes on into the next piece is copied (its first kKeptLine + 1 characters).
    const auto keep = [this](std::string_view part) {
        if (m_line.size() <= kKeptLine)
            m_line.append(part.substr(0, kKeptLine + 1 - m_line.size()));
    };
    const LineEndFn lineEnd = CurrentLineEnd();
    std::size_t i = 0;
    while (i < piece.size() && !m_ended) {
        if (m_afterCr) {
            m_afterCr = false;
            if (piece[i] == '\n') {
                m_lineFrom = ++m_at;
                ++i;
                continue;
            }
        }
        const std::size_t j = lineEnd(piece.data(), i, piece.size());
        const std::string_view part = piece.substr(i, j - i);
        m_at += part.size();
        if (j == piece.size()) {
            keep(part);
            return;
        }
        std::string_view kept = part.substr(0, kKeptLine + 1);
        if (!m_line.empty()) {
            keep(part);
            kept = m_line;
        }
        visit(Line{m_lineFrom, m_at, kept});
        m_line.clear();
        const char end = piece[j];
        m_lineFrom = ++m_at;
        m_afterCr = end == '\r';
        m_ended = end == '\0';
        i = j + 1;
    }
}

template <typename Visit>
void ArmorLineSplitter::Finish(Visit&& visit)
{
    if (!m_ended && m_at > m_lineFrom)
        visit(Line{m_lineFrom, m_at, m_line});
    m_line.clear();
    m_ended = true;
}

namespace {

// Quoting marks a mail program puts before a quoted line, also as an HTML converter writes
// them ("&gt;"): they come before the digits of a quoted data line.
std::size_t QuotingMarks(std::string_view line)
{
    static constexpr std::array<std::string_view, 4> kEscaped = {"&gt;", "&#x3E;", "&#x3e;", "&#62;"};
    std::size_t at = 0;
    for (;;) {
        if (at < line.size() && (line[at] == '>' || line[at] == ' ' || line[at] == '\t')) {
            ++at;
            continue;
        }
        const auto escaped = std::find_if(kEscaped.begin(), kEscaped.end(),
                                          [&](std::string_view e) { return line.substr(at).starts_with(e); });
        if (escaped == kEscaped.end())
            return at;
        at += escaped->size();
    }
}

// Words of the banner lines that survive a hard wrap at 35 columns and any escaping of '>'
// and '<', by which a banner line is known when its runs of eight are gone.
constexpr std::array<std::string_view, 2> kStartWords = {"START CUT/COPY HERE", "Download Zelmarin!"};
constexpr std::array<std::string_view, 2> kEndWords = {"END CUT/COPY HERE", "www.zelmarin.io"};

bool HoldsAny(std::string_view line, const std::array<std::string_view, 2>& words)
{
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return line.find(w) != line.npos; });
}

} // namespace

ArmorLineClass ClassifyArmorLine(std::string_view kept)
{
    ArmorLineClass result;
    if (kept.size() > ArmorLineSplitter::kKeptLine)
        return result;  // longer than any line of a block
    std::string_view content = kept.substr(QuotingMarks(kept));
    while (!content.empty() && (content.back() == ' ' || content.back() == '\t'))
        content.remove_suffix(1);
    result.content = content;
    if (content.empty()) {
        result.kind = ArmorLineKind::Blank;
    } else if (CurrentAllDigits()(content.data(), content.size())) {
        result.kind = ArmorLineKind::Digits;
        result.digits = content.size();
    } else if (HoldsAny(kept, kStartWords)) {
        result.kind = ArmorLineKind::Start;
    } else if (HoldsAny(kept, kEndWords)) {
        result.kind = ArmorLineKind::End;
    }
    return result;
}

} // namespace detail

using detail::ArmorLineKind;

void ArmorBlockFinder::Feed(std::string_view piece)
{
    m_lines.Feed(piece, [this](const detail::ArmorLineSplitter::Line& l) { line(l); });
}

void ArmorBlockFinder::Finish()
{
    m_lines.Finish([this](const detail::ArmorLineSplitter::Line& l) { line(l); });
    endRun();
    endCandidate();
    closeOpen();
    m_cutShort = m_hasStart;
}

std::vector<ArmorBlock> ArmorBlockFinder::TakeBlocks()
{
    std::vector<ArmorBlock> found;
    found.swap(m_found);
    return found;
}

void ArmorBlockFinder::line(const detail::ArmorLineSplitter::Line& l)
{
    const detail::ArmorLineClass c = detail::ClassifyArmorLine(l.kept);
    switch (c.kind) {
    case ArmorLineKind::Digits:
        digitLine({l.from, l.to, c.digits});
        return;
    case ArmorLineKind::Blank:
        // A block's end banner may come after blank lines (or the pieces of a wrapped banner).
        endRun();
        endCandidate();
        return;
    case ArmorLineKind::Start:
        endRun();
        endCandidate();
        closeOpen();
        if (!m_hasStart) {
            m_hasStart = true;
            m_startFrom = l.from;
        }
        return;
    case ArmorLineKind::End:
        endRun();
        endCandidate();
        if (m_hasOpen) {
            m_open.to = l.to;
            m_open.footer = true;
        }
        // A start banner and an end banner with nothing between: a message of no bytes.
        m_hasStart = false;
        return;
    case ArmorLineKind::Other:
        endRun();
        endCandidate();
        closeOpen();
        return;
    }
}

void ArmorBlockFinder::digitLine(const DataLine& data)
{
    constexpr std::size_t kSmallestMessageDigits = 22;  // the 11 bytes of an empty container
    m_longDigitLine = m_longDigitLine || data.digits >= kSmallestMessageDigits;
    if (m_inRun) {
        const std::size_t expected = m_pattern[m_piece];
        if (data.digits <= expected) {
            m_run.dataTo = m_run.to = data.to;
            m_run.digits += data.digits;
            m_piece = (m_piece + 1) % m_pattern.size();
            if (data.digits < expected)
                endRun();  // the shorter last line
            return;
        }
        endRun();  // a longer line belongs to no run this one could be
    }
    // Between a start banner and its end banner every line of digits is the message's, a
    // damaged one too: a lost digit makes no second message.
    if (m_hasOpen && m_open.startBanner && !m_open.footer) {
        m_open.dataTo = m_open.to = data.to;
        m_open.digits += data.digits;
        return;
    }
    closeOpen();
    // The lines that begin a run add up to one whole line of 42 digits, each no longer than
    // the one before (a wrap cuts off what does not fit): lines of prose made only of digits
    // before the data are dropped.
    m_candidate.push_back(data);
    m_candidateDigits += data.digits;
    const auto wraps = [this] {
        for (std::size_t i = 1; i < m_candidate.size(); ++i)
            if (m_candidate[i].digits > m_candidate[i - 1].digits)
                return false;
        return true;
    };
    while (!m_candidate.empty() && (m_candidateDigits > detail::kLineDigits || !wraps())) {
        m_candidateDigits -= m_candidate.front().digits;
        m_candidate.erase(m_candidate.begin());
    }
    if (m_candidateDigits < detail::kLineDigits)
        return;
    m_pattern.clear();
    for (const DataLine& d : m_candidate)
        m_pattern.push_back(d.digits);
    m_inRun = true;
    m_piece = 0;
    m_run = ArmorBlock{};
    m_run.from = m_hasStart ? m_startFrom : m_candidate.front().from;
    m_run.dataFrom = m_candidate.front().from;
    m_run.dataTo = m_run.to = m_candidate.back().to;
    m_run.digits = detail::kLineDigits;
    m_run.startBanner = m_hasStart;
    m_candidate.clear();
    m_candidateDigits = 0;
}

// A message shorter than one line: only after a start banner, as a line of prose may hold
// nothing but digits too.
void ArmorBlockFinder::endCandidate()
{
    if (m_hasStart && m_candidateDigits >= 2) {
        m_run = ArmorBlock{m_startFrom, m_candidate.back().to, m_candidate.front().from, m_candidate.back().to,
                           m_candidateDigits, true, false};
        m_inRun = true;
        endRun();
    }
    m_candidate.clear();
    m_candidateDigits = 0;
}

void ArmorBlockFinder::endRun()
{
    if (!m_inRun)
        return;
    m_inRun = false;
    closeOpen();
    m_open = m_run;
    m_hasOpen = true;
    m_hasStart = false;
}

void ArmorBlockFinder::closeOpen()
{
    if (!m_hasOpen)
        return;
    m_hasOpen = false;
    m_found.push_back(m_open);
}

std::vector<ArmorBlock> FindArmorBlocks(std::string_view text, bool* cutShort)
{
    ArmorBlockFinder finder;
    finder.Feed(text);
    finder.Finish();
    if (cutShort)
        *cutShort = finder.CutShort();
    return finder.TakeBlocks();
}

std::size_t ArmorLinesDecoder::decodeLine(std::string_view kept, std::uint8_t* out)
{
    std::uint8_t* o = out;
    for (const char c : detail::ClassifyArmorLine(kept).content) {
        const std::uint8_t v = detail::DigitValue(c);
        if (v == detail::kNotDigit)
            continue;
        if (m_pending < 0) {
            m_pending = v << 4;
        } else {
            *o++ = std::uint8_t(m_pending | v);
            m_pending = -1;
        }
    }
    return std::size_t(o - out);
}

std::size_t ArmorLinesDecoder::Feed(std::string_view piece, std::uint8_t* out)
{
    std::size_t written = 0;
    m_lines.Feed(piece, [&](const detail::ArmorLineSplitter::Line& l) { written += decodeLine(l.kept, out + written); });
    return written;
}

std::size_t ArmorLinesDecoder::Finish(std::uint8_t* out)
{
    std::size_t written = 0;
    m_lines.Finish([&](const detail::ArmorLineSplitter::Line& l) { written += decodeLine(l.kept, out + written); });
    return written;
}

} // namespace zelmarin
