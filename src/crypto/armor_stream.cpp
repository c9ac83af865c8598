// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/armor_stream.h"

#include "crypto/armor_kernels.h"

namespace zelmarin {

ArmorStreamDecoder::Step ArmorStreamDecoder::Feed(std::string_view piece, std::uint8_t* out, bool last)
{
    Step step;
    if (m_ended) {
        step.consumed = piece.size();
        return step;
    }
    // A run of '<' or '>' at the end of the piece may go on in the next one. Of '>', whole runs
    // of eight are taken now (the count of a long run goes on in eights from its start); what
    // is left of it, and any run of '<' shorter than eight, waits for the next piece.
    std::size_t keep = 0;
    if (!last && !piece.empty() && (piece.back() == '<' || piece.back() == '>')) {
        const char c = piece.back();
        std::size_t run = 0;
        while (run < piece.size() && piece[piece.size() - 1 - run] == c)
            ++run;
        keep = c == '>' ? run % 8 : (run >= 8 ? 0 : run);
    }
    const std::size_t n = piece.size() - keep;
    const detail::ScanResult scan = detail::CurrentScanner()(piece.data(), n, out, m_pending);
    m_pending = scan.pending;
    m_ended = scan.ended;
    step.consumed = m_ended ? piece.size() : n;
    step.bytes = scan.bytes;
    step.restarted = scan.restarted;
    return step;
}

} // namespace zelmarin
