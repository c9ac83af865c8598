// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zelmarin {

// Decodes armored text that arrives in pieces, by exactly the rules of TArmorBuffer::Decode:
// the block starts after the last run of eight '>' that comes before the first run of eight
// '<' (or at the start), and ends at that run of '<' (or at a zero character, or at the end).
// A run of '>' can come at any point, so whatever was decoded before one is void: the caller
// learns it from Step::restarted and throws its earlier bytes away.
class ArmorStreamDecoder {
public:
    struct Step {
        std::size_t consumed = 0;  // characters of the piece used; the rest come again next time
        std::size_t bytes = 0;     // decoded bytes written at out
        bool restarted = false;    // everything decoded before these bytes is void
    };

    // Room Feed may need at out for a piece of n characters.
    static std::size_t OutputRoom(std::size_t n) { return n / 2 + 1; }

    // Decodes the next piece. Unless it is the last, the characters after `consumed` (at most
    // seven: the start of a run of '<' or '>' that the next piece may complete) must come again
    // at the front of the next piece. Once the block has ended, pieces are used up unread.
    Step Feed(std::string_view piece, std::uint8_t* out, bool last);

    // Whether the end of the block was found (a run of eight '<' or a zero character).
    bool Ended() const { return m_ended; }

private:
    int m_pending = -1;  // a high nibble waiting for its partner
    bool m_ended = false;
};

} // namespace zelmarin
